#include "OstrelKit/base/Error.h"
#include "OstrelKit/collect/MetricsCollector.h"
#include "tests/OstrelKit/collect/ASATestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <type_traits>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Replies from tables, one call log, and a hook that runs before every reply (to fail a call,
// change the stored credentials or request a stop).
class ScriptedReporting : public ASAReporting {
public:
    std::map<std::int64_t, std::vector<ReportRow>> keywordRows;
    std::map<std::int64_t, std::vector<TargetingKeyword>> targeting;
    std::vector<ReportRow> campaignRows;
    std::function<void(const std::string& call)> onCall;
    std::vector<std::string> calls;

    std::vector<ReportRow> keywordReport(std::int64_t campaignID, const std::string& startDate,
                                         const std::string& endDate, std::stop_token) override
    {
        record("keywords " + std::to_string(campaignID) + " " + startDate + " " + endDate);
        return keywordRows[campaignID];
    }
    std::vector<TargetingKeyword> targetingKeywords(std::int64_t campaignID, std::stop_token) override
    {
        record("targeting " + std::to_string(campaignID));
        return targeting[campaignID];
    }
    std::vector<Campaign> campaigns(std::stop_token) override
    {
        record("campaigns");
        return {};
    }
    std::vector<ReportRow> campaignReport(const std::string& startDate, const std::string& endDate,
                                          std::stop_token) override
    {
        record("campaign report " + startDate + " " + endDate);
        return campaignRows;
    }

private:
    void record(const std::string& call)
    {
        calls.push_back(call);
        if (onCall)
            onCall(call);
    }
};

Money usd(const char* amount)
{
    return Money{amount, "USD"};
}

ReportRow keywordRow(const char* keyword, std::int64_t taps, const char* spend = "1.00")
{
    return ReportRow{.metadata = ReportMetadata{.keyword = keyword, .matchType = "EXACT", .countryOrRegion = "US"},
                     .total = SpendRow{.taps = taps, .installs = 1, .localSpend = usd(spend)}};
}

ReportRow campaignRow(std::int64_t campaignID, std::int64_t taps)
{
    return ReportRow{.metadata = ReportMetadata{.campaignId = campaignID},
                     .total = SpendRow{.taps = taps, .installs = 2, .localSpend = usd("9.90")}};
}

const std::string kDay = "2024-05-01";

template<class Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// Failure messages name the case instead of dumping its bytes.
template<class Case>
    requires std::is_same_v<decltype(Case::name), const char*>
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class MetricsCollectorTest : public testing::Test {
protected:
    void SetUp() override { m_secrets->saveCredentials(credentialsOf(42)); }

    MetricsCollector collector(std::vector<std::int64_t> campaignIDs = {1}) const
    {
        return MetricsCollector({m_db, m_reports, std::move(campaignIDs), 42, m_secrets});
    }

    // A keyword row as stored for campaign 1 in "us" on kDay.
    KeywordMetricDay expected(std::string keywordText, std::int64_t taps, std::string spend = "1") const
    {
        return KeywordMetricDay{.appID = m_appID,
                                .campaignID = 1,
                                .keywordText = std::move(keywordText),
                                .storefront = "us",
                                .day = kDay,
                                .spend = std::move(spend),
                                .taps = taps,
                                .installs = 1,
                                .matchType = "EXACT",
                                .orgID = 42};
    }

    KeywordMetricDay rollup(std::int64_t campaignID, std::string day, std::int64_t taps) const
    {
        return KeywordMetricDay{.appID = m_appID,
                                .campaignID = campaignID,
                                .keywordText = "__campaign__",
                                .storefront = "*",
                                .day = std::move(day),
                                .spend = "9.9",
                                .taps = taps,
                                .installs = 2,
                                .orgID = 42};
    }

    AppDatabase m_db = AppDatabase::inMemory();
    std::int64_t m_appID = addApp(m_db, 100);
    std::shared_ptr<ScriptedReporting> m_reports = std::make_shared<ScriptedReporting>();
    std::shared_ptr<InMemorySecretStore> m_secrets = std::make_shared<InMemorySecretStore>();
    std::stop_source m_stop;
};

TEST_F(MetricsCollectorTest, OneDayRowsTakeTheReportTotals)
{
    m_reports->keywordRows[1] = {
        ReportRow{.metadata = ReportMetadata{.keyword = "Photo Editor", .matchType = "BROAD", .countryOrRegion = "DE"},
                  .total = SpendRow{.taps = 12, .localSpend = usd("3.50")},
                  // A one-day call ignores the daily steps.
                  .granularity = std::vector<SpendRow>{SpendRow{.taps = 5, .date = "2024-05-01"},
                                                       SpendRow{.taps = 7, .date = "2024-05-01"}}},
        ReportRow{.metadata = ReportMetadata{.keyword = "collage"},
                  .total = SpendRow{.taps = 1, .installs = 2, .localSpend = usd("0.10")}},
        ReportRow{.metadata = ReportMetadata{.keyword = "filters", .countryOrRegion = "gb"}},
        ReportRow{.metadata = ReportMetadata{.keyword = "crop", .countryOrRegion = "fr"},
                  .total = SpendRow{.taps = 3, .localSpend = usd("n/a")}},
        ReportRow{.metadata = ReportMetadata{.matchType = "EXACT", .countryOrRegion = "US"},
                  .total = SpendRow{.taps = 99}},
        ReportRow{.total = SpendRow{.taps = 99}},
    };

    const auto summary = collector().collect(m_appID, kDay, kDay, m_stop.get_token());

    EXPECT_EQ(summary, (CollectionSummary{1, 0}));
    EXPECT_EQ(m_reports->calls, (std::vector<std::string>{"keywords 1 2024-05-01 2024-05-01", "targeting 1"}));
    auto row = [&](const char* text, const char* storefront, const char* spend, std::int64_t taps,
                   std::int64_t installs, std::optional<std::string> matchType) {
        return KeywordMetricDay{.appID = m_appID, .campaignID = 1, .keywordText = text, .storefront = storefront,
                                .day = kDay, .spend = spend, .taps = taps, .installs = installs,
                                .matchType = std::move(matchType), .orgID = 42};
    };
    EXPECT_EQ(storedMetrics(m_db), (std::vector<KeywordMetricDay>{
                                       row("Photo Editor", "de", "3.5", 12, 0, "BROAD"),
                                       row("collage", "us", "0.1", 1, 2, std::nullopt),
                                       row("filters", "gb", "0", 0, 0, std::nullopt),
                                       row("crop", "fr", "0", 3, 0, std::nullopt),
                                   }));
}

TEST_F(MetricsCollectorTest, RangeRowsTakeEachDailyPoint)
{
    ReportRow daily = keywordRow("Photo Editor", 20);
    daily.granularity = std::vector<SpendRow>{
        SpendRow{.taps = 8, .installs = 1, .localSpend = usd("1.25"), .date = "2024-05-01T00:00:00.000"},
        SpendRow{.taps = 12, .installs = 1, .date = "2024-05-02"},
    };
    m_reports->keywordRows[1] = {daily, keywordRow("no steps", 4)};
    m_reports->targeting[1] = {
        TargetingKeyword{.text = "photo editor", .matchType = "EXACT", .bidAmount = usd("1.20"), .status = "ACTIVE"}};

    const auto summary = collector().collect(m_appID, "2024-05-01", "2024-05-02", m_stop.get_token());

    EXPECT_EQ(summary, (CollectionSummary{1, 0}));
    EXPECT_EQ(m_reports->calls.front(), "keywords 1 2024-05-01 2024-05-02");
    auto first = expected("Photo Editor", 8, "1.25");
    auto second = expected("Photo Editor", 12, "0");
    second.day = "2024-05-02";
    for (auto* row : {&first, &second}) {
        row->activeAd = true;
        row->suggestedBidMax = "1.20";
    }
    EXPECT_EQ(storedMetrics(m_db), (std::vector<KeywordMetricDay>{first, second}));
}

struct TargetingCase {
    const char* name;
    std::vector<TargetingKeyword> targeting;
    std::optional<std::string> recommendedBidMax;
    bool activeAd;
    std::optional<std::string> suggestedBidMax;
};

class MetricsTargetingTest : public MetricsCollectorTest, public testing::WithParamInterface<TargetingCase> {};

TEST_P(MetricsTargetingTest, TheFirstTargetingKeywordOfTheTextDecidesActiveAdAndBid)
{
    ReportRow row = keywordRow("Photo Editor", 3);
    if (const auto& bidMax = GetParam().recommendedBidMax)
        row.insights =
            Insights{.bidRecommendation = BidRecommendation{.bidMin = usd("0.10"), .bidMax = usd(bidMax->c_str())}};
    m_reports->keywordRows[1] = {row};
    m_reports->targeting[1] = GetParam().targeting;

    collector().collect(m_appID, kDay, m_stop.get_token());

    const auto stored = storedMetrics(m_db);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].activeAd, GetParam().activeAd);
    EXPECT_EQ(stored[0].suggestedBidMax, GetParam().suggestedBidMax);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MetricsTargetingTest,
    testing::Values(
        TargetingCase{"FirstOfEqualTextsWinsWhateverTheCase",
                      {{.text = "photo editor", .matchType = "EXACT", .bidAmount = usd("1.20"), .status = "active"},
                       {.text = "Photo Editor", .matchType = "EXACT", .bidAmount = usd("9.00"), .status = "PAUSED"}},
                      "2.50", true, "1.20"},
        TargetingCase{"EmptyMatchTypeIsNotActive",
                      {{.text = "Photo Editor", .matchType = "", .bidAmount = usd("1.00"), .status = "ACTIVE"}},
                      std::nullopt, false, "1.00"},
        TargetingCase{"AbsentMatchTypeOrStatusIsNotActive",
                      {{.text = "Photo Editor", .bidAmount = usd("1.00"), .status = "ACTIVE"}}, std::nullopt, false,
                      "1.00"},
        TargetingCase{"NoBidAmountLetsTheRecommendationThrough",
                      {{.text = "Photo Editor", .matchType = "EXACT", .status = "ACTIVE"}}, "2.50", true, "2.50"},
        TargetingCase{"NoMatchingKeywordTakesTheRecommendation",
                      {{.text = "photo editor pro", .matchType = "EXACT", .bidAmount = usd("1.00"),
                        .status = "ACTIVE"}},
                      "2.50", false, "2.50"},
        TargetingCase{"NothingToGoByGivesNoBid", {}, std::nullopt, false, std::nullopt},
        TargetingCase{"KeywordsWithoutTextAreSkipped",
                      {{.matchType = "EXACT", .bidAmount = usd("5.00"), .status = "ACTIVE"},
                       {.text = "PHOTO EDITOR", .matchType = "BROAD", .bidAmount = usd("1.10"), .status = "PAUSED"}},
                      std::nullopt, false, "1.10"}),
    caseName<TargetingCase>);

TEST_F(MetricsCollectorTest, KeywordTextsMatchAcrossUnicodeCaseAndComposition)
{
    m_reports->keywordRows[1] = {keywordRow("ÉCOLE", 3)};
    // "école" with a combining acute accent.
    m_reports->targeting[1] = {
        TargetingKeyword{.text = "e\u0301cole", .matchType = "EXACT", .bidAmount = usd("0.80"), .status = "active"}};

    collector().collect(m_appID, kDay, m_stop.get_token());

    const auto stored = storedMetrics(m_db);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].activeAd);
    EXPECT_EQ(stored[0].suggestedBidMax, "0.80");
}

struct FailureCase {
    const char* name;
    const char* failingCall; // a call of campaign 2 that throws; empty: its write fails
    std::vector<std::string> calls;
};

class MetricsFailureTest : public MetricsCollectorTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(MetricsFailureTest, AFailedStepCountsOneFailureAndTheNextCampaignsGoOn)
{
    for (std::int64_t campaign : {1, 2, 3})
        m_reports->keywordRows[campaign] = {keywordRow("first", campaign), keywordRow("second", campaign)};
    const std::string failing = GetParam().failingCall;
    m_reports->onCall = [&](const std::string& call) {
        if (call == failing)
            throw TransportError("The connection was lost.");
    };
    if (failing.empty()) {
        // The second row of campaign 2 breaks the write, so its first row must be rolled back.
        m_db.write([](Database& db) {
            db.executeScript("CREATE TRIGGER refuseSecond BEFORE INSERT ON keywordMetricDay "
                             "WHEN NEW.campaignID = 2 AND NEW.keywordText = 'second' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        });
    }

    const auto summary = collector({1, 2, 3}).collect(m_appID, kDay, m_stop.get_token());

    EXPECT_EQ(summary, (CollectionSummary{2, 1}));
    EXPECT_EQ(m_reports->calls, GetParam().calls);
    std::vector<std::int64_t> campaigns;
    for (const auto& row : storedMetrics(m_db))
        campaigns.push_back(row.campaignID);
    EXPECT_EQ(campaigns, (std::vector<std::int64_t>{1, 1, 3, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MetricsFailureTest,
    testing::Values(
        FailureCase{"KeywordReport", "keywords 2 2024-05-01 2024-05-01",
                    {"keywords 1 2024-05-01 2024-05-01", "targeting 1", "keywords 2 2024-05-01 2024-05-01",
                     "keywords 3 2024-05-01 2024-05-01", "targeting 3"}},
        FailureCase{"Targeting", "targeting 2",
                    {"keywords 1 2024-05-01 2024-05-01", "targeting 1", "keywords 2 2024-05-01 2024-05-01",
                     "targeting 2", "keywords 3 2024-05-01 2024-05-01", "targeting 3"}},
        FailureCase{"Write", "",
                    {"keywords 1 2024-05-01 2024-05-01", "targeting 1", "keywords 2 2024-05-01 2024-05-01",
                     "targeting 2", "keywords 3 2024-05-01 2024-05-01", "targeting 3"}}),
    caseName<FailureCase>);

TEST_F(MetricsCollectorTest, NoCampaignsMeansNoKeywordRequestButStillACampaignReport)
{
    m_reports->campaignRows = {campaignRow(1, 5)};
    const auto none = collector({});

    EXPECT_EQ(none.collect(m_appID, kDay, m_stop.get_token()), (CollectionSummary{0, 0}));
    EXPECT_EQ(none.collectCampaignDay(m_appID, kDay, m_stop.get_token()), (CollectionSummary{1, 0}));

    EXPECT_EQ(m_reports->calls, (std::vector<std::string>{"campaign report 2024-05-01 2024-05-01"}));
    EXPECT_TRUE(storedMetrics(m_db).empty());
}

struct GuardCase {
    const char* name;
    std::function<std::shared_ptr<SecretStore>()> store;
    bool written;
};

class MetricsGuardTest : public MetricsCollectorTest, public testing::WithParamInterface<GuardCase> {};

TEST_P(MetricsGuardTest, WritesOnlyWhileTheStoredCredentialsNameTheOrganisation)
{
    m_reports->keywordRows[1] = {keywordRow("photo", 3)};
    m_reports->campaignRows = {campaignRow(1, 5)};
    const MetricsCollector guarded({m_db, m_reports, {1}, 42, GetParam().store()});

    const auto keywords = guarded.collect(m_appID, kDay, m_stop.get_token());
    const auto rollups = guarded.collectCampaignDay(m_appID, kDay, m_stop.get_token());

    const CollectionSummary expectedSummary = GetParam().written ? CollectionSummary{1, 0} : CollectionSummary{0, 0};
    EXPECT_EQ(keywords, expectedSummary);
    EXPECT_EQ(rollups, expectedSummary);
    EXPECT_EQ(storedMetrics(m_db).size(), GetParam().written ? 2u : 0u);
    // The requests go out either way: the guard only decides the write.
    EXPECT_EQ(m_reports->calls.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, MetricsGuardTest,
    testing::Values(
        GuardCase{"NoStoreMeansUnguarded", [] { return std::shared_ptr<SecretStore>(); }, true},
        GuardCase{"SameOrganisation",
                  [] {
                      auto store = std::make_shared<InMemorySecretStore>();
                      store->saveCredentials(credentialsOf(42));
                      return store;
                  },
                  true},
        GuardCase{"AnotherOrganisation",
                  [] {
                      auto store = std::make_shared<InMemorySecretStore>();
                      store->saveCredentials(credentialsOf(43));
                      return store;
                  },
                  false},
        GuardCase{"NoCredentials", [] { return std::make_shared<InMemorySecretStore>(); }, false},
        GuardCase{"MalformedCredentials",
                  [] {
                      auto store = std::make_shared<InMemorySecretStore>();
                      store->set(R"({"orgID":"42"})", "credentials");
                      return store;
                  },
                  false},
        GuardCase{"UnreadableStore", [] { return std::make_shared<FailingSecretStore>(); }, false}),
    caseName<GuardCase>);

TEST_F(MetricsCollectorTest, TheGuardReadsTheCredentialsAgainForEveryWrite)
{
    m_reports->keywordRows[1] = {keywordRow("photo", 1)};
    m_reports->keywordRows[2] = {keywordRow("photo", 2)};
    m_reports->campaignRows = {campaignRow(1, 5)};
    // The user switches organisation while campaign 2 is being fetched.
    m_reports->onCall = [&](const std::string& call) {
        if (call == "targeting 2")
            m_secrets->saveCredentials(credentialsOf(43));
    };

    EXPECT_EQ(collector({1, 2}).collect(m_appID, kDay, m_stop.get_token()), (CollectionSummary{1, 0}));
    EXPECT_EQ(collector({1, 2}).collectCampaignDay(m_appID, kDay, m_stop.get_token()), (CollectionSummary{0, 0}));

    EXPECT_EQ(storedMetrics(m_db), (std::vector<KeywordMetricDay>{expected("photo", 1)}));
}

TEST_F(MetricsCollectorTest, CollectingAgainReplacesFiguresAndEqualKeysKeepTheLaterRow)
{
    ReportRow broad = keywordRow("photo", 9);
    broad.metadata->matchType = "BROAD";
    m_reports->keywordRows[1] = {keywordRow("photo", 5), broad};
    collector().collect(m_appID, kDay, m_stop.get_token());
    auto storedID = [&] {
        return m_db.read([](Database& db) { return db.fetchOne<std::int64_t>("SELECT id FROM keywordMetricDay"); });
    };
    const auto firstID = storedID();

    auto later = expected("photo", 9);
    later.matchType = "BROAD";
    EXPECT_EQ(storedMetrics(m_db), (std::vector<KeywordMetricDay>{later}));

    m_reports->keywordRows[1] = {keywordRow("photo", 7, "2.00")};
    collector().collect(m_appID, kDay, m_stop.get_token());

    EXPECT_EQ(storedMetrics(m_db), (std::vector<KeywordMetricDay>{expected("photo", 7, "2")}));
    EXPECT_EQ(storedID(), firstID);
}

TEST_F(MetricsCollectorTest, RollupsKeepOnlyTheCollectorsCampaigns)
{
    m_reports->campaignRows = {
        campaignRow(1, 5),
        campaignRow(99, 50),
        ReportRow{.metadata = ReportMetadata{.keyword = "no campaign"}, .total = SpendRow{.taps = 1}},
        ReportRow{.total = SpendRow{.taps = 1}},
        ReportRow{.metadata = ReportMetadata{.campaignId = 2}},
    };

    const auto summary = collector({1, 2}).collectCampaigns(m_appID, kDay, kDay, m_stop.get_token());

    EXPECT_EQ(summary, (CollectionSummary{1, 0}));
    EXPECT_EQ(m_reports->calls, (std::vector<std::string>{"campaign report 2024-05-01 2024-05-01"}));
    auto empty = rollup(2, kDay, 0);
    empty.spend = "0";
    empty.installs = 0;
    EXPECT_EQ(storedMetrics(m_db), (std::vector<KeywordMetricDay>{rollup(1, kDay, 5), empty}));
}

TEST_F(MetricsCollectorTest, RollupRangeGivesOneRowPerCampaignAndDailyPoint)
{
    ReportRow row = campaignRow(1, 11);
    row.granularity = std::vector<SpendRow>{
        SpendRow{.taps = 5, .installs = 2, .localSpend = usd("9.90"), .date = "2024-05-01"},
        SpendRow{.taps = 6, .installs = 2, .localSpend = usd("9.90"), .date = "2024-05-02"},
    };
    m_reports->campaignRows = {row};

    const auto summary = collector().collectCampaigns(m_appID, "2024-05-01", "2024-05-02", m_stop.get_token());

    EXPECT_EQ(summary, (CollectionSummary{1, 0}));
    EXPECT_EQ(m_reports->calls, (std::vector<std::string>{"campaign report 2024-05-01 2024-05-02"}));
    EXPECT_EQ(storedMetrics(m_db),
              (std::vector<KeywordMetricDay>{rollup(1, "2024-05-01", 5), rollup(1, "2024-05-02", 6)}));
}

TEST_F(MetricsCollectorTest, AFailedCampaignReportCountsOneFailure)
{
    m_reports->onCall = [](const std::string&) { throw TransportError("The connection was lost."); };

    EXPECT_EQ(collector().collectCampaignDay(m_appID, kDay, m_stop.get_token()), (CollectionSummary{0, 1}));
    EXPECT_TRUE(storedMetrics(m_db).empty());
}

// What the hook does at one call: request a stop, throw, or both (a request cut short by the stop).
struct CancellationCase {
    const char* name;
    const char* atCall;
    bool requestStop;
    bool fail;
    std::vector<std::string> calls;
    std::vector<std::int64_t> storedCampaigns;
};

class MetricsCancellationTest : public MetricsCollectorTest, public testing::WithParamInterface<CancellationCase> {};

TEST_P(MetricsCancellationTest, AStoppedPassThrowsTheCancellationAndCountsNothingMore)
{
    for (std::int64_t campaign : {1, 2, 3})
        m_reports->keywordRows[campaign] = {keywordRow("photo", campaign)};
    const std::string atCall = GetParam().atCall;
    m_reports->onCall = [&](const std::string& call) {
        if (call != atCall)
            return;
        if (GetParam().requestStop)
            m_stop.request_stop();
        if (GetParam().fail)
            throw TransportError("The request was aborted.");
    };
    if (atCall.empty())
        m_stop.request_stop();

    EXPECT_THROW(collector({1, 2, 3}).collect(m_appID, kDay, m_stop.get_token()), CancellationError);

    EXPECT_EQ(m_reports->calls, GetParam().calls);
    std::vector<std::int64_t> campaigns;
    for (const auto& row : storedMetrics(m_db))
        campaigns.push_back(row.campaignID);
    EXPECT_EQ(campaigns, GetParam().storedCampaigns);
}

INSTANTIATE_TEST_SUITE_P(
    Points, MetricsCancellationTest,
    testing::Values(
        CancellationCase{"BeforeTheFirstCampaign", "", true, false, {}, {}},
        CancellationCase{"DuringAReportThatThenFails",
                         "keywords 2 2024-05-01 2024-05-01",
                         true,
                         true,
                         {"keywords 1 2024-05-01 2024-05-01", "targeting 1", "keywords 2 2024-05-01 2024-05-01"},
                         {1}},
        CancellationCase{"DuringATargetingRequestThatThenFails",
                         "targeting 2",
                         true,
                         true,
                         {"keywords 1 2024-05-01 2024-05-01", "targeting 1", "keywords 2 2024-05-01 2024-05-01",
                          "targeting 2"},
                         {1}},
        // No campaign follows, so only the check after the failure can notice the stop.
        CancellationCase{"DuringTheLastCampaignsReportThatThenFails",
                         "keywords 3 2024-05-01 2024-05-01",
                         true,
                         true,
                         {"keywords 1 2024-05-01 2024-05-01", "targeting 1", "keywords 2 2024-05-01 2024-05-01",
                          "targeting 2", "keywords 3 2024-05-01 2024-05-01"},
                         {1, 2}},
        // A step that still succeeds is stored; the stop is noticed before the next campaign.
        CancellationCase{"DuringAStepThatSucceeds",
                         "targeting 1",
                         true,
                         false,
                         {"keywords 1 2024-05-01 2024-05-01", "targeting 1"},
                         {1}}),
    caseName<CancellationCase>);

TEST_F(MetricsCollectorTest, ACancellationFromTheClientIsNeverCountedAsAFailure)
{
    m_reports->keywordRows[1] = {keywordRow("photo", 1)};
    m_reports->onCall = [](const std::string& call) {
        if (call.starts_with("keywords 2") || call.starts_with("campaign report"))
            throw CancellationError();
    };

    EXPECT_THROW(collector({1, 2, 3}).collect(m_appID, kDay, m_stop.get_token()), CancellationError);
    EXPECT_THROW(collector({1, 2, 3}).collectCampaignDay(m_appID, kDay, m_stop.get_token()), CancellationError);
    EXPECT_EQ(storedMetrics(m_db).size(), 1u);
}

TEST_F(MetricsCollectorTest, RollupsStopBeforeTheReportAndAfterAFailedOne)
{
    m_reports->campaignRows = {campaignRow(1, 5)};
    m_stop.request_stop();
    EXPECT_THROW(collector().collectCampaignDay(m_appID, kDay, m_stop.get_token()), CancellationError);
    EXPECT_TRUE(m_reports->calls.empty());

    std::stop_source running;
    m_reports->onCall = [&](const std::string&) {
        running.request_stop();
        throw TransportError("The request was aborted.");
    };
    EXPECT_THROW(collector().collectCampaigns(m_appID, "2024-05-01", "2024-05-02", running.get_token()),
                 CancellationError);
    EXPECT_TRUE(storedMetrics(m_db).empty());
}

} // namespace
