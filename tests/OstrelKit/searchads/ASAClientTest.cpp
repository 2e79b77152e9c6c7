#include "OstrelKit/searchads/ASAClient.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Json.h"
#include "OstrelKit/net/ITunesError.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/JWTTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace ostrel;
using ostrel::json::Json;
using ostrel::test::FakeHttpClient;

namespace {

std::string sample(const std::string& name)
{
    return ostrel::test::readTestData("searchads/" + name);
}

const Headers kJSONHeaders{
    {"Authorization", "Bearer token-1"},
    {"X-AP-Context", "orgId=42"},
    {"Content-Type", "application/json"},
};

// Expected bodies are compared as parsed JSON: the service reads members by name, not position.
const char* const kSelector = R"({"orderBy":[{"field":"localSpend","sortOrder":"DESCENDING"}],
                                  "pagination":{"offset":0,"limit":1000}})";

Json withSelector(const char* body)
{
    Json value = Json::parse(body);
    value["selector"] = Json::parse(kSelector);
    return value;
}

class ASAClientTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    int tokenRequests = 0;
    std::function<std::string(std::stop_token)> tokens = [this](std::stop_token) {
        ++tokenRequests;
        return std::string("token-1");
    };
    ASAClient client{[this](std::stop_token stop) { return tokens(stop); }, 42, http, ServiceEndpoints{}.searchAds};

    FakeHttpClient::Request onlyRequest() const
    {
        const auto requests = http->requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? FakeHttpClient::Request{} : requests.front();
    }
};

TEST_F(ASAClientTest, KeywordReportPostsItsBodyAndDecodesTheRecordedReply)
{
    http->replyJSON(sample("keyword_report.json"));

    const auto rows = client.keywordReport(123, "2024-05-01", "2024-05-07");

    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.text(), "https://api.searchads.apple.com/api/v5/reports/campaigns/123/keywords");
    EXPECT_EQ(request.headers, kJSONHeaders);
    ASSERT_TRUE(request.body);
    EXPECT_EQ(Json::parse(*request.body), withSelector(R"({
        "startTime": "2024-05-01", "endTime": "2024-05-07", "granularity": "DAILY",
        "groupBy": ["countryOrRegion"], "returnRowTotals": true, "returnGrandTotals": false,
        "returnRecordsWithNoMetrics": true})"));
    EXPECT_EQ(tokenRequests, 1);

    const std::vector<ReportRow> expected{
        ReportRow{
            .metadata = ReportMetadata{.keywordId = 1100001, .keyword = "habit tracker", .matchType = "EXACT",
                                       .adGroupId = 220002, .campaignId = 123, .countryOrRegion = "US"},
            .total = SpendRow{.impressions = 1200, .taps = 48, .installs = 12,
                              .localSpend = Money{"23.40", "USD"}, .avgCPA = Money{"1.95", "USD"},
                              .avgCPT = Money{"0.4875", "USD"}, .conversionRate = 0.25, .ttr = 0.04},
            .insights = Insights{.bidRecommendation = BidRecommendation{.bidMin = Money{"0.80", "USD"},
                                                                        .bidMax = Money{"1.60", "USD"}}},
            .granularity = std::vector<SpendRow>{
                SpendRow{.impressions = 700, .taps = 30, .installs = 8, .localSpend = Money{"14.70", "USD"},
                         .conversionRate = 0.2667, .ttr = 0.0428, .date = "2024-05-01"},
                SpendRow{.impressions = 500, .taps = 18, .installs = 0, .localSpend = Money{"8.70", "USD"},
                         .conversionRate = 0.0, .ttr = 0.036, .date = "2024-05-02"},
            },
        },
        ReportRow{
            .metadata = ReportMetadata{.keywordId = 1100002, .keyword = "mood journal", .matchType = "BROAD",
                                       .adGroupId = 220002, .campaignId = 123, .countryOrRegion = "GB"},
            .total = SpendRow{.impressions = 0, .taps = 0, .installs = 0, .conversionRate = 0.0, .ttr = 0.0},
            .granularity = std::vector<SpendRow>{},
        },
        ReportRow{},
    };
    EXPECT_EQ(rows, expected);
    // Spend adds up exactly from the amount texts.
    EXPECT_EQ((*rows[0].granularity)[0].localSpend->decimal() + (*rows[0].granularity)[1].localSpend->decimal(),
              rows[0].total->localSpend->decimal());
}

TEST_F(ASAClientTest, SearchTermsReportDecodesTheRecordedReplyIntoDailyPoints)
{
    http->replyJSON(sample("search_terms_report.json"));

    const auto rows = client.searchTermsReport(123, "2024-05-01", "2024-05-02");

    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].metadata->searchTermText, "habit tracker app");
    EXPECT_EQ(rows[1].metadata->searchTermText, std::nullopt);
    const auto points = rows[0].dailyPoints();
    ASSERT_EQ(points.size(), 2u); // "2024-5-2" is too short to hold a day
    EXPECT_EQ(points[0].day, "2024-05-01");
    EXPECT_EQ(points[0].total.installs, 2);
    EXPECT_EQ(points[1].day, "2024-05-01");
    EXPECT_EQ(points[1].total.localSpend, (Money{"0.49", "USD"}));
    EXPECT_EQ(rows[1].dailyPoints().at(0).total.localSpend->decimal(), Decimal());
}

TEST_F(ASAClientTest, ReportBodiesFollowTheOperationAndTheDays)
{
    const struct {
        const char* name;
        std::function<void(ASAClient&)> call;
        const char* path;
        const char* body;
    } cases[] = {
        {"search terms, one day", [](ASAClient& c) { c.searchTermsReport(123, "2024-05-01", "2024-05-01"); },
         "/api/v5/reports/campaigns/123/searchterms",
         R"({"startTime":"2024-05-01","endTime":"2024-05-01","timeZone":"ORTZ","groupBy":["countryOrRegion"],
             "returnGrandTotals":false,"returnRecordsWithNoMetrics":false,"returnRowTotals":true})"},
        {"search terms, a range", [](ASAClient& c) { c.searchTermsReport(7, "2024-05-01", "2024-05-03"); },
         "/api/v5/reports/campaigns/7/searchterms",
         R"({"startTime":"2024-05-01","endTime":"2024-05-03","timeZone":"ORTZ","groupBy":["countryOrRegion"],
             "returnGrandTotals":false,"returnRecordsWithNoMetrics":false,"granularity":"DAILY"})"},
        {"campaigns", [](ASAClient& c) { c.campaignReport("2024-04-01", "2024-04-30"); }, "/api/v5/reports/campaigns",
         R"({"startTime":"2024-04-01","endTime":"2024-04-30","granularity":"DAILY","returnRowTotals":true,
             "returnGrandTotals":false,"returnRecordsWithNoMetrics":true})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http = std::make_shared<FakeHttpClient>();
        ASAClient fresh([](std::stop_token) { return std::string("token-1"); }, 42, http, ServiceEndpoints{}.searchAds);
        http->replyJSON("{}");
        c.call(fresh);
        const auto request = onlyRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.url.host(), "api.searchads.apple.com");
        EXPECT_EQ(request.url.path(), c.path);
        EXPECT_EQ(request.headers, kJSONHeaders);
        ASSERT_TRUE(request.body);
        EXPECT_EQ(Json::parse(*request.body), withSelector(c.body));
    }
}

TEST_F(ASAClientTest, TargetingKeywordsAskForTheFirstPage)
{
    http->replyJSON(sample("targeting_keywords.json"));

    const auto keywords = client.targetingKeywords(123);

    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.text(),
              "https://api.searchads.apple.com/api/v5/campaigns/123/adgroups/targetingkeywords/find");
    EXPECT_EQ(request.headers, kJSONHeaders);
    ASSERT_TRUE(request.body);
    EXPECT_EQ(Json::parse(*request.body), Json::parse(R"({"pagination":{"offset":0,"limit":1000}})"));
    EXPECT_EQ(keywords, (std::vector<TargetingKeyword>{
                            {.id = 1100001, .adGroupId = 220002, .text = "habit tracker", .matchType = "EXACT",
                             .bidAmount = Money{"1.50", "USD"}, .status = "ACTIVE"},
                            {.id = 1100002, .adGroupId = 220002, .text = "mood journal", .matchType = "BROAD",
                             .status = "PAUSED"},
                        }));
}

TEST_F(ASAClientTest, CampaignsAreAGetWithTwoHeadersAndNoBody)
{
    http->replyJSON(sample("campaigns.json"));

    const auto campaigns = client.campaigns();

    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url.text(), "https://api.searchads.apple.com/api/v5/campaigns");
    EXPECT_EQ(request.headers, (Headers{{"Authorization", "Bearer token-1"}, {"X-AP-Context", "orgId=42"}}));
    EXPECT_EQ(request.body, std::nullopt);
    EXPECT_EQ(campaigns, (std::vector<Campaign>{
                             {.id = 123, .name = "Habit app - US exact", .adamId = 1234567890, .status = "ENABLED"},
                             {.id = 124, .name = "Journal app - discovery", .adamId = 987654321, .status = "PAUSED"},
                             {.id = 125},
                         }));
}

TEST_F(ASAClientTest, RepliesWithoutTheirListGiveNoRecords)
{
    for (const char* body : {
             R"({})",
             R"({"data":null})",
             R"({"data":{}})",
             R"({"data":{"reportingDataResponse":null}})",
             R"({"data":{"reportingDataResponse":{}},"error":{"errors":[]}})",
             R"({"data":{"reportingDataResponse":{"row":null,"grandTotals":{}}}})",
             R"({"data":{"reportingDataResponse":{"row":[]}}})",
         }) {
        SCOPED_TRACE(body);
        http->replyJSON(body);
        EXPECT_TRUE(client.keywordReport(1, "2024-05-01", "2024-05-01").empty());
    }
    for (const char* body : {R"({})", R"({"data":null})", R"({"data":[]})"}) {
        SCOPED_TRACE(body);
        http->replyJSON(body);
        EXPECT_TRUE(client.campaigns().empty());
        http->replyJSON(body);
        EXPECT_TRUE(client.targetingKeywords(1).empty());
    }
}

TEST_F(ASAClientTest, AWrongKindAnywhereRejectsTheWholeReply)
{
    const std::string rows = "/data/reportingDataResponse/row";
    const struct {
        std::string pointer;
        Json value;
    } cases[] = {
        {rows + "/1/total/taps", "3"},
        {rows + "/0/total/impressions", 1.5},
        {rows + "/0/granularity/1/totalInstalls", "4"},
        {rows + "/0/granularity/0/localSpend/amount", 14.7},
        {rows + "/0/insights/bidRecommendation/bidMin/currency", nullptr},
        {rows + "/1/total/localSpend", Json::object()},
        {rows + "/0/metadata/keywordId", "1100001"},
        {rows + "/0/granularity", Json::object()},
        {rows + "/2", "row"},
        {rows, Json::object()},
        {"/data/reportingDataResponse", Json::array()},
        {"/data", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        Json reply = Json::parse(sample("keyword_report.json"));
        reply[Json::json_pointer(c.pointer)] = c.value;
        http->replyJSON(reply.dump());
        EXPECT_THROW(client.keywordReport(123, "2024-05-01", "2024-05-07"), DecodingError);
    }
    for (const char* body : {"[]", "null", "\"data\"", "not json", ""}) {
        SCOPED_TRACE(body);
        http->replyJSON(body);
        EXPECT_THROW(client.keywordReport(123, "2024-05-01", "2024-05-07"), DecodingError);
    }
    Json keywords = Json::parse(sample("targeting_keywords.json"));
    keywords["data"][1]["bidAmount"] = Json{{"amount", 1.5}, {"currency", "USD"}};
    http->replyJSON(keywords.dump());
    EXPECT_THROW(client.targetingKeywords(123), DecodingError);
    Json campaigns = Json::parse(sample("campaigns.json"));
    campaigns["data"][2]["adamId"] = "1234567890";
    http->replyJSON(campaigns.dump());
    EXPECT_THROW(client.campaigns(), DecodingError);
}

TEST_F(ASAClientTest, TokenFailureSendsNothing)
{
    tokens = [](std::stop_token) -> std::string { throw Error("The Search Ads token could not be obtained."); };
    const std::function<void()> calls[] = {
        [&] { client.keywordReport(1, "2024-05-01", "2024-05-01"); },
        [&] { client.targetingKeywords(1); },
        [&] { client.campaigns(); },
        [&] { client.searchTermsReport(1, "2024-05-01", "2024-05-01"); },
        [&] { client.campaignReport("2024-05-01", "2024-05-01"); },
    };
    for (const auto& call : calls)
        EXPECT_THROW(call(), Error);
    EXPECT_EQ(http->requestCount(), 0u);
}

TEST_F(ASAClientTest, StatusErrorsAndTheStopTokenPassThrough)
{
    http->reply(R"({"error":{"errors":[{"message":"UNAUTHORIZED"}]}})", 401);
    try {
        client.campaignReport("2024-05-01", "2024-05-01");
        ADD_FAILURE() << "no error";
    } catch (const ITunesError& error) {
        EXPECT_EQ(error.status(), 401);
    }

    std::stop_source source;
    source.request_stop();
    tokens = [](std::stop_token stop) -> std::string {
        if (stop.stop_requested())
            throw CancellationError();
        return "token-1";
    };
    EXPECT_THROW(client.campaigns(source.get_token()), CancellationError);
    EXPECT_EQ(http->requestCount(), 1u);
}

TEST(ASAReporting, ASourceWithOnlyTheFirstThreeReadsReportsNoSearchTermsOrCampaignTotals)
{
    struct ThreeReads final : ASAReporting {
        std::vector<ReportRow> keywordReport(std::int64_t, const std::string&, const std::string&,
                                             std::stop_token = {}) override
        {
            return {ReportRow{}};
        }
        std::vector<TargetingKeyword> targetingKeywords(std::int64_t, std::stop_token = {}) override { return {}; }
        std::vector<Campaign> campaigns(std::stop_token = {}) override { return {Campaign{.id = 1}}; }
    } source;
    ASAReporting& reporting = source;
    EXPECT_TRUE(reporting.searchTermsReport(1, "2024-05-01", "2024-05-02").empty());
    EXPECT_TRUE(reporting.campaignReport("2024-05-01", "2024-05-02").empty());
}

} // namespace
