#pragma once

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

    // The newest reviews, newest first. Throws the transport's errors (CancellationError included).
    virtual std::vector<AppReview> reviews(std::int64_t appStoreID, std::string_view storefront,
                                           std::stop_token stop = {}) const = 0;
};

} // namespace ostrel
