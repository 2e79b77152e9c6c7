#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ostrel {

class Database;

// One competitor event: a new version, or a move on one of the own apps' keywords.
struct CompetitorAlert {
    // The competitor published this version.
    struct ShippedVersion {
        std::string version;
        bool operator==(const ShippedVersion&) const = default;
    };
    // The competitor now ranks above the own app on the keyword.
    struct OvertookYou {
        bool operator==(const OvertookYou&) const = default;
    };
    // The competitor entered the top 10 of the keyword.
    struct EnteredTop10 {
        bool operator==(const EnteredTop10&) const = default;
    };
    using Kind = std::variant<ShippedVersion, OvertookYou, EnteredTop10>;

    std::string competitorName;
    std::optional<std::string> keyword;    // the own keyword's text; absent for a version
    std::optional<std::string> storefront; // market code as stored (lower case); absent for a version
    Kind kind;

    // The notification line, e.g. Rival Sleep now ranks above you on “white noise” (US). Never
    // follows the process locale.
    std::string message() const;

    bool operator==(const CompetitorAlert&) const = default;
};

// Each own keyword paired with each competitor whose newest snapshot on it was recorded after the
// snapshot row `afterID` (the engine passes maxRankSnapshotID of RankAlert.h, read before its rank
// run; ids only grow) and who has two snapshots on it: at most one alert per pair, ordered by keyword
// text, then competitor name, ignoring ASCII case. The kind is competitorAlertKind's. Runs inside the
// caller's read; throws its DatabaseError.
std::vector<CompetitorAlert> competitorAlerts(Database& db, std::int64_t afterID);

// The event of a competitor on an own keyword given both sides' two newest ranks, if any.
// OvertookYou needs both of the own app's ranks and a competitor now above it that was not above it
// before; it takes precedence over EnteredTop10.
std::optional<CompetitorAlert::Kind> competitorAlertKind(std::optional<int> minePrevious, std::optional<int> mineNow,
                                                         std::optional<int> competitorPrevious,
                                                         std::optional<int> competitorNow);

// The versions of competitors recorded after the version row `afterID`, ordered by competitor name
// ignoring ASCII case, then as recorded. An app whose first recorded version comes after `afterID`
// is left out: its current version is not news. Runs inside the caller's read; throws its
// DatabaseError, or DecodingError for a row that does not read.
std::vector<CompetitorAlert> newCompetitorVersions(Database& db, std::int64_t afterID);

// The highest version row id, 0 when none is recorded: the watermark the engine reads before a
// rank run. Runs inside the caller's read; throws its DatabaseError.
std::int64_t maxAppVersionID(Database& db);

} // namespace ostrel
