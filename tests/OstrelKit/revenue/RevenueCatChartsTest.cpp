/*
 * Tests the decoding of chart points, chart options and the overview, and the daily revenue rows
 * the client builds from them, all against a fake HTTP transport. The single-object tests hand
 * JSON text straight to the envelope decoders. The DailyRevenueTest fixture instead routes each
 * request by its path to the app list, the chart options or a scripted chart reply, so a test
 * scripts only the charts it cares about. Several cases also bound the time and peak heap use of
 * very large replies. Unreadable input must surface as DecodingError, and failed requests as
 * ITunesError.
 */
#include "OstrelKit/revenue/RevenueCatCharts.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/net/ITunesError.h"
#include "OstrelKit/revenue/RevenueCatClient.h"
#include "OstrelKit/secrets/RevenueCatError.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/HeapMeter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using test::FakeHttpClient;

// Builds a fake reply with the given body, and status 200 unless the test asks for a failure.
FakeHttpClient::Reply replyWith(std::string body, int status = 200)
{
    FakeHttpClient::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// The parse result is dereferenced without a check, so every literal passed in must be valid
// decimal text.
Decimal dec(const char* text)
{
    return *Decimal::parse(text);
}

// Wraps one point in a values envelope and decodes it, checking that exactly one comes back; if
// none does, a default point is returned so the caller's comparison fails instead of reading an
// empty vector.
ChartPoint decodeOne(const std::string& point)
{
    const auto values = ChartDataEnvelope::decode(R"({"values":[)" + point + "]}").values;
    EXPECT_EQ(values.size(), 1u);
    return values.empty() ? ChartPoint{} : values.front();
}

// --- chart points ---------------------------------------------------------------------------------

TEST(ChartPoints, DecodeFromBothShapes)
{
    // Each case pairs point JSON with the expected point, written as measure, value and date.
    struct Case {
        const char* json;
        ChartPoint point;
    };
    // Worked array cases: in the fourth array the true is skipped, leaving "7.25", 1, 9, so second
    // place holds 1. In the fifth the null is skipped and the object in second place is no number,
    // which gives zero.
    const Case cases[] = {
        // Arrays: the second number counts, or the only one; Booleans and nulls are stepped over.
        {"[1714521600, 12.5]", {std::nullopt, dec("12.5"), std::nullopt}},
        {"[3]", {std::nullopt, dec("3"), std::nullopt}},
        {"[]", {std::nullopt, dec("0"), std::nullopt}},
        {R"([true, "7.25", 1, 9])", {std::nullopt, dec("1"), std::nullopt}},
        {R"([1714521600, null, {"x":1}, "n/a"])", {std::nullopt, dec("0"), std::nullopt}},
        // Objects: money stays exact, also beyond a double's digits.
        {R"({"value":0.1,"date":"2024-05-01"})", {std::nullopt, dec("0.1"), "2024-05-01"}},
        {R"({"value":123456789012345678901234567890.123456789})",
         {std::nullopt, dec("123456789012345678901234567890.123456789"), std::nullopt}},
        {R"({"value":"12.34","cohort":86400})", {std::nullopt, dec("12.34"), "1970-01-02"}},
        {R"({"value":"abc","measure":1})", {1, dec("0"), std::nullopt}},
        // A cohort up to 10^10 is seconds, a larger one milliseconds.
        {R"({"value":1,"cohort":10000000000})", {std::nullopt, dec("1"), "2286-11-20"}},
        {R"({"value":1,"cohort":10000000001})", {std::nullopt, dec("1"), "1970-04-26"}},
        {R"({"value":1,"cohort":1714521600000})", {std::nullopt, dec("1"), "2024-05-01"}},
        {R"({"value":1,"cohort":-1})", {std::nullopt, dec("1"), "1969-12-31"}},
        {R"({"value":1,"cohort":9223372036854775807})", {std::nullopt, dec("1"), std::nullopt}},
        // A non-empty date wins over the cohort.
        {R"({"value":1,"date":"2024-05-01","cohort":86400})", {std::nullopt, dec("1"), "2024-05-01"}},
        {R"({"value":1,"date":"","cohort":86400})", {std::nullopt, dec("1"), "1970-01-02"}},
        {R"({"value":1,"date":null,"measure":0})", {0, dec("1"), std::nullopt}},
    };
    // Each mismatch reports its JSON. In the cohort cases, 86400 is read as seconds, one day after
    // the epoch. 10000000001 is above the bound, so it is read as milliseconds, about 115.7 days.
    // -1 lands one second before the epoch, on the previous day. The int64 maximum yields no date
    // at all.
    for (const Case& c : cases)
        EXPECT_EQ(decodeOne(c.json), c.point) << c.json;
}

// Each reply here does one of these: lacks values, gives values the wrong type, holds a bare
// number, has a value that is missing, null, a boolean or out of range, mistypes cohort, measure
// or date, or is not JSON at all. Every one must throw DecodingError rather than decode to zeros.
TEST(ChartPoints, RepliesOfTheWrongShapeFail)
{
    for (const char* reply : {
             R"({})",
             R"({"values":{}})",
             R"({"values":[5]})",
             R"({"values":[{"date":"2024-05-01"}]})",
             R"({"values":[{"value":null}]})",
             R"({"values":[{"value":true}]})",
             R"({"values":[{"value":1,"cohort":"86400"}]})",
             R"({"values":[{"value":1,"measure":"0"}]})",
             R"({"values":[{"value":1,"date":5}]})",
             R"({"values":[{"value":1e99999}]})",
             "not json",
         })
        EXPECT_THROW(ChartDataEnvelope::decode(reply), DecodingError) << reply;
}

// --- chart options --------------------------------------------------------------------------------

TEST(ChartOptions, ChooseTheAppFilterAndTheDayResolution)
{
    // The day resolution has id "1" and a padded display name, so these cases show that the name
    // is trimmed and matched case-insensitively, and that the id, not the name, is returned.
    const char* const day = R"("resolutions":[{"id":"0","display_name":"Hour"},{"id":"1","display_name":" Day "}])";
    struct Case {
        std::string json;
        std::optional<ChartQueryOptions> chosen; // nullopt: incomplete
    };
    // As the cases show, a filter whose options include the app id is chosen first; otherwise one
    // whose id or display name reads app or app_id in any case, while App Store does not count. A
    // resolution is matched by its display name when it has one, else by its id, so Daily fails
    // and a bare id Day passes. Missing filters or resolutions leave the options incomplete.
    const Case cases[] = {
        {std::string("{") + day + R"(,"filters":[{"id":"country","options":[{"id":"US"}]},{"id":"App_ID"}]})",
         ChartQueryOptions{"App_ID", "1"}},
        // A filter offering the app itself wins over one merely called app.
        {std::string("{") + day + R"(,"filters":[{"id":"app"},{"id":"f2","options":[{"id":"app1"}]}]})",
         ChartQueryOptions{"f2", "1"}},
        {std::string("{") + day + R"(,"filters":[{"id":"country"},{"id":"f7","display_name":"APP"}]})",
         ChartQueryOptions{"f7", "1"}},
        {std::string("{") + day + R"(,"filters":[{"id":"country"},{"id":"store","display_name":"App Store"}]})",
         std::nullopt},
        {std::string("{") + day + "}", std::nullopt},
        {R"({"resolutions":[{"id":"day","display_name":"Daily"}],"filters":[{"id":"app"}]})", std::nullopt},
        {R"({"resolutions":[{"id":"Day"}],"filters":[{"id":"app"}]})", ChartQueryOptions{"app", "Day"}},
        {R"({"filters":[{"id":"app"}]})", std::nullopt},
        // Integer ids are used as their decimal text, in the choice and in what is returned.
        {R"({"resolutions":[{"id":7,"display_name":"day"}],"filters":[{"id":12,"options":[{"id":42}]}]})",
         ChartQueryOptions{"12", "7"}},
    };
    for (const Case& c : cases) {
        const auto envelope = ChartOptionsEnvelope::decode(c.json);
        // Only the integer-id case mentions 42, and its filter offers 42 as an option, so it is
        // asked with that app id; every other case uses app1.
        const std::string appID = c.json.find("42") != std::string::npos ? "42" : "app1";
        if (c.chosen) {
            EXPECT_EQ(envelope.queryOptions(appID), *c.chosen) << c.json;
        } else {
            // An incomplete choice throws only when queryOptions is called; decoding the envelope
            // itself succeeded above.
            EXPECT_THROW(envelope.queryOptions(appID), RevenueCatError) << c.json;
        }
    }
    // Ids must be strings or integers; a fractional or null id fails the decode itself.
    EXPECT_THROW(ChartOptionsEnvelope::decode(R"({"resolutions":[{"id":1.5}]})"), DecodingError);
    EXPECT_THROW(ChartOptionsEnvelope::decode(R"({"filters":[{"id":null}]})"), DecodingError);
}

// --- daily revenue --------------------------------------------------------------------------------

const char* const kOptions = R"({"resolutions":[{"id":"day","display_name":"Day"}],"filters":[{"id":"app_id"}]})";

// Answers like the API: apps, options and data by path; a chart's data as scripted.
class DailyRevenueTest : public ::testing::Test {
protected:
    // Each test's fake transport; SetUp installs the router on it, and a test may replace that
    // router.
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    // app3 has type play_store yet carries an app_store section with a bundle id, so a match must
    // check the type as well as the bundle id.
    std::string apps = R"({"items":[
        {"id":"app1","type":"app_store","app_store":{"bundle_id":"com.ios"}},
        {"id":"app2","type":"mac_app_store","mac_app_store":{"bundle_id":"com.mac"}},
        {"id":"app3","type":"play_store","app_store":{"bundle_id":"com.play"}}]})";
    std::map<std::string, FakeHttpClient::Reply> charts; // chart name → data reply
    // The project id is given, so no project listing comes before the chart requests.
    RevenueCatClient client{"sk_test", http, std::string("proj1"), Url("https://api.rc.test")};

    void SetUp() override
    {
        // Paths ending in /apps or /options get fixed replies. Any other path is treated as chart
        // data named by its last segment, and a chart nobody scripted answers with an empty values
        // list.
        http->setHandler([this](const FakeHttpClient::Request& request) {
            const std::string path = request.url.path();
            if (path.ends_with("/apps"))
                return replyWith(apps);
            if (path.ends_with("/options"))
                return replyWith(kOptions);
            const std::string chart = path.substr(path.rfind('/') + 1);
            const auto scripted = charts.find(chart);
            return scripted != charts.end() ? scripted->second : replyWith(R"({"values":[]})");
        });
    }

    // Scripts a chart's data by wrapping the given JSON array text in a values envelope; a later
    // call for the same name replaces the earlier script.
    void chart(const std::string& name, const std::string& values)
    {
        charts[name] = replyWith(R"({"values":)" + values + "}");
    }
};

TEST_F(DailyRevenueTest, ARangeGivesOneRowPerDayWithRevenue)
{
    // Only points dated inside the range and with no measure are main revenue here. The measure 1
    // point, the two days outside the range and the array point, which has no day, all drop out.
    // The 0.1 and 0.2 on the first day sum exactly to 0.3.
    chart("revenue", R"([
        {"value":"2.50","date":"2024-05-03"},
        {"value":0.1,"date":"2024-05-01"},
        {"value":0.2,"date":"2024-05-01"},
        {"value":99,"date":"2024-05-01","measure":1},
        {"value":7,"date":"2024-04-30"},
        {"value":7,"date":"2024-05-04"},
        [1714521600, 5]])");
    // Paying users come from actives, cut toward zero: 12.7 becomes 12 and -1.5 becomes -1. The
    // middle day's 3 gets no row, because that day has no revenue point.
    chart("actives", R"([
        {"value":12.7,"date":"2024-05-01"},
        {"value":3,"date":"2024-05-02"},
        {"value":-1.5,"date":"2024-05-03"}])");

    const std::vector<DailyRevenue> expected{
        {"2024-05-01", dec("0.3"), 12},
        {"2024-05-03", dec("2.5"), -1},
    };
    EXPECT_EQ(client.dailyRevenue("com.ios", "2024-05-01", "2024-05-03"), expected);
}

TEST_F(DailyRevenueTest, OneDaySumsEveryMainPointItIsGiven)
{
    struct Case {
        const char* revenue;
        const char* actives;
        DailyRevenue row;
    };
    // Over a one-day range every main point counts, whatever its date and including the array one:
    // 1.25 + 2 + 0.75 = 4. The measure 2 point is left out, while a measure of 0 still counts as
    // main. Actives 2.9 and 1.2 sum to 4.1 before the cut to 4; cutting each first would give 3.
    // Empty charts still give one zero row.
    const Case cases[] = {
        {R"([{"value":1.25,"date":"2024-04-01"},{"value":"2","date":"2024-05-01"},[0,0.75],{"value":5,"measure":2}])",
         R"([{"value":2.9},{"value":"1.2","measure":0}])", {"2024-05-01", dec("4"), 4}},
        {"[]", "[]", {"2024-05-01", dec("0"), 0}},
    };
    for (const Case& c : cases) {
        chart("revenue", c.revenue);
        chart("actives", c.actives);
        EXPECT_EQ(client.dailyRevenue("com.mac", "2024-05-01", "2024-05-01"), std::vector<DailyRevenue>{c.row})
            << c.revenue;
    }
}

TEST_F(DailyRevenueTest, AFailingActivesChartOnlyCostsThePayingUsers)
{
    // The revenue chart succeeds and actives answers 500, so each day keeps its revenue with zero
    // paying users.
    chart("revenue", R"([{"value":3,"date":"2024-05-01"},{"value":4,"date":"2024-05-02"}])");
    charts["actives"] = replyWith("boom", 500);

    EXPECT_EQ(client.dailyRevenue("com.ios", "2024-05-01", "2024-05-02"),
              (std::vector<DailyRevenue>{{"2024-05-01", dec("3"), 0}, {"2024-05-02", dec("4"), 0}}));
    // Over one day both points count whatever their dates, so 3 + 4 gives 7.
    EXPECT_EQ(client.dailyRevenue("com.ios", "2024-05-01", "2024-05-01"),
              (std::vector<DailyRevenue>{{"2024-05-01", dec("7"), 0}}));

    // Unlike actives, a failing or malformed revenue chart fails the whole call with the transport
    // or decoding error.
    charts["actives"] = replyWith(R"({"values":[]})");
    charts["revenue"] = replyWith("boom", 500);
    EXPECT_THROW(client.dailyRevenue("com.ios", "2024-05-01", "2024-05-02"), ITunesError);
    charts["revenue"] = replyWith(R"({"values":"nope"})");
    EXPECT_THROW(client.dailyRevenue("com.ios", "2024-05-01", "2024-05-01"), DecodingError);
}

TEST_F(DailyRevenueTest, ActivesOptionsWithoutAnAppFilterAreDroppedToo)
{
    chart("revenue", R"([{"value":3,"date":"2024-05-01"}])");
    // Here the actives options list a day resolution but no filters. charts.at throws for any
    // chart not scripted, so the expected rows can come back only if no actives data is requested
    // once those options prove incomplete.
    http->setHandler([this](const FakeHttpClient::Request& request) {
        const std::string path = request.url.path();
        if (path.ends_with("/actives/options"))
            return replyWith(R"({"resolutions":[{"id":"day"}],"filters":[]})");
        if (path.ends_with("/apps"))
            return replyWith(apps);
        if (path.ends_with("/options"))
            return replyWith(kOptions);
        return charts.at(path.substr(path.rfind('/') + 1));
    });
    EXPECT_EQ(client.dailyRevenue("com.ios", "2024-05-01", "2024-05-02"),
              (std::vector<DailyRevenue>{{"2024-05-01", dec("3"), 0}}));
}

TEST_F(DailyRevenueTest, OnlyAppStoreAppsWithTheBundleIdCount)
{
    // An absent or empty bundle id returns no rows before any request is sent.
    EXPECT_TRUE(client.dailyRevenue(std::nullopt, "2024-05-01", "2024-05-01").empty());
    EXPECT_TRUE(client.dailyRevenue("", "2024-05-01", "2024-05-01").empty());
    EXPECT_EQ(http->requestCount(), 0u);

    // A play_store app whose app_store section holds the bundle id matches nothing, and neither
    // does a bundle id in another case; the app list is fetched once across these calls.
    EXPECT_TRUE(client.dailyRevenue("com.play", "2024-05-01", "2024-05-01").empty());
    EXPECT_TRUE(client.dailyRevenue("COM.IOS", "2024-05-01", "2024-05-01").empty());
    EXPECT_EQ(http->requestCount(), 1u); // the app list, once

    // A mac_app_store app is matched by the bundle id in its own section.
    EXPECT_EQ(client.dailyRevenue("com.mac", "2024-05-01", "2024-05-01").size(), 1u);
}

TEST_F(DailyRevenueTest, OptionsAreAskedForOncePerProjectAndChart)
{
    // Two calls for different apps in one project; each chart's options are requested only during
    // the first call.
    client.dailyRevenue("com.ios", "2024-05-01", "2024-05-02");
    client.dailyRevenue("com.mac", "2024-05-01", "2024-05-02");

    std::vector<std::string> options;
    for (const auto& request : http->requests())
        if (request.url.path().ends_with("/options"))
            options.push_back(request.url.path());
    EXPECT_EQ(options, (std::vector<std::string>{"/v2/projects/proj1/charts/revenue/options",
                                                 "/v2/projects/proj1/charts/actives/options"}));
    // The last request is the second call's actives data, filtered to app2, which is the app
    // holding com.mac.
    EXPECT_EQ(http->requests().back().url.queryItems().back().second, R"([{"name":"app_id","values":["app2"]}])");
}

// A chart of absurd exponents: each such value is unreadable, as an over-long one is, so the chart
// costs about what reading it does, not exact sums tens of thousands of digits long.
TEST_F(DailyRevenueTest, AbsurdExponentsAreUnreadableAndCostNoMoreThanOrdinaryValues)
{
    // Builds roughly 7.4 MB of points, all on one day, alternating between the two value strings.
    const auto chartOf = [](const std::string& a, const std::string& b) {
        std::string values = "[";
        for (int i = 0; values.size() < 7'400'000; ++i)
            values += std::string(i ? "," : "") + R"({"date":"2024-05-01","value":")" + (i % 2 ? b : a) + R"("})";
        return values + "]";
    };
    // Scripts the chart, runs a two-day query and returns its wall time, handing the rows back
    // through the out parameter.
    const auto timed = [&](const std::string& values, std::vector<DailyRevenue>& rows) {
        chart("revenue", values);
        const auto start = std::chrono::steady_clock::now();
        rows = client.dailyRevenue("com.ios", "2024-05-01", "2024-05-02");
        return std::chrono::steady_clock::now() - start;
    };

    std::vector<DailyRevenue> ordinary;
    std::vector<DailyRevenue> absurd;
    const auto ordinaryTime = timed(chartOf("12.5", "0.01"), ordinary);
    // The ordinary chart alternates 12.5 and 0.01 over many thousands of points, so its sum easily
    // passes 1000, while the absurd chart must sum to exactly zero.
    const auto absurdTime = timed(chartOf("9e9999", "1e-9999"), absurd);

    ASSERT_EQ(ordinary.size(), 1u);
    EXPECT_GT(ordinary[0].revenue, dec("1000"));
    EXPECT_EQ(absurd, (std::vector<DailyRevenue>{{"2024-05-01", dec("0"), 0}}));
    // Measured: about the same; summed exactly, the absurd chart took some twenty times as long.
    EXPECT_LT(absurdTime, 10 * ordinaryTime);

    // As JSON numbers they make the reply unreadable, as any number out of range does.
    chart("revenue", R"([{"date":"2024-05-01","value":1e101}])");
    EXPECT_THROW(client.dailyRevenue("com.ios", "2024-05-01", "2024-05-01"), DecodingError);
}

// A chart the size of the transport's largest reply costs a small multiple of itself: its points
// are summed as they are read, never kept as a tree or a list.
TEST_F(DailyRevenueTest, AWideChartCostsASmallMultipleOfItsReply)
{
    // Adds array points of about 16 bytes each until the reply is 1 KiB under 32 MiB, leaving room
    // for the envelope.
    std::string values = "[";
    for (int i = 0; values.size() < (32u << 20) - 1024; ++i)
        values += (i ? "," : "") + std::string("[1714521600,0.5]");
    values += "]";
    chart("revenue", values);

    // Both a one-day and a two-day range are measured, so the heap bound must hold whether the
    // points are summed into one row or dropped.
    for (const char* end : {"2024-05-01", "2024-05-02"}) {
        SCOPED_TRACE(end);
        const test::HeapMeter meter;
        const auto rows = client.dailyRevenue("com.ios", "2024-05-01", end);
        EXPECT_LE(meter.peakBytes(), 4 * values.size());
        EXPECT_EQ(rows.size(), std::string_view(end) == "2024-05-01" ? 1u : 0u); // array points carry no day
    }
}

TEST_F(DailyRevenueTest, AProjectThatCannotBeResolvedFailsTheCall)
{
    // app_42 lacks the proj prefix, so resolution fails before any request is sent.
    RevenueCatClient unresolved{"sk_test", http, std::string("app_42"), Url("https://api.rc.test")};
    EXPECT_THROW(unresolved.dailyRevenue("com.ios", "2024-05-01", "2024-05-01"), RevenueCatError);
    EXPECT_EQ(http->requestCount(), 0u);
}

// --- overview -------------------------------------------------------------------------------------

TEST(RevenueCatOverviewTest, MetricsKeepTheirOrderAndExactValues)
{
    // One queued JSON reply answers the single overview request.
    auto http = std::make_shared<FakeHttpClient>();
    http->replyJSON(R"({"metrics":[{"id":"mrr","name":"MRR","value":1234.56},{"id":"actives","value":"17"},
                                   {"id":"mrr","name":"again","value":0}],"currency":"USD"})");
    RevenueCatClient client{"sk_test", http, std::string("proj1"), Url("https://api.rc.test")};

    const RevenueCatOverview overview = client.overviewMetrics();

    EXPECT_EQ(overview.currency, "USD");
    // Metrics come back in reply order with the duplicate mrr kept, a missing name falls back to
    // the id, and the string 17 is read as a decimal.
    EXPECT_EQ(overview.metrics, (std::vector<RevenueCatOverviewMetric>{{"mrr", "MRR", dec("1234.56")},
                                                                      {"actives", "actives", dec("17")},
                                                                      {"mrr", "again", dec("0")}}));
    // metric() returns the first metric with the given id, so the duplicate's name again is never
    // seen; an unknown id gives nullopt.
    EXPECT_EQ(overview.metric("mrr")->name, "MRR");
    EXPECT_EQ(overview.metric("churn"), std::nullopt);
    // An empty object decodes to an empty overview, but a metric without a value fails.
    EXPECT_EQ(OverviewEnvelope::decode("{}"), RevenueCatOverview{});
    EXPECT_THROW(OverviewEnvelope::decode(R"({"metrics":[{"id":"mrr"}]})"), DecodingError);
}

} // namespace
} // namespace ostrel
