#pragma once

#include "OstrelKit/base/DateTime.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class Database;

// One rank event of an own app on one of its keywords, between the keyword's two newest checks.
struct RankAlert {
    enum class Kind { enteredTop10, leftTop10, bigGain, bigDrop };

    std::string appName;              // the own app's name
    std::string keyword;              // the keyword's text as stored
    std::string storefront;           // market code as stored (lower case)
    std::optional<int> previousRank;  // second-newest check; absent when not among the results
    std::optional<int> newRank;       // newest check; absent when not among the results
    Kind kind = Kind::enteredTop10;

    // The notification line, e.g. “habit tracker” (US) entered the top 10: #7. Never follows the
    // process locale.
    std::string message() const;

    bool operator==(const RankAlert&) const = default;
};

// The rank events of the own apps' keywords whose newest snapshot was fetched at or after `after`
// (the engine passes the start of its rank run): at most one per keyword, ordered by keyword text
// ignoring ASCII case. A keyword needs two snapshots of its app. Crossing the top-10 line is
// reported as entering or leaving only; moves of at least `moveThreshold` places on one side of it
// are gains and drops. Runs inside the caller's read; throws its DatabaseError.
std::vector<RankAlert> rankAlerts(Database& db, TimePoint after, int moveThreshold);

} // namespace ostrel
