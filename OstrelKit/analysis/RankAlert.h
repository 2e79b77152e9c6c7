#pragma once

#include <cstdint>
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

// The rank events of the own apps' keywords whose newest snapshot was recorded after the snapshot row
// `afterID` (the engine passes maxRankSnapshotID read before its rank run; ids only grow): at most
// one per keyword, ordered by keyword text ignoring ASCII case. A keyword needs two snapshots of its
// app. Crossing the top-10 line is reported as entering or leaving only; moves of at least
// `moveThreshold` places on one side of it are gains and drops (rankAlertKind). Runs inside the
// caller's read; throws its DatabaseError.
std::vector<RankAlert> rankAlerts(Database& db, std::int64_t afterID, int moveThreshold);

// The event of a keyword whose second-newest and newest ranks are these, if any.
std::optional<RankAlert::Kind> rankAlertKind(std::optional<int> previous, std::optional<int> now, int moveThreshold);

// The highest snapshot row id, 0 when none is recorded: the watermark the engine reads before a rank
// run. Runs inside the caller's read; throws its DatabaseError.
std::int64_t maxRankSnapshotID(Database& db);

} // namespace ostrel
