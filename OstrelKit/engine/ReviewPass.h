#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/engine/CollectionPasses.h"

namespace ostrel {

// The review side of the engine: collects the newest customer reviews of every tracked app and
// notifies the new ones of the user's own apps. What a feed (an app's reviews in one storefront)
// holds when a pass first collects it is the app's backlog, not news: it is stored silently and the
// feed is marked collected ("reviewFeed"), whichever app or market is added when. Only reviews new
// in feeds marked before the pass began are announced. The very first pass ever only stores.
class ReviewPass {
public:
    // Blocks; never throws. A feed counts as collected when its first page was answered; the marks
    // are written after the collection. A failed collection counts as no new reviews and the run
    // is recorded all the same, so it waits its normal interval. A pass over no app, or one cut
    // short by a cancellation, records nothing, marks no feed and notifies nothing: the next one
    // is still due (and, when no pass ran before, still the first). Passes may overlap (the hourly
    // cycle and Refresh Now): a review is counted only by the pass that stored it, and a feed's
    // mark is written once.
    void runReviewCollection(PassHost& host, TimePoint now) const;
};

} // namespace ostrel
