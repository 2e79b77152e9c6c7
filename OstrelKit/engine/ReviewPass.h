#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/engine/CollectionPasses.h"

namespace ostrel {

// The review side of the engine: collects the newest customer reviews of every tracked app and
// notifies the new ones of the user's own apps. The very first pass only stores: what it finds is
// the backlog, not news.
class ReviewPass {
public:
    // Blocks; never throws. A failed collection counts as no new reviews and the run is recorded
    // all the same, so it waits its normal interval. A pass over no app, or one cut short by a
    // cancellation, records nothing and notifies nothing: the next one is still due (and, when no
    // pass ran before, still the first).
    void runReviewCollection(PassHost& host, TimePoint now) const;
};

} // namespace ostrel
