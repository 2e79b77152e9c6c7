#pragma once

#include "OstrelKit/net/PagedReadBudget.h"
#include "OstrelKit/reviews/AppReview.h"

#include <cstdint>
#include <stop_token>
#include <string_view>
#include <vector>

namespace ostrel {

// Where the review collector gets an app's newest reviews in one storefront. ReviewsClient is the
// real one; tests stand in their own.
class ReviewsSource {
public:
    virtual ~ReviewsSource() = default;

    // One page of the newest reviews, newest first; page 1 holds the newest. The reply counts
    // against `budget`, which the pages of one read share. An empty list is the feed's end. Throws
    // the transport's errors (CancellationError included), the budget's once the pages read hold
    // more than it, and DecodingError for a reply that is no readable feed.
    virtual std::vector<AppReview> reviews(std::int64_t appStoreID, std::string_view storefront, int page,
                                           PagedReadBudget& budget, std::stop_token stop = {}) const = 0;
};

} // namespace ostrel
