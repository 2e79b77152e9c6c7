#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/engine/CollectionPasses.h"

namespace ostrel {

// The review side of the engine: collects the newest customer reviews of every tracked app and
// notifies the new ones of the user's own apps. What a feed (an app's reviews in one storefront)
// holds when it is first read is the app's backlog, not news, whichever app or market is added
// when: a review is news when its own date is after the newest review of the feed's first read
// (after the service's time of that read when it found none; "reviewFeed"), and is held for
// announcement as it is stored ("unannouncedReview"), whichever pass stores it. The next pass that
// completes announces what is held, so each review once. The very first pass ever only stores.
class ReviewPass {
public:
    // Blocks; never throws. A failed collection counts as no new reviews and the run is recorded
    // all the same, so it waits its normal interval (the next pass comes 20 to 21 hours later on
    // the hourly cycle, or at the next Refresh Now); what it stored and held stays. A pass over no
    // app, or one cut short by a cancellation, records nothing and notifies nothing: the next one is
    // still due (at the next start), still the first when no pass ran before, and reads on from
    // where this one stopped. A page that fails is asked for again by every later pass, with the
    // pages that lead to it, until it answers: every 20 to 21 hours on the hourly cycle, at every
    // Refresh Now; nothing else waits for it. Passes may overlap (the hourly cycle and Refresh Now):
    // a review is held by the pass that stored it and announced by whichever pass takes it first.
    void runReviewCollection(PassHost& host, TimePoint now) const;
};

} // namespace ostrel
