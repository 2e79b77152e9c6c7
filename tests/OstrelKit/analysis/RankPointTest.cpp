/*
 * Checks rankSeries, which returns the newest snapshots of one app on one keyword as time and rank
 * points, capped by a limit and given oldest first. Order comes from fetchedAt and, on equal
 * times, from the row id. The fixture builds one own app, one rival and a "maps" keyword through
 * the shared analysis helpers.
 */
#include "OstrelKit/analysis/RankPoint.h"

#include "tests/OstrelKit/analysis/AnalysisTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

const TimePoint kStart = makeUTC(2025, 1, 1);

// Fixture members are initialised in declaration order, so both apps exist before the keyword is
// added.
class RankSeriesTest : public ::testing::Test, protected test::AnalysisFixture {
protected:
    std::int64_t mine = app("Mine", true);
    std::int64_t rival = app("Rival", false);
    std::int64_t maps = keyword(mine, "maps");

    std::vector<RankPoint> series(std::size_t limit)
    {
        return database.read([&](Database& db) { return rankSeries(db, maps, mine, limit); });
    }
};

// Of 45 checks (rank i + 1, unranked when i % 7 == 0), a limit of 30 keeps i = 15 to 44. points[6]
// is i = 21, a multiple of 7, so it is unranked. The rival's checks a minute later never appear. A
// limit above the count returns all 45; zero returns none.
TEST_F(RankSeriesTest, NewestSnapshotsOfTheAppOldestFirst)
{
    EXPECT_THAT(series(30), ElementsAre());

    // Inserted newest first, so that the order comes from fetchedAt and not from the ids.
    for (int i = 44; i >= 0; --i) {
        snapshot(maps, mine, i % 7 ? std::optional<int>(i + 1) : std::nullopt, kStart + i * 20h);
        snapshot(maps, rival, 1, kStart + i * 20h + 1min);
    }
    const auto points = series(30);
    ASSERT_EQ(points.size(), 30u);
    EXPECT_EQ(points.front(), (RankPoint{kStart + 15 * 20h, 16}));
    EXPECT_EQ(points[6], (RankPoint{kStart + 21 * 20h, std::nullopt}));
    EXPECT_EQ(points.back(), (RankPoint{kStart + 44 * 20h, 45}));
    EXPECT_EQ(series(100).size(), 45u);
    EXPECT_THAT(series(0), ElementsAre());
}

// Two checks share the newest time: limit 1 keeps the later-inserted rank 5, and limit 2 returns
// both in id order.
TEST_F(RankSeriesTest, OnEqualTimesTheHigherIdIsNewer)
{
    snapshot(maps, mine, 9, kStart);
    snapshot(maps, mine, 4, kStart + 1h);
    snapshot(maps, mine, 5, kStart + 1h);
    EXPECT_THAT(series(1), ElementsAre(RankPoint{kStart + 1h, 5}));
    EXPECT_THAT(series(2), ElementsAre(RankPoint{kStart + 1h, 4}, RankPoint{kStart + 1h, 5}));
}

} // namespace
