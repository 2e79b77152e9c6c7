#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/engine/CollectionPasses.h"

namespace ostrel {

// The review side of the engine: collects the newest customer reviews of every tracked app and
// notifies the new ones of the user's own apps. What a feed (an app's reviews in one storefront)
// holds when it is first collected is the app's backlog, not news: the collector reads it to its
// end, over as many passes as that takes, stores it silently and then marks the feed collected
// ("reviewFeed"), whichever app or market is added when. Reviews new in a collected feed are held
// for announcement as they are stored ("unannouncedReview") and announced by the next pass that
// completes, so each once. The very first pass ever only stores.
class ReviewPass {
public:
    // Blocks; never throws. A backlog that three passes could not finish (a page that keeps
    // failing) counts as collected all the same. A failed collection counts as no new reviews and
    // the run is recorded all the same, so it waits its normal interval. A pass over no app, or one
    // cut short by a cancellation, records nothing and notifies nothing: the next one is still due
    // (and, when no pass ran before, still the first), and finishes what this one began. Passes may
    // overlap (the hourly cycle and Refresh Now): a review is held by the pass that stored it and
    // announced by whichever pass takes it first, and a feed's mark is written once.
    void runReviewCollection(PassHost& host, TimePoint now) const;
};

} // namespace ostrel
