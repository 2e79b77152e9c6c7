#pragma once

#include "OstrelKit/store/CPPPage.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class Database;

// The app's stored custom product pages by name in binary order ("Beta" before "alpha"). Inside a
// read or write; throws DatabaseError.
std::vector<CPPPage> productPages(Database& db, std::int64_t appID);

// A row read through its keyword row: `row.keyword` holds the keyword's text, popularity, latest
// rank and assigned page, as the advisor rows do.
template<class Row>
concept KeywordAdviceRow = requires(const Row& row) {
    { row.keyword.text } -> std::convertible_to<std::string>;
    { row.keyword.popularity } -> std::convertible_to<std::optional<int>>;
    { row.keyword.latestRank } -> std::convertible_to<std::optional<int>>;
    { row.keyword.cppPageID } -> std::convertible_to<std::optional<std::string>>;
};

// Ranks of 1 to 10 are worth a page of their own; from 51 on (or unranked) a page is wasted.
inline constexpr int kCPPOpportunityMaxRank = 10;
inline constexpr int kCPPWastedMinRank = 51;

// Keywords without a page that rank in the top ten with at least `minPopularity` (absent counts as
// 0): most popular first, then by text; ties keep their order.
template<KeywordAdviceRow Row>
std::vector<Row> cppOpportunities(const std::vector<Row>& rows, int minPopularity)
{
    std::vector<Row> kept;
    for (const Row& row : rows) {
        const auto& keyword = row.keyword;
        if (!keyword.cppPageID && keyword.popularity.value_or(0) >= minPopularity && keyword.latestRank
            && *keyword.latestRank <= kCPPOpportunityMaxRank)
            kept.push_back(row);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Row& a, const Row& b) {
        const int pa = a.keyword.popularity.value_or(0);
        const int pb = b.keyword.popularity.value_or(0);
        if (pa != pb)
            return pa > pb;
        return a.keyword.text < b.keyword.text; // bytes: code-point order
    });
    return kept;
}

// Keywords with a page that the app does not rank for, or ranks 51st or lower, in input order.
template<KeywordAdviceRow Row>
std::vector<Row> wastedCPPAssignments(const std::vector<Row>& rows)
{
    std::vector<Row> kept;
    for (const Row& row : rows)
        if (row.keyword.cppPageID && (!row.keyword.latestRank || *row.keyword.latestRank >= kCPPWastedMinRank))
            kept.push_back(row);
    return kept;
}

} // namespace ostrel
