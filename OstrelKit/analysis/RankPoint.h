#pragma once

#include "OstrelKit/base/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel {

class Database;

// One rank check of a keyword for one app: where the app stood, or absent when it was not among
// the results.
struct RankPoint {
    TimePoint fetchedAt{};
    std::optional<int> rank{};

    bool operator==(const RankPoint&) const = default;
};

// The newest `limit` snapshots of the keyword for the app (newest by fetchedAt, then by the higher
// id), oldest first. Runs inside the caller's read; throws its DatabaseError.
std::vector<RankPoint> rankSeries(Database& db, std::int64_t keywordID, std::int64_t appID, std::size_t limit);

} // namespace ostrel
