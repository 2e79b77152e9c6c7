#include "OstrelKit/analysis/KeywordMove.h"

#include "tests/OstrelKit/analysis/AnalysisTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const TimePoint kNow = makeUTC(2025, 6, 30, 12);
constexpr auto kDay = 24h;

// keyword, storefront, previous rank, new rank, places gained.
using Move = std::tuple<std::string, std::string, std::optional<int>, std::optional<int>, int>;

class KeywordMoversTest : public ::testing::Test, protected test::AnalysisFixture {
protected:
    std::int64_t mine = app("Mine", true);
    std::int64_t rival = app("Rival", false);

    // A keyword of `owner` with snapshots of that app at the given ages (days before now) and ranks.
    std::int64_t checked(std::int64_t owner, std::string text, std::string storefront,
                         std::vector<std::pair<double, std::optional<int>>> checks)
    {
        const std::int64_t id = keyword(owner, std::move(text), std::move(storefront));
        for (auto [age, rank] : checks)
            snapshot(id, owner, rank, kNow - std::chrono::duration_cast<std::chrono::seconds>(age * kDay));
        return id;
    }

    std::vector<KeywordMove> movers(std::size_t limit = 50, int days = 30)
    {
        return database.read([&](Database& db) { return keywordMovers(db, days, kNow, limit); });
    }

    static std::vector<Move> summary(const std::vector<KeywordMove>& moves)
    {
        std::vector<Move> result;
        for (const KeywordMove& move : moves)
            result.emplace_back(move.keyword, move.storefront, move.previousRank, move.newRank, move.placesGained());
        return result;
    }
};

TEST_F(KeywordMoversTest, BiggestMovesFirstThenKeywordThenMarket)
{
    // The baseline is the newest check at or before the window's start (exactly 30 days counts).
    const std::int64_t maps = checked(mine, "maps", "us", {{40, 20}, {30, 15}, {29.9, 9}, {1, 3}});
    snapshot(maps, rival, 1, kNow - 12h); // another app's check of the keyword
    checked(mine, "maps", "gb", {{35, 15}, {2, 3}});
    checked(mine, "notes", "us", {{31, 3}, {1, 15}});
    checked(mine, "weather", "us", {{45, 150}, {1, std::nullopt}});
    checked(mine, "timer", "us", {{45, std::nullopt}, {1, 40}});
    checked(mine, "zen", "us", {{45, std::nullopt}, {1, std::nullopt}}); // unranked at both ends
    checked(mine, "yoga", "us", {{20, 50}, {10, 45}, {1, 30}});        // all inside: the oldest is the baseline
    checked(mine, "single", "us", {{40, 8}});                           // one check
    checked(mine, "Zebra", "us", {{40, 30}, {1, 28}});                  // capitals sort first
    checked(mine, "able", "us", {{40, 30}, {1, 32}});
    checked(rival, "rival", "us", {{40, 180}, {1, 1}});                 // competitors never move here

    EXPECT_EQ(summary(movers()), (std::vector<Move>{
                                     {"timer", "us", std::nullopt, 40, 161},
                                     {"weather", "us", 150, std::nullopt, -51},
                                     {"yoga", "us", 50, 30, 20},
                                     {"maps", "gb", 15, 3, 12},
                                     {"maps", "us", 15, 3, 12},
                                     {"notes", "us", 3, 15, -12},
                                     {"Zebra", "us", 30, 28, 2},
                                     {"able", "us", 30, 32, -2},
                                 }));
    EXPECT_EQ(summary(movers(3)), (std::vector<Move>{{"timer", "us", std::nullopt, 40, 161},
                                                     {"weather", "us", 150, std::nullopt, -51},
                                                     {"yoga", "us", 50, 30, 20}}));
    EXPECT_THAT(movers(0), IsEmpty());

    // A shorter window moves the baseline: yoga's is now the check 10 days ago.
    EXPECT_EQ(summary(movers(50, 7))[2], (Move{"yoga", "us", 45, 30, 15}));
}

TEST_F(KeywordMoversTest, MoveCarriesItsSnapshots)
{
    const std::int64_t id = checked(mine, "maps", "us", {{31, std::nullopt}, {1, 40}});
    const auto moves = movers();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (KeywordMove{.keywordID = id, .appID = mine, .appName = "Mine", .keyword = "maps",
                                     .storefront = "us", .previousRank = std::nullopt, .newRank = 40,
                                     .previousAt = kNow - 31 * kDay, .newAt = kNow - kDay}));
    EXPECT_TRUE(moves[0].appeared());
    EXPECT_FALSE(moves[0].fellOff());
}

TEST_F(KeywordMoversTest, EqualTimesAreOrderedById)
{
    // Inside the window the baseline is the oldest, and of two at one time the lower id.
    const std::int64_t inside = keyword(mine, "inside", "us");
    snapshot(inside, mine, 10, kNow - 5 * kDay);
    snapshot(inside, mine, 12, kNow - 5 * kDay);
    snapshot(inside, mine, 8, kNow - kDay);
    snapshot(inside, mine, 6, kNow - kDay);
    // Before the window the newest is also the baseline: of two at one time, the higher id both times.
    const std::int64_t stale = keyword(mine, "stale", "us");
    snapshot(stale, mine, 10, kNow - 40 * kDay);
    snapshot(stale, mine, 8, kNow - 40 * kDay);

    EXPECT_EQ(summary(movers()), (std::vector<Move>{{"inside", "us", 10, 6, 4}}));
}

} // namespace
