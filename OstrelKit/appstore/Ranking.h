#pragma once

#include "OstrelKit/appstore/SearchResult.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ostrel {

// App Store id → 1-based position of its first occurrence in the results. Ids not found get no entry.
std::unordered_map<std::int64_t, int> ranks(const std::vector<std::int64_t>& of, const std::vector<SearchResult>& in);

// 1…10 from the rating counts of the top results: log10(median + 1) × 1.8, rounded half away from
// zero and clamped; the median is the element at n/2 of the sorted counts (the upper middle).
// Absent for an empty list.
std::optional<int> difficultyScore(std::vector<std::int64_t> top10RatingCounts);

// popularity × relevance ÷ difficulty; absent when any is absent or difficulty is below 1.
std::optional<double> keywordValue(std::optional<int> popularity, std::optional<int> relevance,
                                   std::optional<int> difficulty);

} // namespace ostrel
