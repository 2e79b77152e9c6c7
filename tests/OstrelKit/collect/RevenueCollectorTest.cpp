/*
 * Runs RevenueCollector against an in-memory AppDatabase holding one tracked app, with either a
 * ScriptedSource or a real RevenueCatClient over a FakeHttpClient. ScriptedSource logs each call
 * and then returns a set answer or rethrows a set error. stored() reads the revenueDay rows back
 * in day order. Together they check which days are asked for and kept, how one day's entries are
 * summed, that a failed collection leaves no rows, and that amounts stay exact decimals from the
 * reply text to the column.
 */
#include "OstrelKit/collect/RevenueCollector.h"

#include "OstrelKit/analysis/DailyTotals.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/net/ITunesError.h"
#include "OstrelKit/revenue/RevenueCatClient.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/RevenueDay.h"
#include "tests/support/FakeHttpClient.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace ostrel;

namespace {

using test::FakeHttpClient;

// Status defaults to 200 and onRequest stays empty.
FakeHttpClient::Reply replyWith(std::string body, int status = 200)
{
    FakeHttpClient::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}


// The parsed value is dereferenced unchecked, so only literal amounts that parse are passed in.
Decimal dec(const char* text)
{
    return *Decimal::parse(text);
}

class ScriptedSource : public RevenueSource {
public:
    struct Call {
        std::optional<std::string> bundleID;
        std::string startDate;
        std::string endDate;
        bool operator==(const Call&) const = default;
    };

    std::vector<DailyRevenue> answer;
    std::exception_ptr error;
    std::vector<Call> calls;

    // The call is logged before the error check, so calls that fail are still counted in calls.
    // The stop token is ignored.
    std::vector<DailyRevenue> dailyRevenue(const std::optional<std::string>& bundleID, const std::string& startDate,
                                           const std::string& endDate, std::stop_token) override
    {
        calls.push_back({bundleID, startDate, endDate});
        if (error)
            std::rethrow_exception(error);
        return answer;
    }
};

class RevenueCollectorTest : public ::testing::Test {
protected:
    // The database and source are declared before collector, so both are constructed before
    // collector is built from them.
    AppDatabase database = AppDatabase::inMemory();
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    RevenueCollector collector{database, source};
    TrackedApp app;

    void SetUp() override
    {
        // The bundle ID set here is what the source receives in every call.
        app = {.appStoreID = 1, .name = "Notes", .isMine = true, .bundleID = "com.notes"};
        // The tests dereference app.id after this insert.
        database.write([&](Database& db) { insert(db, app); });
    }

    // (day, revenue, payingUsers) of the stored rows, by day.
    std::vector<std::tuple<std::string, std::string, std::int64_t>> stored() const
    {
        return database.read([](Database& db) {
            return db.fetchAll<std::tuple<std::string, std::string, std::int64_t>>(
                "SELECT day, revenue, payingUsers FROM revenueDay ORDER BY day");
        });
    }
};

// A month first; afterwards every day since the newest stored one, so days missed while the
// program was not running are filled in, yet never more than a month.
TEST_F(RevenueCollectorTest, TheWindowRunsFromTheDayAfterTheNewestStoredOneThroughYesterday)
{
    // At 00:30 UTC on 2024-03-01, yesterday is 2024-02-29, a leap day. With no stored day the
    // window is the 30 days 2024-01-31 to 2024-02-29. A newest day older than that window is
    // clamped to it. A newest day of yesterday or later still gives yesterday alone.
    const TimePoint now = makeUTC(2024, 3, 1, 0, 30);
    using Window = std::pair<std::string, std::string>;
    const struct {
        std::optional<std::string> newest;
        Window window;
    } cases[] = {
        {std::nullopt, {"2024-01-31", "2024-02-29"}},
        {"2023-12-01", {"2024-01-31", "2024-02-29"}},
        {"2024-01-31", {"2024-02-01", "2024-02-29"}},
        {"2024-02-24", {"2024-02-25", "2024-02-29"}},
        {"2024-02-28", {"2024-02-29", "2024-02-29"}},
        {"2024-02-29", {"2024-02-29", "2024-02-29"}}, // yesterday is asked again
        {"2024-03-01", {"2024-02-29", "2024-02-29"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newest.value_or("none"));
        EXPECT_EQ(RevenueCollector::collectionWindow(c.newest, now), c.window);
    }

    EXPECT_EQ(collector.newestStoredDay(*app.id), std::nullopt);
    database.write([&](Database& db) {
        // The days are inserted out of date order, so the newest day must be the maximum
        // (2024-02-20), not the last row inserted.
        for (const char* day : {"2024-02-03", "2024-02-20", "2024-01-09"}) {
            RevenueDay row{std::nullopt, *app.id, day, "1", 1};
            insert(db, row);
        }
    });
    EXPECT_EQ(collector.newestStoredDay(*app.id), "2024-02-20");
}

TEST_F(RevenueCollectorTest, ARangeStoresEachDayInsideIt)
{
    // Only 05-01 and 05-02 fall inside the range. 04-30 and 05-04 are dropped. 05-02 appears twice
    // and the later entry (2.5, 2) is kept rather than summed. "12.30" is stored as "12.3".
    source->answer = {
        {"2024-05-02", dec("1"), 1},
        {"2024-04-30", dec("9"), 9},
        {"2024-05-01", dec("12.30"), 4},
        {"2024-05-02", dec("2.5"), 2},
        {"2024-05-04", dec("9"), 9},
    };

    EXPECT_EQ(collector.collect(app, "2024-05-01", "2024-05-03"), (CollectionSummary{1, 0}));

    EXPECT_EQ(source->calls, (std::vector<ScriptedSource::Call>{{"com.notes", "2024-05-01", "2024-05-03"}}));
    EXPECT_EQ(stored(), (std::vector<std::tuple<std::string, std::string, std::int64_t>>{
                            {"2024-05-01", "12.3", 4}, {"2024-05-02", "2.5", 2}}));

    // Start after end: still asked, nothing fits.
    EXPECT_EQ(collector.collect(app, "2024-05-09", "2024-05-01"), (CollectionSummary{1, 0}));
    // The source is still called a second time, and no row is added.
    EXPECT_EQ(source->calls.size(), 2u);
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(RevenueCollectorTest, OneDayIsTheSumOfEverythingTheSourceGives)
{
    // A single-day collect adds up every entry whatever its date, including the one dated 04-28.
    source->answer = {{"2024-05-01", dec("1.25"), 2}, {"2024-04-28", dec("0.75"), 1}};
    EXPECT_EQ(collector.collect(app, "2024-05-01", "2024-05-01"), (CollectionSummary{1, 0}));
    EXPECT_EQ(source->calls, (std::vector<ScriptedSource::Call>{{"com.notes", "2024-05-01", "2024-05-01"}}));
    // The row's id is kept to show that collecting again updates this row rather than inserting a
    // new one.
    const auto firstID = database.read([](Database& db) { return fetchAll<RevenueDay>(db).at(0).id; });

    // Collecting it again replaces the figures in the same row; an empty answer keeps them.
    source->answer = {{"2024-05-01", dec("5"), 3}};
    collector.collect(app, "2024-05-01");
    source->answer = {};
    // An empty answer leaves the stored 5 and 3 unchanged.
    EXPECT_EQ(collector.collect(app, "2024-05-01"), (CollectionSummary{1, 0}));

    const auto rows = database.read([](Database& db) { return fetchAll<RevenueDay>(db); });
    EXPECT_EQ(rows, (std::vector<RevenueDay>{{firstID, *app.id, "2024-05-01", "5", 3}}));
}

TEST_F(RevenueCollectorTest, AFailureWritesNothing)
{
    source->error = std::make_exception_ptr(ITunesError(500, "boom"));
    EXPECT_THROW(collector.collect(app, "2024-05-01", "2024-05-05"), ITunesError);
    EXPECT_THROW(collector.collect(app, "2024-05-01"), ITunesError);
    EXPECT_TRUE(stored().empty());

    // The database refuses the third of five days: none of them stays.
    database.write([](Database& db) {
        // A temporary trigger aborts any insert for 2024-05-03. When the third of five inserts
        // fails, the empty table shows that all five are undone together.
        db.execute("CREATE TEMP TRIGGER refuseThird BEFORE INSERT ON revenueDay WHEN NEW.day = '2024-05-03' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    // The error is cleared so the source returns the five-day answer.
    source->error = nullptr;
    for (const char* day : {"2024-05-01", "2024-05-02", "2024-05-03", "2024-05-04", "2024-05-05"})
        source->answer.push_back({day, dec("1"), 1});
    EXPECT_THROW(collector.collect(app, "2024-05-01", "2024-05-05"), DatabaseError);
    EXPECT_TRUE(stored().empty());

    // An app that was never inserted has no id, and collect rejects it before storing anything.
    EXPECT_THROW(collector.collect(TrackedApp{.name = "unsaved"}, "2024-05-01", "2024-05-02"), std::invalid_argument);
}

// From the reply's JSON text to the stored column, money is never a double.
TEST_F(RevenueCollectorTest, MoneyStaysExactFromTheReplyToTheColumn)
{
    auto http = std::make_shared<FakeHttpClient>();
    // Requests are routed by the ending of the path. The revenue endpoint sends JSON numbers that
    // binary doubles cannot hold exactly. Any other path gets no values.
    http->setHandler([](const FakeHttpClient::Request& request) {
        const std::string path = request.url.path();
        if (path.ends_with("/apps"))
            return replyWith(R"({"items":[{"id":"a1","type":"app_store","app_store":{"bundle_id":"com.notes"}}]})");
        if (path.ends_with("/options"))
            return replyWith(R"({"resolutions":[{"id":"day"}],"filters":[{"id":"app"}]})");
        if (path.ends_with("/revenue"))
            return replyWith(R"({"values":[{"value":0.1,"date":"2024-05-01"},{"value":0.2,"date":"2024-05-01"},
                                    {"value":1e-7,"date":"2024-05-02"},{"value":0.30000000000000004,"date":"2024-05-02"}]})");
        return replyWith(R"({"values":[]})");
    });
    RevenueCollector real{database, std::make_shared<RevenueCatClient>("sk_test", http, "proj1", Url("https://api.rc.test"))};

    real.collect(app, "2024-05-01", "2024-05-02");
    EXPECT_EQ(stored(), (std::vector<std::tuple<std::string, std::string, std::int64_t>>{
                            {"2024-05-01", "0.3", 0}, {"2024-05-02", "0.30000010000000004", 0}}));

    // The single-day collect sums all four values, 0.3 + 0.30000010000000004 =
    // 0.60000010000000004. Its 05-05 row sorts last.
    real.collect(app, "2024-05-05");
    EXPECT_EQ(std::get<1>(stored().back()), "0.60000010000000004");
}

// What the store writes, it reads back. A day's revenue is the sum of what the source gives, and
// amounts are read only up to 10^±100: sums up to that bound are stored and read again as they
// were; a sum beyond it is refused where the day is stored, and nothing of the collection stays.
TEST_F(RevenueCollectorTest, ADaysSumIsStoredOnlyWhenItReadsBack)
{
    // Only the final sum is checked against the bound. 9e100 + 9e100 - 9e100 passes even though a
    // partial sum goes past 10^100, while 9.9e100 + 1e99 = 1e101 is refused.
    const struct {
        std::vector<const char*> values; // the source's amounts for the day
        bool stored;
    } cases[] = {
        {{"9e100"}, true},
        {{"5e100", "4e100"}, true},
        {{"-5e100", "-4e100"}, true},
        {{"1e100", "1e-100"}, true},
        {{"9e100", "9e100", "-9e100"}, true},
        {{"9e100", "9e100"}, false},
        {{"-9e100", "-9e100"}, false},
        {{"9.9e100", "1e99"}, false},
    };
    const std::string day = "2024-05-01";
    for (const auto& c : cases) {
        Decimal sum;
        for (const char* value : c.values)
            sum = sum + dec(value);
        SCOPED_TRACE(sum.toString());
        // One day sums the source's amounts itself; a range stores the sums the source made.
        for (const bool oneDay : {true, false}) {
            // The table is emptied for each variant so rows from the previous case are not
            // counted.
            database.write([](Database& db) { db.execute("DELETE FROM revenueDay"); });
            source->answer.clear();
            if (oneDay) {
                for (const char* value : c.values)
                    source->answer.push_back({day, dec(value), 1});
            } else {
                // In range mode the precomputed sum arrives as a single entry, alongside an
                // in-range 04-30 entry that must also vanish on refusal.
                source->answer = {{"2024-04-30", dec("1"), 1}, {day, sum, 1}};
            }
            const auto collect
                = [&] { return oneDay ? collector.collect(app, day) : collector.collect(app, "2024-04-30", day); };
            if (!c.stored) {
                // The refusal surfaces as DecodingError, and no row remains, not even the 04-30
                // row.
                EXPECT_THROW(collect(), DecodingError);
                EXPECT_TRUE(stored().empty());
                continue;
            }
            collect();
            database.read([&](Database& db) {
                const std::vector<RevenueDay> rows
                    = db.fetchAll<RevenueDay>("SELECT * FROM revenueDay WHERE day = ?", day);
                ASSERT_EQ(rows.size(), 1u);
                // The value is checked twice, once on the row itself and once through the day's
                // totals.
                EXPECT_EQ(rows[0].revenueDecimal(), sum);
                EXPECT_EQ(todayTotals(db, day).revenue, sum);
            });
        }
    }
}

} // namespace
