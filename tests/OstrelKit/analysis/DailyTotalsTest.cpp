/*
 * Checks the spend, revenue and install figures that todayTotals and dailySeries compute from
 * keyword-metric and revenue rows, and that their SQL statements seek rows by index. SetUp writes
 * one dataset through helpers that insert apps and upsert ads and revenue rows, and tests read it
 * through AppDatabase::read. The selected Search Ads organisation, changed with selectASAOrg,
 * filters ads rows for both functions, but revenue rows are not filtered by it. For a campaign and
 * day, a campaignRollup row replaces that campaign's keyword rows; campaigns without a rollup add
 * their keyword rows up.
 */
#include "OstrelKit/analysis/DailyTotals.h"

#include "OstrelKit/analysis/detail/DailyTotalsStatements.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/RevenueDay.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace ostrel;

namespace {

Decimal dec(const char* text)
{
    // The parse result is dereferenced without a check, so every literal passed here must parse.
    return *Decimal::parse(text);
}

// Two own apps and a competitor on 8 to 10 May, Search Ads data of two organisations.
class DailyTotalsTest : public ::testing::Test {
protected:
    AppDatabase database = AppDatabase::inMemory();
    // Database ids of the four apps, set in SetUp; rival is the only one not marked as own.
    std::int64_t notes = 0, todo = 0, rival = 0, fresh = 0;

    void SetUp() override
    {
        database.write([&](Database& db) {
            notes = add(db, 1, true);
            todo = add(db, 2, true);
            rival = add(db, 3, false);
            // fresh gets no rows in SetUp, so it shows what an app without data yields.
            fresh = add(db, 4, true);

            // Campaign 7's rollup stands for its keyword rows of the 10th; campaign 8 has none.
            ads(db, notes, 7, "__campaign__", "2024-05-10", "10.00", 5);
            ads(db, notes, 7, "notes", "2024-05-10", "4.00", 2);
            ads(db, notes, 7, "todo", "2024-05-10", "3.00", 1);
            // Campaign 8 has no rollup on the 10th, so both of its keyword rows count: 2 + 1 = 3.
            ads(db, notes, 8, "notes", "2024-05-10", "2.00", 1);
            ads(db, notes, 8, "list", "2024-05-10", "1.00", 1);
            // Another organisation's campaign for the same app.
            ads(db, notes, 12, "notes", "2024-05-10", "50", 10, 2);
            // Earlier days: keyword rows count where no rollup exists for that campaign and day.
            ads(db, notes, 7, "notes", "2024-05-09", "6", 3);
            ads(db, notes, 7, "__campaign__", "2024-05-08", "1", 1);
            // Hidden by campaign 7's rollup of the 8th, so that day's spend is 1 + 2 = 3, not 3.5.
            ads(db, notes, 7, "notes", "2024-05-08", "0.5", 1);
            ads(db, notes, 8, "notes", "2024-05-08", "2", 2);
            // Exact sums, a rollup of nothing spent still hiding its keyword rows.
            ads(db, todo, 9, "x", "2024-05-10", "0.1", 1);
            ads(db, todo, 9, "y", "2024-05-10", "0.2", 0);
            ads(db, todo, 10, "__campaign__", "2024-05-10", "0", 2);
            ads(db, todo, 10, "z", "2024-05-10", "5", 4);
            // rival is not own, so its 100 stays out of todayTotals but still shows in its own
            // dailySeries.
            ads(db, rival, 11, "notes", "2024-05-10", "100", 40);

            revenue(db, notes, "2024-05-10", "12.5");
            revenue(db, todo, "2024-05-10", "0.5");
            // The rival's 100 is left out of today's revenue: 12.5 + 0.5 = 13.
            revenue(db, rival, "2024-05-10", "100");
            revenue(db, notes, "2024-05-09", "1");
            // The 7th has no ads rows, giving a series point with revenue but no spend.
            revenue(db, notes, "2024-05-07", "70");
        });
    }

    static std::int64_t add(Database& db, std::int64_t appStoreID, bool isMine)
    {
        TrackedApp app{.appStoreID = appStoreID, .name = "App", .isMine = isMine};
        insert(db, app);
        // insert fills in app.id, which serves as the app's key for every row written after it.
        return *app.id;
    }

    // A rollup row gets storefront "*" and activeAd false, while keyword rows get "us" and true.
    // Taps are three times installs, and orgID defaults to organisation 1.
    static void ads(Database& db, std::int64_t appID, std::int64_t campaignID, std::string keyword, std::string day,
                    std::string spend, std::int64_t installs, std::int64_t orgID = 1)
    {
        const bool rollup = keyword == KeywordMetricDay::campaignRollup;
        KeywordMetricDay row{.appID = appID,
                             .campaignID = campaignID,
                             .keywordText = std::move(keyword),
                             .storefront = rollup ? "*" : "us",
                             .day = std::move(day),
                             .spend = std::move(spend),
                             .taps = installs * 3,
                             .installs = installs,
                             .activeAd = !rollup,
                             .orgID = orgID};
        upsert(db, row);
    }

    static void revenue(Database& db, std::int64_t appID, std::string day, std::string amount)
    {
        RevenueDay row{std::nullopt, appID, std::move(day), std::move(amount), 1};
        upsert(db, row);
    }

    void selectOrg(std::int64_t orgID)
    {
        // Each selection is made in its own write, so every later read sees it.
        database.write([&](Database& db) { selectASAOrg(db, orgID); });
    }
};

TEST_F(DailyTotalsTest, TodayTotalsSumOwnAppsPreferringCampaignRollups)
{
    const auto totals = [&](const char* day) { return database.read([&](Database& db) { return todayTotals(db, day); }); };

    // notes: 10 (campaign 7's rollup) + 3 (campaign 8) + 50 (organisation 2); todo: 0.3 + 0.
    EXPECT_EQ(totals("2024-05-10"), (DayTotals{dec("63.3"), dec("13")}));
    // A day without any rows gives a default DayTotals.
    EXPECT_EQ(totals("2024-05-01"), (DayTotals{}));

    selectOrg(1);
    // Organisation 1 drops campaign 12's 50: 63.3 − 50 = 13.3. Revenue stays 13 whatever the
    // selection.
    EXPECT_EQ(totals("2024-05-10"), (DayTotals{dec("13.3"), dec("13")}));
    selectOrg(2);
    // Only campaign 12's 50 belongs to organisation 2.
    EXPECT_EQ(totals("2024-05-10"), (DayTotals{dec("50"), dec("13")}));
}

TEST_F(DailyTotalsTest, DailySeriesHasOnePointPerDayEndingToday)
{
    // 23:59 UTC on the 10th is still that day, so the series ends on 2024-05-10.
    const TimePoint now = makeUTC(2024, 5, 10, 23, 59);
    const auto series = [&](std::int64_t appID, int days, TimePoint at) {
        return database.read([&](Database& db) { return dailySeries(db, appID, days, at); });
    };

    // Four days ending on the 10th start on the 7th. The 8th is rollup 1 plus campaign 8's 2, with
    // installs 1 + 2. The 10th is 10 + 3 + 50, with installs 5 + 1 + 1 + 10 = 17.
    EXPECT_EQ(series(notes, 4, now), (std::vector<DayPoint>{
                                         {"2024-05-07", dec("0"), dec("70"), 0},
                                         {"2024-05-08", dec("3"), dec("0"), 3},
                                         {"2024-05-09", dec("6"), dec("1"), 3},
                                         {"2024-05-10", dec("63"), dec("12.5"), 17},
                                     }));
    EXPECT_EQ(series(todo, 1, now), (std::vector<DayPoint>{{"2024-05-10", dec("0.3"), dec("0.5"), 3}}));
    EXPECT_TRUE(series(notes, 0, now).empty());
    // Zero days yields no points, and a negative count throws std::invalid_argument.
    EXPECT_THROW(series(notes, -1, now), std::invalid_argument);

    // A competitor's own chart shows its data; an app without any gets zeros on the right days.
    EXPECT_EQ(series(rival, 1, now), (std::vector<DayPoint>{{"2024-05-10", dec("100"), dec("100"), 40}}));
    // 2024 is a leap year, so three days ending at 00:30 UTC on 1 March include 29 February. fresh
    // has no rows, so each point holds default amounts and 0 installs.
    EXPECT_EQ(series(fresh, 3, makeUTC(2024, 3, 1, 0, 30)), (std::vector<DayPoint>{
                                                                 {"2024-02-28", {}, {}, 0},
                                                                 {"2024-02-29", {}, {}, 0},
                                                                 {"2024-03-01", {}, {}, 0},
                                                             }));

    selectOrg(1);
    // With organisation 1 selected, campaign 12 drops out: spend 10 + 3, installs 5 + 1 + 1 = 7,
    // revenue unchanged.
    EXPECT_EQ(series(notes, 1, now), (std::vector<DayPoint>{{"2024-05-10", dec("13"), dec("12.5"), 7}}));
}

// The series reads one organisation's rows day by day: days without its rows, rows before the
// first day and after the last, and other organisations' rows around them must not change a point.
TEST_F(DailyTotalsTest, DailySeriesReadsOnlyTheWindowOfTheSelectedOrganisation)
{
    database.write([&](Database& db) {
        // The rows on the 7th and 11th fall outside the three-day window that ends on the 10th.
        ads(db, fresh, 1, "a", "2024-05-07", "1", 1, 7);
        ads(db, fresh, 1, "a", "2024-05-08", "2", 1, 7);
        ads(db, fresh, 1, "a", "2024-05-10", "4", 1, 7);
        ads(db, fresh, 1, "a", "2024-05-11", "8", 1, 7);
        // Organisation 9 has a row on the 9th, where organisation 7 has none.
        ads(db, fresh, 2, "a", "2024-05-08", "16", 1, 9);
        ads(db, fresh, 2, "a", "2024-05-09", "32", 1, 9);
        ads(db, fresh, 2, "a", "2024-05-10", "64", 1, 9);
        ads(db, fresh, 2, "a", "2024-05-11", "128", 1, 9);
        ads(db, fresh, 3, "__campaign__", "2024-05-10", "256", 1, 7);
        ads(db, fresh, 3, "b", "2024-05-10", "512", 1, 7); // hidden by its campaign's rollup
    });
    // fresh has no revenue, so every expected revenue amount is the default. With no selection,
    // the 10th sums 4 + 64 + 256 = 324, because the rollup replaces 512.
    const struct {
        std::optional<std::int64_t> orgID;
        std::vector<DayPoint> expected;
    } cases[] = {
        {std::nullopt,
         {{"2024-05-08", dec("18"), {}, 2}, {"2024-05-09", dec("32"), {}, 1}, {"2024-05-10", dec("324"), {}, 3}}},
        {7, {{"2024-05-08", dec("2"), {}, 1}, {"2024-05-09", {}, {}, 0}, {"2024-05-10", dec("260"), {}, 2}}},
        {9, {{"2024-05-08", dec("16"), {}, 1}, {"2024-05-09", dec("32"), {}, 1}, {"2024-05-10", dec("64"), {}, 1}}},
        {12, {{"2024-05-08", {}, {}, 0}, {"2024-05-09", {}, {}, 0}, {"2024-05-10", {}, {}, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orgID ? std::to_string(*c.orgID) : "none selected");
        database.write([&](Database& db) {
            // Clearing the table keeps an earlier case's selection from carrying over, so the
            // nullopt case runs with no organisation selected.
            db.execute("DELETE FROM asaSelectedOrg");
            if (c.orgID)
                selectASAOrg(db, *c.orgID);
        });
        // Noon on the 10th makes the points the 8th to the 10th.
        EXPECT_EQ(database.read([&](Database& db) { return dailySeries(db, fresh, 3, makeUTC(2024, 5, 10, 12)); }),
                  c.expected);
    }
}

// The menu-bar extra re-reads one day's totals after every commit to the ads rows, which grow with
// every day kept: each statement must seek its app's days by index, never read a whole table.
TEST_F(DailyTotalsTest, StatementsSeekTheirRowsByAppAndDay)
{
    using ::testing::AllOf;
    using ::testing::AnyOf;
    using ::testing::Contains;
    using ::testing::Each;
    using ::testing::HasSubstr;
    using ::testing::Not;
    using ::testing::StartsWith;
    const struct {
        const char* name;
        const char* sql;
        const char* sought; // the index and key the rows must be sought with
    } cases[] = {
        {"today's ads", detail::kTodayAdsSQL, "COVERING INDEX keywordMetricDay_windowFigures (appID=? AND day=?)"},
        {"today's revenue", detail::kTodayRevenueSQL, "(appID=? AND day=?)"},
        {"the series' ads", detail::kSeriesAdsSQL,
         "COVERING INDEX keywordMetricDay_windowFigures (appID=? AND day>? AND day<?)"},
        {"the series' ads of one organisation", detail::kSeriesAdsOfOrgSQL,
         "COVERING INDEX keywordMetricDay_windowFigures (appID=? AND day=? AND orgID=?)"},
        {"the series' revenue", detail::kSeriesRevenueSQL, "(appID=? AND day>? AND day<?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = database.read([&](Database& db) {
            std::vector<std::string> details;
            // EXPLAIN QUERY PLAN rows are id, parent, notused and detail, and only the detail text
            // is kept.
            for (const auto& row : db.fetchAll<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::string>>(
                     std::string("EXPLAIN QUERY PLAN ") + c.sql))
                details.push_back(std::get<3>(row));
            return details;
        });
        // At least one plan step must be a SEARCH naming the expected index and the key columns it
        // is sought by.
        EXPECT_THAT(plan, Contains(AllOf(StartsWith("SEARCH "), HasSubstr(c.sought))));
        // Only the tracked apps (a handful) and the series' list of days may be read in full.
        EXPECT_THAT(plan, Each(AnyOf(Not(StartsWith("SCAN ")), "SCAN a", "SCAN seriesDay")));
    }
}

// The sought statements give the rows of the plain joins they replace, for every day and every
// choice of organisation: own apps' rows only, of that day, of the selected organisation.
TEST_F(DailyTotalsTest, TodayStatementsReadTheRowsOfThePlainJoins)
{
    // These rows give the day, ownership and organisation filters something to exclude:
    // organisation 2 rows on other days and apps, plus revenue of a non-own app.
    database.write([&](Database& db) {
        ads(db, todo, 9, "x", "2024-05-09", "0.7", 1, 2);
        ads(db, rival, 11, "notes", "2024-05-09", "9", 4, 2);
        ads(db, fresh, 13, "__campaign__", "2024-05-08", "4", 2, 2);
        revenue(db, rival, "2024-05-09", "30");
        revenue(db, fresh, "2024-05-10", "2");
    });
    constexpr const char* kPlainAdsSQL = "SELECT m.campaignID, m.day, m.keywordText, m.spend, m.installs\n"
                                         "FROM keywordMetricDay m\n"
                                         "JOIN trackedApp a ON a.id = m.appID\n"
                                         "WHERE m.day = :day AND a.isMine\n"
                                         "AND (:orgID IS NULL OR m.orgID = :orgID)";
    // Revenue has no organisation, so only the day is bound.
    constexpr const char* kPlainRevenueSQL = "SELECT r.revenue FROM revenueDay r\n"
                                             "JOIN trackedApp a ON a.id = r.appID\n"
                                             "WHERE r.day = :day AND a.isMine";
    using AdsRow = std::tuple<std::int64_t, std::string, std::string, std::string, std::int64_t>;
    using Org = std::optional<std::int64_t>;
    // Neither query orders its rows, so both sides are sorted before they are compared.
    const auto sorted = [](auto rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    for (const char* day : {"2024-05-07", "2024-05-08", "2024-05-09", "2024-05-10", "2024-05-11"}) {
        // Organisation 5 has no rows, so that case compares two empty results.
        for (const Org orgID : {Org{}, Org{1}, Org{2}, Org{5}}) {
            SCOPED_TRACE(std::string(day) + ", organisation " + (orgID ? std::to_string(*orgID) : "none"));
            database.read([&](Database& db) {
                // SQLite gives a named parameter one index for all its uses, so :day and :orgID
                // take the two bound values in order of first appearance.
                const auto expected = sorted(db.fetchAll<AdsRow>(kPlainAdsSQL, day, orgID));
                EXPECT_EQ(sorted(db.fetchAll<AdsRow>(detail::kTodayAdsSQL, day, orgID)), expected);
                EXPECT_EQ(sorted(db.fetchColumn<std::string>(detail::kTodayRevenueSQL, day)),
                          sorted(db.fetchColumn<std::string>(kPlainRevenueSQL, day)));
            });
        }
    }
}

} // namespace
