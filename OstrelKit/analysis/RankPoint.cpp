/*
 * Reads one keyword's rank history for one app, oldest first.
 */
#include "OstrelKit/analysis/RankPoint.h"

#include "OstrelKit/store/Database.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace ostrel {

std::vector<RankPoint> rankSeries(Database& db, std::int64_t keywordID, std::int64_t appID, std::size_t limit)
{
    // A limit above INT64_MAX, such as SIZE_MAX, binds as INT64_MAX instead of wrapping to a
    // negative value.
    const auto count = static_cast<std::int64_t>(
        std::min<std::size_t>(limit, static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())));
    const auto rows = db.fetchAll<std::tuple<TimePoint, std::optional<int>>>(
        "SELECT fetchedAt, rank FROM rankSnapshot WHERE keywordID = ? AND appID = ?\n"
        "ORDER BY fetchedAt DESC, id DESC LIMIT ?",
        keywordID, appID, count);
    std::vector<RankPoint> points;
    points.reserve(rows.size());
    // The query sorts newest first so LIMIT keeps the newest rows; reading them backwards gives
    // oldest first.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        points.push_back({std::get<0>(*row), std::get<1>(*row)});
    return points;
}

} // namespace ostrel
