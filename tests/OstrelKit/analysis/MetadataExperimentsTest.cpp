/*
 * Checks how logged metadata pushes are grouped and scored as experiments. Each experiment sets
 * the ranks of the app's keywords and the daily taps and installs in a window before a push
 * against the same window after it. The fixture writes everything through an in-memory
 * AppDatabase: two tracked apps, where the first is the app under test, keywords of that app, rank
 * snapshots, push log rows and keyword metric days. It then reads results through
 * experimentResults for a given window length and clock value. Every result stems from a logged
 * push, so each test logs one or more pushes before it reads.
 */
#include "OstrelKit/analysis/MetadataExperiments.h"

#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

using Field = ASCFieldDiff::Field;
constexpr auto kDay = std::chrono::hours(24);

class MetadataExperimentsTest : public testing::Test {
protected:
    // Each test gets its own in-memory database, which is why the first two push rows can be
    // expected to carry ids 1 and 2.
    AppDatabase database = AppDatabase::inMemory();
    // Ids of the own app and the competitor; they are zero until SetUp inserts the two apps.
    std::int64_t app = 0, rival = 0;

    void SetUp() override
    {
        database.write([&](Database& db) {
            app = addApp(db, 1);
            rival = addApp(db, 2);
        });
    }

    // Inserts a tracked app and returns the id that insert set on the row. App Store id 1 marks
    // the own app, and any other id a competitor.
    static std::int64_t addApp(Database& db, std::int64_t appStoreID)
    {
        TrackedApp tracked{.appStoreID = appStoreID, .name = "App", .isMine = appStoreID == 1};
        insert(db, tracked);
        return *tracked.id;
    }

    // Every keyword made here belongs to the own app; the market defaults to "us".
    std::int64_t keyword(const std::string& text, const std::string& storefront = "us")
    {
        return database.write([&](Database& db) {
            Keyword row{.appID = app, .text = text, .storefront = storefront};
            insert(db, row);
            return *row.id;
        });
    }

    // Without appID the rank is the own app's; passing rival records a competitor's rank on the
    // same keyword.
    void snapshot(std::int64_t keywordID, std::optional<int> rank, TimePoint at, std::optional<std::int64_t> appID = {})
    {
        database.write([&](Database& db) {
            RankSnapshot row{.keywordID = keywordID, .appID = appID.value_or(app), .rank = rank, .fetchedAt = at};
            insert(db, row);
        });
    }

    // Logs one changed field from "old" to "new"; rows logged at the same instant form one push.
    void logPush(const std::string& field, TimePoint at, const std::string& locale = "en-US")
    {
        database.write([&](Database& db) {
            MetadataPushLog row{std::nullopt, app, locale, field, "old", "new", at};
            insert(db, row);
        });
    }

    // Records one UTC day of metrics for campaign 5, with spend fixed at "1" and organisation 1
    // unless another is given.
    void metric(const std::string& text, const std::string& storefront, const std::string& day, std::int64_t taps,
                std::int64_t installs, std::int64_t orgID = 1)
    {
        database.write([&](Database& db) {
            KeywordMetricDay row{.appID = app, .campaignID = 5, .keywordText = text, .storefront = storefront,
                                 .day = day, .spend = "1", .taps = taps, .installs = installs, .orgID = orgID};
            upsert(db, row);
        });
    }

    // Results are always for the own app, never for rival.
    std::vector<ExperimentResult> results(int windowDays, TimePoint now)
    {
        return database.read([&](Database& db) { return experimentResults(db, app, windowDays, now); });
    }
};

TEST_F(MetadataExperimentsTest, PushesGroupRowsByTimeNewestFirst)
{
    const TimePoint ten = makeUTC(2024, 5, 10, 10, 0);
    const TimePoint eleven = makeUTC(2024, 5, 10, 11, 0);
    logPush("title", ten, "de-DE");
    logPush("subtitle", ten, "fr-FR");
    logPush("keywords", eleven);
    logPush("title", eleven);
    logPush("keywords", eleven);

    const auto pushes = database.read([&](Database& db) { return metadataPushes(db, app); });
    // The five rows make two pushes, one per distinct time, newest first. The older push takes the
    // locale of its lower-id row.
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].pushedAt, eleven);
    EXPECT_EQ(pushes[0].changes.size(), 3u);
    // Every row of the push stays in changes, but fields() lists each field once, in title,
    // subtitle, keyword-field order: keywords logged twice and title give title then keywords.
    EXPECT_EQ(pushes[0].fields(), (std::vector<Field>{Field::title, Field::keywords}));
    EXPECT_EQ(pushes[1].pushedAt, ten);
    EXPECT_EQ(pushes[1].locale, "de-DE");
    EXPECT_EQ(*pushes[1].changes[0].id, 1);
    EXPECT_EQ(*pushes[1].changes[1].id, 2);
    EXPECT_EQ(pushes[1].fields(), (std::vector<Field>{Field::title, Field::subtitle}));

    // Push dates come oldest first, the reverse of the push list.
    EXPECT_EQ(database.read([&](Database& db) { return metadataPushDates(db, app); }),
              (std::vector<TimePoint>{ten, eleven}));
    EXPECT_TRUE(database.read([&](Database& db) { return metadataPushes(db, rival); }).empty());
}

// The market is the last non-empty hyphen-separated part, lower-cased, when it is a known
// two-letter market code, so trailing or doubled hyphens are skipped. Numeric regions, script
// parts, unknown codes and language-only locales other than a market code give none.
TEST(AscStorefront, IsTheLastPartWhenItIsAMarketCode)
{
    for (const auto& [locale, market] :
         std::vector<std::pair<std::string, std::optional<std::string>>>{{"en-US", "us"},
                                                                         {"EN-US", "us"},
                                                                         {"zh-Hant-TW", "tw"},
                                                                         {"it", "it"},
                                                                         {"de-DE-", "de"},
                                                                         {"en--GB--", "gb"},
                                                                         {"ja", std::nullopt},
                                                                         {"es-419", std::nullopt},
                                                                         {"", std::nullopt},
                                                                         {"-", std::nullopt},
                                                                         {"en-XX", std::nullopt},
                                                                         {"zh-Hans", std::nullopt}}) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(ascStorefront(locale), market);
    }
}

TEST_F(MetadataExperimentsTest, RankWindowsIncludeStartAndEndAndStartAfterAtThePushInstant)
{
    const TimePoint t = makeUTC(2024, 5, 10, 12, 0);
    // With a 14-day window, the before window runs from t minus 14 days up to but not including t,
    // and the after window from t through t plus 14 days, both ends included. Each side uses its
    // latest ranked snapshot.
    const TimePoint start = t - 14 * kDay;
    const TimePoint end = t + 14 * kDay;
    logPush("keywords", t);

    const auto photo = keyword("photo");
    snapshot(photo, 99, start - 1ms); // outside
    snapshot(photo, 20, start);       // the latest before
    snapshot(photo, 8, t);            // at the push: after
    snapshot(photo, 5, end);          // the latest after
    snapshot(photo, 1, end + 1ms);    // outside
    snapshot(photo, 2, t - 1h, rival); // another app's rank

    const auto editor = keyword("editor");
    snapshot(editor, 10, t - 1ms);
    const auto camera = keyword("camera");
    // An unranked check gives no rank, so camera has no before value. filter has checks only
    // outside both windows and is left out, as is the other market's keyword.
    snapshot(camera, std::nullopt, t - kDay); // not in the results
    snapshot(camera, 3, t + kDay);
    const auto filter = keyword("filter");
    snapshot(filter, 4, start - kDay);
    snapshot(filter, 4, end + kDay);
    const auto foto = keyword("foto", "de"); // another market
    snapshot(foto, 50, t - kDay);
    snapshot(foto, 1, t + kDay);

    // Now is 20 days after the push, so the after window has closed and daysAfter stops at 14.
    const auto all = results(14, t + 20 * kDay);
    ASSERT_EQ(all.size(), 1u);
    const ExperimentResult& result = all[0];
    EXPECT_EQ(result.storefront, "us");
    EXPECT_EQ(result.windowDays, 14);
    EXPECT_EQ(result.daysAfter, 14);
    // delta is before minus after, so 20 to 5 gives 15, and it is none when either side is
    // missing.
    EXPECT_EQ(result.rankChanges, (std::vector<KeywordRankChange>{
                                      {"photo", 20, 5},
                                      {"camera", std::nullopt, 3},
                                      {"editor", 10, std::nullopt},
                                  }));
    EXPECT_EQ(result.rankChanges[0].delta(), 15);
    EXPECT_EQ(result.rankChanges[1].delta(), std::nullopt);

    // While the after window is open it ends now: the snapshot at `end` is not yet in it.
    const auto open = results(14, t + 3 * kDay + 12h);
    // Now is 3.5 days after the push, which counts as 3 whole days. The after window ends at now,
    // so its latest rank is the 8 taken at t.
    EXPECT_EQ(open[0].daysAfter, 3);
    EXPECT_EQ(open[0].rankChanges[0], (KeywordRankChange{"photo", 20, 8}));
}

TEST_F(MetadataExperimentsTest, RankChangesSortByLargestMoveThenByText)
{
    const TimePoint t = makeUTC(2024, 5, 10, 12, 0);
    logPush("title", t);
    const auto moved = [&](const std::string& text, std::optional<int> before, std::optional<int> after) {
        const auto id = keyword(text);
        snapshot(id, before, t - kDay);
        snapshot(id, after, t + kDay);
    };
    moved("up5", 10, 5);
    moved("b", std::nullopt, 7);
    moved("down12", 3, 15);
    moved("a", 4, std::nullopt);
    moved("same", 9, 9);

    // Moves sort by absolute size, so falling 12 places comes before rising 5, and an unchanged
    // rank follows. Keywords ranked on only one side come last, ordered by text.
    const auto changes = results(14, t + 2 * kDay)[0].rankChanges;
    std::vector<std::string> order;
    for (const auto& change : changes)
        order.push_back(change.keyword);
    EXPECT_EQ(order, (std::vector<std::string>{"down12", "up5", "same", "a", "b"}));
}

TEST_F(MetadataExperimentsTest, MetricWindowsUseWholeUTCDaysAndTheSelectedOrganisation)
{
    const TimePoint t = makeUTC(2024, 5, 10, 12, 0); // window days 2024-04-26 … 2024-05-24
    logPush("subtitle", t);
    metric("photo", "us", "2024-04-25", 1000, 1000); // before the first day
    metric("photo", "us", "2024-04-26", 10, 1);      // the day of start: before
    metric("photo", "us", "2024-05-09", 20, 2);
    metric("photo", "us", "2024-05-10", 30, 9);      // the push's day: after
    metric("photo", "us", "2024-05-24", 40, 3);      // the day of end: after
    metric("photo", "us", "2024-05-25", 1000, 1000); // after the last day
    metric("foto", "de", "2024-05-10", 1000, 1000);  // another market
    metric(std::string(KeywordMetricDay::campaignRollup), "*", "2024-05-10", 500, 500);
    metric("photo", "us", "2024-05-11", 7, 7, 2);    // another organisation

    const auto now = t + 30 * kDay;
    ExperimentResult result = results(14, now)[0];
    // The before days 04-26 and 05-09 give 10+20 taps and 1+2 installs. The after days 05-10 and
    // 05-24 give 30+40 taps, plus organisation 2's 7 on 05-11, for 77, and 9+3+7 = 19 installs.
    // Days outside the window, the other market and the rollup row are left out. With no
    // organisation selected, every organisation counts.
    EXPECT_EQ((std::vector<std::int64_t>{result.tapsBefore, result.installsBefore, result.tapsAfter,
                                         result.installsAfter}),
              (std::vector<std::int64_t>{30, 3, 77, 19}));

    // Selecting organisation 1 drops organisation 2's day, leaving 70 taps and 12 installs after.
    database.write([&](Database& db) { selectASAOrg(db, 1); });
    result = results(14, now)[0];
    EXPECT_EQ(result.tapsAfter, 70);
    EXPECT_EQ(result.installsAfter, 12);
    // Selecting organisation 2 leaves only its one after-day, so nothing counts before.
    database.write([&](Database& db) { selectASAOrg(db, 2); });
    result = results(14, now)[0];
    EXPECT_EQ(result.tapsBefore, 0);
    EXPECT_EQ(result.tapsAfter, 7);
}

// A push logged later than the clock now says (the clock was set back): its before window is still
// the whole window before the push, whatever day the after window ends on.
TEST_F(MetadataExperimentsTest, APushAfterNowKeepsItsWholeBeforeWindow)
{
    const TimePoint t = makeUTC(2024, 5, 10, 12, 0);
    const TimePoint now = t - 3 * kDay;
    logPush("title", t);
    metric("photo", "us", "2024-05-06", 10, 1); // before the day of now
    metric("photo", "us", "2024-05-08", 20, 2); // after the day of now, before the push's day
    metric("photo", "us", "2024-05-10", 1000, 1000);
    const auto photo = keyword("photo");
    snapshot(photo, 12, t - kDay);

    // Now falls before the push, so daysAfter is 0 and the after side has no rank and zero
    // metrics. Both metric days before the push's day still count as before: 10+20 taps and 1+2
    // installs.
    const ExperimentResult result = results(14, now)[0];
    EXPECT_EQ(result.daysAfter, 0);
    EXPECT_EQ(result.rankChanges, (std::vector<KeywordRankChange>{{"photo", 12, std::nullopt}}));
    EXPECT_EQ(
        (std::vector<std::int64_t>{result.tapsBefore, result.installsBefore, result.tapsAfter, result.installsAfter}),
        (std::vector<std::int64_t>{30, 3, 0, 0}));
}

// A locale that names no market reads every market, but never the campaign rollup rows, which
// would count the campaign's keyword rows a second time.
TEST_F(MetadataExperimentsTest, ALocaleWithoutMarketReadsEveryMarketWithoutRollups)
{
    const TimePoint t = makeUTC(2024, 5, 10, 12, 0);
    logPush("keywords", t, "ja");
    const auto photo = keyword("photo", "us");
    const auto foto = keyword("foto", "jp");
    snapshot(photo, 9, t - kDay);
    snapshot(foto, 4, t + kDay);
    metric("photo", "us", "2024-05-09", 10, 2);
    metric("foto", "jp", "2024-05-11", 20, 4);
    metric(std::string(KeywordMetricDay::campaignRollup), "*", "2024-05-09", 10, 2);
    metric(std::string(KeywordMetricDay::campaignRollup), "*", "2024-05-11", 20, 4);
    metric("foto", "jp", "2024-05-11", 5, 5, 2);

    // Every market is read, so both keywords have rank changes. Before is the us day with 10 taps
    // and 2 installs. After, the jp rows across organisations give 20+5 = 25 taps and 4+5 = 9
    // installs, and both rollup rows are skipped.
    ExperimentResult result = results(14, t + 2 * kDay)[0];
    EXPECT_EQ(result.storefront, std::nullopt);
    EXPECT_EQ(result.rankChanges.size(), 2u);
    EXPECT_EQ((std::vector<std::int64_t>{result.tapsBefore, result.installsBefore, result.tapsAfter,
                                         result.installsAfter}),
              (std::vector<std::int64_t>{10, 2, 25, 9}));

    database.write([&](Database& db) { selectASAOrg(db, 1); });
    result = results(14, t + 2 * kDay)[0];
    EXPECT_EQ(result.tapsAfter, 20);
    EXPECT_EQ(result.installsAfter, 4);
}

TEST_F(MetadataExperimentsTest, DaysAfterCountsWholeDaysUpToTheWindow)
{
    const TimePoint now = makeUTC(2024, 6, 1, 9, 30);
    struct Case {
        TimePoint pushedAt;
        int windowDays;
        int daysAfter;
    };
    // daysAfter counts whole days from the push to now, capped at the window. 3.5 days gives 3, 20
    // days and exactly 14 days give 14, and 1 ms short of 14 days gives 13. A push after now, or a
    // zero-day window, gives 0.
    for (const Case& c : {Case{now - 3 * kDay - 12h, 14, 3}, Case{now - 20 * kDay, 14, 14},
                          Case{now - 14 * kDay, 14, 14}, Case{now - 14 * kDay + 1ms, 14, 13},
                          Case{now + 1h, 14, 0}, Case{now - 5 * kDay, 0, 0}}) {
        // Each case starts from an empty push log, so the first result is that case's single push.
        database.write([&](Database& db) { db.execute("DELETE FROM metadataPushLog"); });
        logPush("title", c.pushedAt);
        const auto result = results(c.windowDays, now)[0];
        EXPECT_EQ(result.daysAfter, c.daysAfter) << formatDatabaseDateTime(c.pushedAt);
    }
    // A negative window length is rejected with std::invalid_argument.
    EXPECT_THROW(results(-1, now), std::invalid_argument);
}

TEST(ExperimentResult, ConversionNeedsAtLeastOneTap)
{
    // A default result has zero taps, so its conversion is none even with installs. The 3 installs
    // over 10 taps after give 0.3.
    ExperimentResult result;
    result.installsBefore = 2;
    EXPECT_EQ(result.cvrBefore(), std::nullopt);
    result.tapsAfter = 10;
    result.installsAfter = 3;
    EXPECT_DOUBLE_EQ(*result.cvrAfter(), 0.3);
}

} // namespace
