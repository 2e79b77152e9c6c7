#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class Database;

// A keyword that a competitor tracks and the own app does not, with the best-ranked competitor.
struct GapKeyword {
    std::string text;
    std::string storefront;
    std::string competitorName;
    std::optional<int> competitorRank; // that competitor's latest rank; absent when unranked

    bool operator==(const GapKeyword&) const = default;
};

// The keywords (text and market) of every competitor app that the own app does not track, texts
// compared with their case. Each names the competitor with the best latest rank, the first in table
// order on a tie; an unranked keyword names the first competitor that tracks it until a ranked one
// is found. Sorted by rank, unranked last, then by text. Runs inside the caller's read; throws its
// DatabaseError.
std::vector<GapKeyword> keywordGap(Database& db, std::int64_t myAppID);

} // namespace ostrel
