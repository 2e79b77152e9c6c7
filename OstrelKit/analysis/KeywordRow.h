#pragma once

#include "OstrelKit/base/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class Database;

// One keyword of a tracked app with what the views show beside it: its ratings and its two newest
// ranks for that app.
struct KeywordRow {
    std::int64_t id = 0;                    // keyword id
    std::string text;                       // as stored
    std::string storefront;                 // lower-case market code
    std::optional<int> difficulty;          // 1 … 10
    std::optional<int> popularity;          // 1 … 5: the selected organisation's, else the keyword's own
    std::optional<int> relevance;           // 1 … 5
    std::optional<std::string> cppPageID;   // assigned custom product page
    std::optional<int> latestRank;          // newest snapshot; absent when unranked there or never checked
    std::optional<int> previousRank;        // second-newest snapshot
    std::optional<TimePoint> fetchedAt;     // time of the newest snapshot
    std::int64_t snapshotCount = 0;         // snapshots of this keyword for the queried app

    bool hasSnapshot() const { return snapshotCount > 0; }
    // popularity × relevance ÷ difficulty; absent unless all three are there and difficulty ≥ 1.
    std::optional<double> valueScore() const;

    bool operator==(const KeywordRow&) const = default;
};

// Every keyword of the app, ordered by text with ASCII letters folded (SQLite's NOCASE; other
// characters compare by code point, and rows equal under it come in no set order). Ranks are the
// app's own snapshots, newest by fetchedAt and then by the higher id. With a Search Ads organisation
// selected, popularity is that organisation's row alone (absent without one); with none selected it
// is the keyword's own column. Runs inside the caller's read; throws its DatabaseError.
std::vector<KeywordRow> keywordRows(Database& db, std::int64_t appID);

} // namespace ostrel
