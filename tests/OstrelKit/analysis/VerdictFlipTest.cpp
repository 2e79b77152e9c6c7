/*
 * Tests verdictFlips and actionableCount against one own app with two keywords whose popularity
 * alone decides their verdicts. Each test plants a keyword's stored lastVerdict with raw SQL. It
 * then runs verdictFlips once inside a write and checks two things: the flips reported, and how
 * many rows the run changed, taken from SQLite's total_changes() before and after the call. The
 * tests expect a report only when the current verdict is actionable and differs from the stored
 * value, a write whenever the two differ, and no write when they are equal.
 */
#include "OstrelKit/analysis/VerdictFlip.h"

#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Record.h"
#include "tests/OstrelKit/analysis/AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace ostrel;

namespace {

const TimePoint kNow = makeUTC(2025, 6, 30, 12);

// Without any data, a keyword of popularity 3 is a bid opportunity and one of popularity 1 is still
// collecting; no organisation is selected, so the keyword's own popularity counts.
class VerdictFlipsTest : public ::testing::Test, protected test::AnalysisFixture {
protected:
    std::int64_t mine = app("Mine", true);
    std::int64_t bid = keyword(mine, "bid me");
    std::int64_t wait = keyword(mine, "Wait");

    // The member initializers have already created the app and both keywords, so these updates hit
    // existing rows; popularity 3 makes "bid me" eligible for a bid and 1 leaves "Wait"
    // collecting.
    void SetUp() override
    {
        database.write([&](Database& db) {
            db.execute("UPDATE keyword SET popularity = 3 WHERE id = ?", bid);
            db.execute("UPDATE keyword SET popularity = 1 WHERE id = ?", wait);
        });
    }

    // Lets a test plant any previous value: absent, a real verdict key, or text that is no verdict
    // at all.
    void store(std::int64_t keywordID, std::optional<std::string> stored)
    {
        database.write(
            [&](Database& db) { db.execute("UPDATE keyword SET lastVerdict = ? WHERE id = ?", stored, keywordID); });
    }

    std::optional<std::string> stored(std::int64_t keywordID)
    {
        return database.read([&](Database& db) { return fetchOne<Keyword>(db, keywordID)->lastVerdict; });
    }

    // One watch run and the rows it changed.
    std::pair<std::vector<VerdictFlip>, std::int64_t> run(std::int64_t appID)
    {
        return database.write([&](Database& db) {
            // total_changes() counts every row changed on the connection so far, so the difference
            // across the call is the number of rows verdictFlips wrote.
            const auto before = *db.fetchOne<std::int64_t>("SELECT total_changes()");
            auto flips = verdictFlips(db, appID, kNow);
            return std::pair{std::move(flips), *db.fetchOne<std::int64_t>("SELECT total_changes()") - before};
        });
    }
};

TEST_F(VerdictFlipsTest, FirstVerdictIsStoredSilentlyAndRepeatedRunsWriteNothing)
{
    auto [flips, changes] = run(mine);
    EXPECT_TRUE(flips.empty());
    // Two changes, one first verdict per keyword, yet a first verdict is stored without being
    // reported as a flip.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(stored(bid), "bid_opportunity");
    EXPECT_EQ(stored(wait), "collecting");

    // Nothing changed in the data, so both stored values already match and the run writes no row.
    std::tie(flips, changes) = run(mine);
    EXPECT_TRUE(flips.empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(VerdictFlipsTest, ReportsChangesIntoActionableVerdictsOnce)
{
    struct Case {
        std::optional<std::string> before;
        bool reported;
        std::int64_t changes;
    };
    // The keyword is a bid opportunity now.
    for (const Case& c : {Case{std::nullopt, false, 1}, Case{"ok", true, 1}, Case{"money_pit", true, 1},
                          Case{"bid_opportunity", false, 0}, Case{"not a verdict", true, 1}}) {
        SCOPED_TRACE(c.before.value_or("(none)"));
        store(bid, c.before);
        // Puts "Wait" back on its current verdict so it adds no change and the expected count
        // comes from "bid me" alone.
        store(wait, "collecting");

        auto [flips, changes] = run(mine);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(stored(bid), "bid_opportunity");
        const std::vector<VerdictFlip> expected{{"bid me", c.before, Verdict::bidOpportunity}};
        EXPECT_EQ(flips, c.reported ? expected : std::vector<VerdictFlip>{});

        // The run just above stored the new verdict, so an immediate rerun reports nothing; each
        // flip is reported once.
        EXPECT_TRUE(run(mine).first.empty());
    }
}

TEST_F(VerdictFlipsTest, ChangesIntoVerdictsThatNeedNoActionAreStoredSilently)
{
    // "bid me" already holds its current verdict; "Wait" falls back to collecting, which is
    // written (one change) but not reported because collecting is not actionable.
    store(bid, "bid_opportunity");
    store(wait, "bid_opportunity");

    const auto [flips, changes] = run(mine);
    EXPECT_TRUE(flips.empty());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(stored(wait), "collecting");
}

TEST_F(VerdictFlipsTest, FlipsComeInKeywordOrder)
{
    // Popularity 5 makes the keyword created last a bid opportunity too, yet the expected list
    // puts it first, so flips do not follow creation order.
    const std::int64_t another = keyword(mine, "Another");
    database.write([&](Database& db) { db.execute("UPDATE keyword SET popularity = 5 WHERE id = ?", another); });
    store(bid, "ok");
    store(another, "collecting");

    EXPECT_EQ(run(mine).first, (std::vector<VerdictFlip>{{"Another", "collecting", Verdict::bidOpportunity},
                                                         {"bid me", "ok", Verdict::bidOpportunity}}));
}

TEST_F(VerdictFlipsTest, ActionableCountCountsCurrentVerdictsAndWritesNothing)
{
    const std::int64_t other = app("Other", true);
    // Only "bid me" is actionable for this app, and the other app has no keywords, so its count is
    // 0. The stored value stays absent afterwards, so counting reads verdicts without storing
    // them.
    EXPECT_EQ(database.read([&](Database& db) { return actionableCount(db, mine, kNow); }), 1);
    EXPECT_EQ(database.read([&](Database& db) { return actionableCount(db, other, kNow); }), 0);
    EXPECT_EQ(stored(bid), std::nullopt);
    EXPECT_TRUE(run(other).first.empty());
}

} // namespace
