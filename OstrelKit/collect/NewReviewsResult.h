#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// What one review run brought for one app: how many reviews were stored for the first time, over
// all its storefronts, and the unrounded mean of their ratings.
struct NewReviewsResult {
    std::string appName;
    bool isMine = false;
    std::int64_t newCount = 0;
    double averageNewRating = 0;

    bool operator==(const NewReviewsResult&) const = default;
};

} // namespace ostrel
