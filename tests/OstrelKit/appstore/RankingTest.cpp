/*
 * Tests the free ranking helpers. ranks maps each wanted id to the one-based position of its first
 * occurrence in the results, leaving out ids that are not found. difficultyScore turns a list of
 * counts into a score from 1 to 10 taken from the median on a log scale, and gives nullopt for an
 * empty list. keywordValue multiplies its first two values and divides by the third. It gives
 * nullopt when any value is missing or the divisor is not positive.
 */
#include "OstrelKit/appstore/Ranking.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ostrel;

namespace {

// Only the id matters to ranks, so every result gets the same name.
std::vector<SearchResult> results(std::initializer_list<std::int64_t> ids)
{
    std::vector<SearchResult> out;
    for (auto id : ids)
        out.push_back(SearchResult{id, "app"});
    return out;
}

TEST(Ranking, PositionsAreOneBasedAndTakeTheFirstOccurrence)
{
    // Id 7 sits at positions 2 and 4, so the first one (2) wins. 42 is absent and gets no entry.
    // The repeated wanted 7 yields one entry, leaving a size of 2.
    const auto found = ranks({7, 9, 42, 7}, results({5, 7, 9, 7}));
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at(7), 2);
    EXPECT_EQ(found.at(9), 3);
    EXPECT_FALSE(found.count(42));
    EXPECT_TRUE(ranks({1, 2}, {}).empty());
}

struct DifficultyCase {
    std::vector<std::int64_t> counts;
    std::optional<int> expected;
};

class Difficulty : public ::testing::TestWithParam<DifficultyCase> {};

TEST_P(Difficulty, MedianOnALogScale)
{
    EXPECT_EQ(difficultyScore(GetParam().counts), GetParam().expected);
}

// The expected values fit round(log10(median + 1) · 1.8) clamped to 1..10. For example, 100 gives
// 3.61 and so 4, 1000000 gives 10.8 and is capped at 10, and 0 gives 0 and is raised to 1. The
// int64 extremes pin both ends of the clamp.
INSTANTIATE_TEST_SUITE_P(
    Cases, Difficulty,
    ::testing::Values(DifficultyCase{{}, std::nullopt},
                      DifficultyCase{{1000, 30, 20}, 3},        // median 30: log10(31)·1.8 ≈ 2.68
                      DifficultyCase{{10, 20, 30, 1000}, 3},    // even count: the upper middle, 30
                      DifficultyCase{{0}, 1}, DifficultyCase{{5}, 1}, DifficultyCase{{6}, 2},
                      DifficultyCase{{100}, 4}, DifficultyCase{{1000}, 5}, DifficultyCase{{10000}, 7},
                      DifficultyCase{{100000}, 9}, DifficultyCase{{200000}, 10}, DifficultyCase{{1000000}, 10},
                      // Negative counts never come from the service; they must not reach log10 of a
                      // negative number.
                      DifficultyCase{{-5}, 1}, DifficultyCase{{-2, -1, -3}, 1},
                      DifficultyCase{{std::numeric_limits<std::int64_t>::min()}, 1},
                      DifficultyCase{{std::numeric_limits<std::int64_t>::max()}, 10}));

TEST(Ranking, KeywordValue)
{
    EXPECT_DOUBLE_EQ(*keywordValue(5, 4, 3), 20.0 / 3.0);
    EXPECT_EQ(keywordValue(5, 4, 0), std::nullopt);
    EXPECT_EQ(keywordValue(5, 4, -1), std::nullopt);
    EXPECT_EQ(keywordValue(std::nullopt, 4, 3), std::nullopt);
    EXPECT_EQ(keywordValue(5, std::nullopt, 3), std::nullopt);
    EXPECT_EQ(keywordValue(5, 4, std::nullopt), std::nullopt);
    const int big = std::numeric_limits<int>::max();
    // The expected product is formed in double, so the result must match it exactly rather than a
    // wrapped int product.
    EXPECT_DOUBLE_EQ(*keywordValue(big, big, 1), static_cast<double>(big) * big);
}

} // namespace
