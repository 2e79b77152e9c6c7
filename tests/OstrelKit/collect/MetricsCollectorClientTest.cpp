// The collector driving the real Search Ads client over a scripted transport: the exact requests
// of a pass, and a pass displaced by the collection gate while a request is running.
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Json.h"
#include "OstrelKit/collect/ASACollectionGate.h"
#include "OstrelKit/collect/MetricsCollector.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "OstrelKit/searchads/ASAClient.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "tests/OstrelKit/collect/ASATestSupport.h"
#include "tests/support/FakeHttpClient.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace ostrel;
using namespace ostrel::test;
using ostrel::json::Json;

namespace {

// Every request URL must equal this root plus a relative path, compared as text.
const char* const kRoot = "https://api.searchads.apple.com/api/v5/";

// Each request must carry exactly these headers: the token from the client's provider and org 42
// as context.
const Headers kHeaders{
    {"Authorization", "Bearer token-1"},
    {"X-AP-Context", "orgId=42"},
    {"Content-Type", "application/json"},
};

// The expected body of a one-day report. Keyword reports group by countryOrRegion, while the
// campaign report has no groupBy.
Json reportBody(const char* day, bool keywords)
{
    Json body = Json::parse(R"({"granularity": "DAILY", "returnRowTotals": true, "returnGrandTotals": false,
        "returnRecordsWithNoMetrics": true,
        "selector": {"orderBy": [{"field": "localSpend", "sortOrder": "DESCENDING"}],
                     "pagination": {"offset": 0, "limit": 1000}}})");
    body["startTime"] = day;
    body["endTime"] = day;
    if (keywords)
        body["groupBy"] = Json::array({"countryOrRegion"});
    return body;
}

class MetricsCollectorClientTest : public testing::Test {
protected:
    // Org 42's credentials are saved before every test; the gate test later saves org 43's.
    void SetUp() override { m_secrets->saveCredentials(credentialsOf(42)); }

    MetricsCollector collector(std::vector<std::int64_t> campaignIDs) const
    {
        // The token provider ignores its stop token and always returns the same token.
        auto client = std::make_shared<ASAClient>([](std::stop_token) { return std::string("token-1"); }, 42, m_http,
                                                  ServiceEndpoints{}.searchAds);
        // Collects the given campaigns under org 42, sharing the fixture's database, transport and
        // secret store.
        return MetricsCollector({m_db, client, std::move(campaignIDs), 42, m_secrets});
    }

    AppDatabase m_db = AppDatabase::inMemory();
    std::int64_t m_appID = addApp(m_db, 100);
    std::shared_ptr<FakeHttpClient> m_http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<InMemorySecretStore> m_secrets = std::make_shared<InMemorySecretStore>();
};

TEST_F(MetricsCollectorClientTest, AOneDayPassSendsTheseRequestsAndStoresTheirRows)
{
    // Replies are used in request order: campaign 7's keyword report, then its targeting keywords,
    // then campaign 8's empty report and empty targeting list, and last the campaign report.
    m_http->replyJSON(R"({"data": {"reportingDataResponse": {"row": [{
        "metadata": {"keyword": "Habit Tracker", "matchType": "EXACT", "campaignId": 7, "countryOrRegion": "US"},
        "total": {"taps": 48, "tapInstalls": 11, "localSpend": {"amount": "23.40", "currency": "USD"}},
        "insights": {"bidRecommendation": {"bidMax": {"amount": "1.60", "currency": "USD"}}}}]}}})");
    m_http->replyJSON(R"({"data": [{"id": 1, "adGroupId": 2, "text": "habit tracker", "matchType": "EXACT",
        "bidAmount": {"amount": "1.50", "currency": "USD"}, "status": "ACTIVE"}]})");
    m_http->replyJSON(R"({"data": null})");
    m_http->replyJSON(R"({"data": []})");
    // The row for campaign 9 lies outside the collected campaigns 7 and 8 and is not stored.
    m_http->replyJSON(R"({"data": {"reportingDataResponse": {"row": [
        {"metadata": {"campaignId": 7}, "total": {"taps": 50, "installs": 12,
                                                  "localSpend": {"amount": "25.00", "currency": "USD"}}},
        {"metadata": {"campaignId": 9}, "total": {"taps": 5}}]}}})");
    const auto pass = collector({7, 8});

    EXPECT_EQ(pass.collect(m_appID, "2024-05-01", "2024-05-01", {}), (CollectionSummary{2, 0}));
    EXPECT_EQ(pass.collectCampaigns(m_appID, "2024-05-01", "2024-05-01", {}), (CollectionSummary{1, 0}));

    const Json targetingBody = Json::parse(R"({"pagination": {"offset": 0, "limit": 1000}})");
    // Each campaign's keyword report comes before its targeting keywords, and both come before the
    // next campaign. The campaign report comes from the second call.
    const std::vector<std::pair<std::string, Json>> expected{
        {"reports/campaigns/7/keywords", reportBody("2024-05-01", true)},
        {"campaigns/7/adgroups/targetingkeywords/find", targetingBody},
        {"reports/campaigns/8/keywords", reportBody("2024-05-01", true)},
        {"campaigns/8/adgroups/targetingkeywords/find", targetingBody},
        {"reports/campaigns", reportBody("2024-05-01", false)},
    };
    const auto requests = m_http->requests();
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].url.text(), kRoot + expected[i].first);
        EXPECT_EQ(requests[i].headers, kHeaders);
        ASSERT_TRUE(requests[i].body);
        EXPECT_EQ(Json::parse(*requests[i].body), expected[i].second);
    }

    // The keyword row keeps the reported text's case and lowercases the country to us. Its spend
    // 23.40 is stored as 23.4, and its bid comes from the targeting keyword's 1.50, not the
    // insight's 1.60. The campaign row uses the __campaign__ text and the * storefront.
    EXPECT_EQ(storedMetrics(m_db), (std::vector<KeywordMetricDay>{
                                       {.appID = m_appID, .campaignID = 7, .keywordText = "Habit Tracker",
                                        .storefront = "us", .day = "2024-05-01", .spend = "23.4", .taps = 48,
                                        .installs = 11, .matchType = "EXACT", .activeAd = true,
                                        .suggestedBidMax = "1.50", .orgID = 42},
                                       {.appID = m_appID, .campaignID = 7, .keywordText = "__campaign__",
                                        .storefront = "*", .day = "2024-05-01", .spend = "25", .taps = 50,
                                        .installs = 12, .orgID = 42},
                                   }));
}

TEST_F(MetricsCollectorClientTest, APassDisplacedByTheGateDuringARequestEndsInCancellation)
{
    // Set by the handler so the test knows the first request is in flight.
    std::promise<void> requestRunning;
    // The first request hangs until its caller is told to stop, then fails as an aborted transfer.
    m_http->setHandler([&](const FakeHttpClient::Request& request) {
        requestRunning.set_value();
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait(lock, request.stop, [] { return false; });
        FakeHttpClient::Reply aborted;
        aborted.error = std::make_exception_ptr(TransportError("The request was aborted."));
        return aborted;
    });
    const auto pass = collector({7, 8});
    ASACollectionGate gate;
    std::promise<CollectionSummary> outcome;

    // The first pass runs under the gate for org 42 on its own thread and hands its result or
    // exception back to the test.
    std::jthread first([&] {
        gate.run(42, {}, [&](std::stop_token stop) {
            try {
                outcome.set_value(pass.collect(m_appID, "2024-05-01", stop));
            } catch (...) {
                outcome.set_exception(std::current_exception());
            }
        });
    });
    // Waiting here makes the org switch happen while the first request is still blocked.
    requestRunning.get_future().wait();
    m_secrets->saveCredentials(credentialsOf(43));
    // Running the gate for org 43 displaces the pass for 42, whose stop token then releases the
    // blocked request. The step passed in discards org 42's metrics as the org changes to 43.
    gate.run(
        43, [&] { m_db.write([](Database& db) { discardASAMetricsOnOrgChange(db, 42, 43); }); },
        [](std::stop_token) {});

    // The aborted transfer reaches the caller as CancellationError. No second request is made,
    // nothing is stored, and org 43 is selected.
    EXPECT_THROW(outcome.get_future().get(), CancellationError);
    EXPECT_EQ(m_http->requestCount(), 1u);
    EXPECT_TRUE(storedMetrics(m_db).empty());
    EXPECT_EQ(m_db.read([](Database& db) { return selectedASAOrgID(db); }), 43);
}

} // namespace
