#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/Review.h"

#include <cstdint>
#include <vector>

namespace ostrel {

class Database;

// The stored reviews of one app at a glance.
struct ReviewSummary {
    std::int64_t count = 0;     // every stored review of the app
    double average = 0;         // unrounded mean rating; 0 without reviews
    std::int64_t newLast7d = 0; // reviews dated (updatedAt) no more than 604800 s before `now`

    bool operator==(const ReviewSummary&) const = default;
};

// The app's reviews of every storefront, newest (updatedAt) first, at most `limit`. Runs inside the
// caller's read; throws its DatabaseError.
std::vector<Review> recentReviews(Database& db, std::int64_t appID, std::int64_t limit);

// Count, mean rating and the reviews of the last seven days (exactly 604800 s, the boundary
// included; reviews dated after `now` count too). Runs inside the caller's read; throws its
// DatabaseError.
ReviewSummary reviewSummary(Database& db, std::int64_t appID, TimePoint now);

} // namespace ostrel
