#include "OstrelKit/analysis/ReviewSummary.h"

#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Query.h"

#include <algorithm>
#include <chrono>
#include <tuple>

namespace ostrel {

namespace {

constexpr std::chrono::seconds kSevenDays{604800};

} // namespace

std::vector<Review> recentReviews(Database& db, std::int64_t appID, std::int64_t limit)
{
    // SQLite reads a negative LIMIT as none at all.
    return Query<Review>()
        .filter("appID = ?", appID)
        .order("updatedAt DESC, id DESC")
        .limit(std::max<std::int64_t>(limit, 0))
        .fetchAll(db);
}

ReviewSummary reviewSummary(Database& db, std::int64_t appID, TimePoint now)
{
    // TOTAL, not SUM: the feed's ratings are unchecked, and SUM fails on integer overflow.
    const auto [count, ratingSum, recent] = db.fetchOne<std::tuple<std::int64_t, double, std::int64_t>>(
        "SELECT COUNT(*), TOTAL(rating), COUNT(CASE WHEN updatedAt >= ? THEN 1 END) FROM review WHERE appID = ?",
        now - kSevenDays, appID).value();
    if (count == 0)
        return {};
    return {.count = count, .average = ratingSum / static_cast<double>(count), .newLast7d = recent};
}

} // namespace ostrel
