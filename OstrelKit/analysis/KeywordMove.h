#pragma once

#include "OstrelKit/base/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class Database;

// How an own app's rank for one keyword changed between a baseline snapshot and the newest one.
struct KeywordMove {
    std::int64_t keywordID = 0;
    std::int64_t appID = 0;
    std::string appName;
    std::string keyword;                 // keyword text as stored
    std::string storefront;
    std::optional<int> previousRank;     // baseline; absent = not in the results
    std::optional<int> newRank;          // newest; absent = not in the results
    TimePoint previousAt{};
    TimePoint newAt{};

    // An absent rank counts as 201, one past the 200 results searched. Positive: the app climbed.
    int placesGained() const { return previousRank.value_or(201) - newRank.value_or(201); }
    bool fellOff() const { return previousRank && !newRank; }
    bool appeared() const { return !previousRank && newRank; }

    bool operator==(const KeywordMove&) const = default;
};

// The biggest rank moves of every keyword of the own apps over the last `days` days (days × 86,400
// s before now). The baseline is the app's newest snapshot at or before that instant, or its oldest
// after it when it has none that old; a keyword whose baseline is its newest snapshot, and a move of
// 0 places, is left out. Sorted by the size of the move, then keyword text, then market (stable),
// at most `limit`. Runs inside the caller's read; throws its DatabaseError.
std::vector<KeywordMove> keywordMovers(Database& db, int days, TimePoint now, std::size_t limit);

} // namespace ostrel
