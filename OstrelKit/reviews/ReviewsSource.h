#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/net/PagedReadBudget.h"
#include "OstrelKit/reviews/AppReview.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace ostrel {

// One page of a review feed as the service sent it.
struct ReviewPage {
    std::vector<AppReview> reviews; // its readable reviews, newest first as the feed lists them
    // The reviews it was sent with, those left out as unreadable included; an entry that is no
    // review (the app's own) does not count.
    std::size_t entries = 0;
    std::optional<TimePoint> updated{}; // the service's own time of the reply (the feed's "updated")

    bool operator==(const ReviewPage&) const = default;
};

// Where the review collector gets an app's newest reviews in one storefront. ReviewsClient is the
// real one; tests stand in their own.
class ReviewsSource {
public:
    virtual ~ReviewsSource() = default;

    // One page of the newest reviews, newest first; page 1 holds the newest. The reply counts
    // against `budget`, which the pages of one read share. A page without entries is not always
    // the feed's end: the service sometimes sends one for a page that holds reviews, so what it
    // means is the caller's to judge. Throws the transport's errors (CancellationError included),
    // the budget's once the pages read hold more than it, and DecodingError for a reply that is no
    // readable feed.
    virtual ReviewPage reviews(std::int64_t appStoreID, std::string_view storefront, int page, PagedReadBudget& budget,
                               std::stop_token stop = {}) const = 0;
};

} // namespace ostrel
