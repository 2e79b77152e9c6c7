/*
 * Tests the Search Ads pass: which entry point runs a pass and which run date it records, why a
 * pass cut short records nothing, what the pass requests and stores, which failures become the
 * last error, the organisation prompt, and how concurrent requests share or displace a pass inside
 * the engine. A fixture joins fake services to a fake HTTP client, an in-memory database and a
 * test pass host whose clock starts at kNow. Hooks on the fake services move that clock, stop the
 * engine, change credentials or hold a request mid-pass. Parameterised tables pair each case with
 * its expected outcome.
 */
#include "OstrelKit/engine/SearchAdsPass.h"

#include "OstrelKit/engine/ServicePasses.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/KeywordPopularity.h"
#include "tests/OstrelKit/engine/EngineTestSupport.h"
#include "tests/OstrelKit/engine/PassTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using namespace passtest;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

// Just after midnight UTC: the window's last day is yesterday's date, not today's.
const TimePoint kNow = makeUTC(2024, 6, 1, 0, 30);
// Hooks move the fake clock here when the listing (or a refused token) is requested, so "the time
// the pass returned" differs from the cycle time kNow by two minutes.
const TimePoint kPassEnd = kNow + 2min;
// Failed replies carry this body; the expected last error is "HTTP <status>: " followed by it,
// e.g. "HTTP 401: " + kRefused.
const char* const kRefused = R"({"error":{"errors":[{"message":"refused"}]}})";

// Returns the database row id that insert fills in, not the store id; campaigns name the promoted
// app by store id, so campaign {1, 100} promotes the app added as 100.
std::int64_t addApp(const AppDatabase& database, std::int64_t appStoreID, bool isMine = true)
{
    TrackedApp app{.appStoreID = appStoreID, .name = "App " + std::to_string(appStoreID), .isMine = isMine};
    database.write([&](Database& db) { insert(db, app); });
    return *app.id;
}

// Every keyword is stored for the "us" storefront.
void addKeyword(const AppDatabase& database, std::int64_t appID, std::string text)
{
    Keyword keyword{.appID = appID, .text = std::move(text), .storefront = "us"};
    database.write([&](Database& db) { insert(db, keyword); });
}

// One stored metric row for campaign 1 under orgID; its presence for the connected organisation
// shrinks the report window from a month to three days and makes the hourly cycle honour its
// interval.
void addMetricDay(const AppDatabase& database, std::int64_t appID, std::int64_t orgID)
{
    KeywordMetricDay row{.appID = appID,
                         .campaignID = 1,
                         .keywordText = "old",
                         .storefront = "us",
                         .day = "2024-05-01",
                         .spend = "1",
                         .orgID = orgID};
    database.write([&](Database& db) { insert(db, row); });
}

// (appID, orgID) of every stored keyword-metric row, campaign rollups included, in row order.
std::vector<std::tuple<std::int64_t, std::int64_t>> metricOwners(const AppDatabase& database)
{
    // DISTINCT folds many days and campaigns into one pair, and rows come sorted by orgID and then
    // appID, not by insertion.
    return database.read([](Database& db) {
        return db.fetchAll<std::tuple<std::int64_t, std::int64_t>>(
            "SELECT DISTINCT appID, orgID FROM keywordMetricDay ORDER BY orgID, appID");
    });
}

// A reply that rethrows CancellationError to the pass, which is how a stopped transfer ends.
ServiceReply cancelled()
{
    return ServiceReply::thrown(std::make_exception_ptr(CancellationError()));
}

// Blocks a request until its caller is told to stop, then fails it as the transport does.
ServiceReply holdUntilStopped(const ServiceRequest& request)
{
    // Waits on the request's own stop token, which fires only when the engine stops or displaces
    // the pass that sent it.
    gatetest::waitForStop(request.stop);
    return cancelled();
}

// The engine's three ways into a Search Ads pass.
enum class Entry { asaNow, nowASA, dueASA };

// Members are declared in dependency order: m_host is built from m_db and m_http, so both must be
// initialised first; its clock starts at kNow.
class SearchAdsPassTest : public testing::Test {
protected:
    // The fake routes must be served before any pass sends its first request.
    void SetUp() override { m_services.serve(*m_http); }

    // Stores credentials for orgID in the host's secret store; all tests here default to kOrg.
    void connect(std::int64_t orgID = kOrg) { m_host.store().saveCredentials(credentialsOf(orgID)); }

    // nullopt until some pass writes the last-collection date.
    std::optional<TimePoint> lastRun() const
    {
        return m_host.preferences().dateValue(preference_key::lastASACollectionAt);
    }

    // Presence of a selected organisation is the tests' evidence that a pass started, since each
    // pass selects its organisation before any request.
    std::optional<std::int64_t> selectedOrg() const
    {
        return m_db.read([](Database& db) { return selectedASAOrgID(db); });
    }

    // A pass through `entry`, the due pass with the cycle's time kNow.
    void run(Entry entry)
    {
        switch (entry) {
        case Entry::asaNow:
            m_passes.collectASANow(m_host);
            break;
        case Entry::nowASA:
            m_passes.collectNowASA(m_host);
            break;
        case Entry::dueASA:
            // The due entry receives the cycle time explicitly, so a cycleTime record stays kNow
            // even after a hook has moved the clock to kPassEnd.
            m_passes.collectDueASA(m_host, kNow);
            break;
        }
    }

    AppDatabase m_db = AppDatabase::inMemory();
    std::shared_ptr<test::FakeHttpClient> m_http = std::make_shared<test::FakeHttpClient>();
    FakeServices m_services;
    TestPassHost m_host{m_db, m_http, endpointsAt("https://services.test"), kNow};
    ServicePasses m_passes;
};

// --- When each entry point runs a pass and which date it records --------------------------------

enum class Situation {
    noCredentials,
    orgPickNeeded,
    // The interval is 72000 s (20 h); exactly that long ago must not count as due, 1 ms more must.
    metricDaysRunExactlyAnIntervalAgo,
    metricDaysRunJustOverAnIntervalAgo,
    // Metric rows exist but belong to another organisation, so the interval is ignored even though
    // the last run was a minute ago.
    noMetricDaysRunAMinuteAgo,
    tokenRefused,
    engineStopsDuringThePass,
};
// nothingNew: the stored date is unchanged (still absent if none was set); timeThePassReturned:
// the host clock after the pass; cycleTime: kNow as given to collectDueASA.
enum class Recorded { nothingNew, timeThePassReturned, cycleTime };

// passRuns is checked through the selected organisation; recorded picks which date lastRun must
// equal.
struct DateCase {
    Entry entry;
    Situation situation;
    bool passRuns;
    Recorded recorded;
};

// gtest prints each parameter with this; both arrays are indexed by the enums' values, so their
// order must follow the declaration order.
std::ostream& operator<<(std::ostream& out, const DateCase& c)
{
    const char* entries[] = {"collectASANow", "collectNowASA", "collectDueASA"};
    const char* situations[] = {"noCredentials", "orgPickNeeded", "metricDaysExactlyAnInterval", "metricDaysJustOver",
                                "noMetricDays",  "tokenRefused",  "engineStopsDuringPass"};
    return out << entries[static_cast<int>(c.entry)] << "/" << situations[static_cast<int>(c.situation)];
}

class SearchAdsEntryDates : public SearchAdsPassTest, public testing::WithParamInterface<DateCase> {};

// One tracked app with one campaign promoting it; each situation then adjusts credentials, script
// or last-run date before one entry point runs.
TEST_P(SearchAdsEntryDates, RunAndRecordAsEachEntryPointDoes)
{
    const DateCase c = GetParam();
    const std::int64_t appID = addApp(m_db, 100);
    m_services.change([](ServiceScript& s) { s.campaigns = {{1, 100}}; });
    // Stays nullopt unless the situation writes a last-run date, so nothingNew can also mean
    // "still never run".
    std::optional<TimePoint> before;
    const auto lastRunAt = [&](TimePoint t) {
        before = t;
        m_host.prefs().setDate(preference_key::lastASACollectionAt, t);
    };

    // All situations except noCredentials connect to kOrg first.
    if (c.situation != Situation::noCredentials)
        connect();
    switch (c.situation) {
    case Situation::noCredentials:
        break;
    case Situation::orgPickNeeded:
        // Two reachable organisations and no stored pick leave a choice pending, which blocks
        // every entry.
        m_services.change([](ServiceScript& s) { s.orgs = {kOrg, 43}; });
        break;
    case Situation::metricDaysRunExactlyAnIntervalAgo:
        addMetricDay(m_db, appID, kOrg);
        lastRunAt(kNow - 72000s);
        break;
    case Situation::metricDaysRunJustOverAnIntervalAgo:
        addMetricDay(m_db, appID, kOrg);
        lastRunAt(kNow - 72000s - 1ms);
        break;
    case Situation::noMetricDaysRunAMinuteAgo:
        addMetricDay(m_db, appID, 99); // another organisation's rows do not count
        lastRunAt(kNow - 1min);
        break;
    case Situation::tokenRefused:
        // The token endpoint answers 401 with the kRefused body.
        m_services.change([](ServiceScript& s) { s.tokenStatus = 401; });
        break;
    case Situation::engineStopsDuringThePass:
        break;
    }
    // Returning nullopt lets the fake services answer normally.
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        // The pass takes a while: it returns at kPassEnd.
        if (request.kind() == "campaigns" || (request.kind() == "token" && c.situation == Situation::tokenRefused))
            m_host.fakeClock().set(kPassEnd);
        // The engine stops itself and the listing is cancelled, unlike the SearchAdsCutShort cases
        // where only the transfer ends.
        if (request.kind() == "campaigns" && c.situation == Situation::engineStopsDuringThePass) {
            m_host.shutDown();
            return cancelled();
        }
        return std::nullopt;
    });

    run(c.entry);

    // Every pass selects its organisation before any request.
    EXPECT_EQ(selectedOrg().has_value(), c.passRuns);
    switch (c.recorded) {
    case Recorded::nothingNew:
        EXPECT_EQ(lastRun(), before);
        break;
    case Recorded::timeThePassReturned:
        // Read after the run, so this is kPassEnd whenever a hook moved the clock.
        EXPECT_EQ(lastRun(), m_host.clock().now());
        break;
    case Recorded::cycleTime:
        EXPECT_EQ(lastRun(), kNow);
        break;
    }
    // Only the refused token leaves an error; every other situation must end with none.
    if (c.situation == Situation::tokenRefused)
        EXPECT_EQ(m_host.state().lastASAError, std::string("HTTP 401: ") + kRefused);
    else
        EXPECT_EQ(m_host.state().lastASAError, std::nullopt);
}

// Each row names an entry point, a situation, whether the pass starts and which date must be
// stored afterwards.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchAdsEntryDates,
    testing::Values(
        // Without credentials only the keyword table's refresh records a run.
        DateCase{Entry::asaNow, Situation::noCredentials, false, Recorded::timeThePassReturned},
        DateCase{Entry::nowASA, Situation::noCredentials, false, Recorded::nothingNew},
        DateCase{Entry::dueASA, Situation::noCredentials, false, Recorded::nothingNew},
        // A pending organisation choice stops every entry point.
        DateCase{Entry::asaNow, Situation::orgPickNeeded, false, Recorded::nothingNew},
        DateCase{Entry::nowASA, Situation::orgPickNeeded, false, Recorded::nothingNew},
        DateCase{Entry::dueASA, Situation::orgPickNeeded, false, Recorded::nothingNew},
        // Only the hourly cycle looks at the interval, and only once the organisation has metric days.
        DateCase{Entry::dueASA, Situation::metricDaysRunExactlyAnIntervalAgo, false, Recorded::nothingNew},
        DateCase{Entry::dueASA, Situation::metricDaysRunJustOverAnIntervalAgo, true, Recorded::cycleTime},
        DateCase{Entry::dueASA, Situation::noMetricDaysRunAMinuteAgo, true, Recorded::cycleTime},
        DateCase{Entry::asaNow, Situation::metricDaysRunExactlyAnIntervalAgo, true, Recorded::timeThePassReturned},
        DateCase{Entry::nowASA, Situation::metricDaysRunExactlyAnIntervalAgo, true, Recorded::timeThePassReturned},
        // A failed pass is a run like any other.
        DateCase{Entry::asaNow, Situation::tokenRefused, true, Recorded::timeThePassReturned},
        DateCase{Entry::nowASA, Situation::tokenRefused, true, Recorded::timeThePassReturned},
        DateCase{Entry::dueASA, Situation::tokenRefused, true, Recorded::cycleTime},
        // A pass the engine's shutdown cut short is not.
        DateCase{Entry::asaNow, Situation::engineStopsDuringThePass, true, Recorded::nothingNew},
        DateCase{Entry::nowASA, Situation::engineStopsDuringThePass, true, Recorded::nothingNew},
        DateCase{Entry::dueASA, Situation::engineStopsDuringThePass, true, Recorded::nothingNew}));

// --- Cut short from outside while the engine runs on: a transfer stopped or a keyring read
// abandoned, as the program's quit does them ------------------------------------------------------

enum class Cut {
    // Each cut ends a transfer or the keyring read while the engine's own stop token stays unset.
    listingStopped,
    keywordReportStopped,
    popularityStopped,
    keyringAbandonedDuringThePass,
    keyringAbandonedBeforeThePass
};

struct CutCase {
    Entry entry;
    Cut cut;
};

std::ostream& operator<<(std::ostream& out, const CutCase& c)
{
    const char* entries[] = {"collectASANow", "collectNowASA", "collectDueASA"};
    const char* cuts[] = {"listingStopped", "keywordReportStopped", "popularityStopped",
                          "keyringAbandonedDuringThePass", "keyringAbandonedBeforeThePass"};
    return out << entries[static_cast<int>(c.entry)] << "/" << cuts[static_cast<int>(c.cut)];
}

class SearchAdsCutShort : public SearchAdsPassTest, public testing::WithParamInterface<CutCase> {};

// Connected, with one keyword and one campaign, so every cut point is reachable by each entry.
TEST_P(SearchAdsCutShort, RecordsNothingAndShowsNoError)
{
    const CutCase c = GetParam();
    connect();
    addKeyword(m_db, addApp(m_db, 100), "habit tracker");
    m_services.change([](ServiceScript& s) { s.campaigns = {{1, 100}}; });
    // Run a minute ago: the hourly entry still runs, since the organisation has no metric day.
    const TimePoint before = kNow - 1min;
    m_host.prefs().setDate(preference_key::lastASACollectionAt, before);
    // Abandoned before any request, so the cut counts as happened already.
    if (c.cut == Cut::keyringAbandonedBeforeThePass)
        m_host.abandonKeyring();
    // Set by the hook only when its cut point is reached; the assert below rejects a case whose
    // cut never happened, which would pass vacuously.
    std::atomic<bool> cut = c.cut == Cut::keyringAbandonedBeforeThePass;
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        // Every request moves the clock, so a wrongly recorded run would show kPassEnd instead of
        // before.
        m_host.fakeClock().set(kPassEnd);
        const std::string kind = request.kind();
        const bool stopped = (c.cut == Cut::listingStopped && kind == "campaigns")
            || (c.cut == Cut::keywordReportStopped && kind == "keywordReport")
            || (c.cut == Cut::popularityStopped && kind == "popularity");
        if (stopped) {
            cut = true;
            return cancelled();
        }
        // The listing itself is still answered normally; the abandoned keyring is noticed at a
        // later credential read.
        if (c.cut == Cut::keyringAbandonedDuringThePass && kind == "campaigns") {
            cut = true;
            m_host.abandonKeyring();
        }
        return std::nullopt;
    });

    run(c.entry);

    ASSERT_TRUE(cut);
    // The engine itself was never stopped, yet nothing is recorded and no error shown.
    EXPECT_FALSE(m_host.stopToken().stop_requested());
    EXPECT_EQ(lastRun(), before);
    EXPECT_EQ(m_host.state().lastASAError, std::nullopt);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, SearchAdsCutShort,
    testing::Values(
        CutCase{Entry::asaNow, Cut::listingStopped},
        CutCase{Entry::nowASA, Cut::listingStopped},
        CutCase{Entry::dueASA, Cut::listingStopped},
        CutCase{Entry::asaNow, Cut::keywordReportStopped},
        CutCase{Entry::nowASA, Cut::keywordReportStopped},
        CutCase{Entry::dueASA, Cut::keywordReportStopped},
        CutCase{Entry::asaNow, Cut::popularityStopped},
        CutCase{Entry::nowASA, Cut::popularityStopped},
        CutCase{Entry::dueASA, Cut::popularityStopped},
        CutCase{Entry::asaNow, Cut::keyringAbandonedDuringThePass},
        CutCase{Entry::nowASA, Cut::keyringAbandonedDuringThePass},
        CutCase{Entry::dueASA, Cut::keyringAbandonedDuringThePass},
        // An abandoned read is no answer, not "no credentials", which this entry records.
        CutCase{Entry::asaNow, Cut::keyringAbandonedBeforeThePass}));
// clang-format on

// --- The pass ---------------------------------------------------------------------------------------

TEST_F(SearchAdsPassTest, CollectsEveryPromotedAppOverAMonthFirstAndThreeDaysOnceMetricsExist)
{
    // kNow is 2024-06-01 00:30 UTC, so the first window ends on 2024-05-31 and starts on
    // 2024-05-02, 30 days inclusive.
    connect();
    const std::int64_t own = addApp(m_db, 100);
    // A competitor (isMine false) promoted by a campaign is collected too.
    const std::int64_t competitor = addApp(m_db, 200, false);
    addApp(m_db, 300); // promoted by no campaign
    addKeyword(m_db, own, "habit tracker");
    m_services.change([](ServiceScript& s) {
        // Campaigns without a promoted app or without an id are passed over.
        s.campaigns = {{1, 100}, {2, 200}, {3, 100}, {4, std::nullopt}, {std::nullopt, 100}};
    });

    m_passes.collectASANow(m_host);

    // App after app in row order, each app's campaigns in listing order; competitors too.
    EXPECT_THAT(m_services.campaignsOf("keywordReport"), ElementsAre(1, 3, 2));
    // Search-term requests are checked for membership only; their order is not pinned.
    EXPECT_THAT(m_services.campaignsOf("searchTerms"), UnorderedElementsAre(1, 3, 2));
    // Two campaign reports, matching the two promoted apps rather than the three usable campaigns.
    EXPECT_EQ(m_services.count("campaignReport"), 2u);
    for (const char* kind : {"keywordReport", "searchTerms", "campaignReport"})
        for (const ServiceRequest& request : m_services.requestsOf(kind)) {
            SCOPED_TRACE(kind);
            const Json body = Json::parse(request.body);
            EXPECT_EQ(body["startTime"], "2024-05-02");
            EXPECT_EQ(body["endTime"], "2024-05-31");
        }
    // Rows for the own app and the competitor, both under kOrg; the unpromoted app gets none.
    EXPECT_THAT(metricOwners(m_db), ElementsAre(std::tuple(own, kOrg), std::tuple(competitor, kOrg)));
    EXPECT_EQ(selectedOrg(), kOrg);
    EXPECT_EQ(m_host.state().lastASAError, std::nullopt);

    // Popularity follows, 500 rows a page, stored for the organisation.
    ASSERT_EQ(m_services.count("popularity"), 1u);
    EXPECT_EQ(Json::parse(m_services.requestsOf("popularity")[0].body)["pagination"]["pageSize"], 500);
    const auto popularity = m_db.read([](Database& db) { return fetchAll<KeywordPopularity>(db); });
    ASSERT_EQ(popularity.size(), 1u);
    EXPECT_EQ(popularity[0].orgID, kOrg);
    // Four is the popularity value the fake services answer with.
    EXPECT_EQ(popularity[0].popularity, 4);

    // One token serves the whole pass; the organisation listing asked for its own.
    EXPECT_EQ(m_services.count("token"), 2u);

    // Now the organisation has metric days: three days, still ending yesterday.
    m_passes.collectASANow(m_host);
    const Json last = Json::parse(m_services.requestsOf("keywordReport").back().body);
    EXPECT_EQ(last["startTime"], "2024-05-29");
    EXPECT_EQ(last["endTime"], "2024-05-31");
}

// error is the expected last error after the pass, nullopt meaning the earlier one is cleared;
// keywordReports lists campaigns asked for, in order; popularity tells whether popularity was
// requested.
struct OutcomeCase {
    const char* name;
    std::function<void(ServiceScript&)> script;
    std::optional<std::string> error;
    std::vector<std::int64_t> keywordReports;
    bool popularity;
};

class SearchAdsPassOutcomes : public SearchAdsPassTest, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(SearchAdsPassOutcomes, OnlyTheListingAndItsTokenFailTheWholePass)
{
    connect();
    addKeyword(m_db, addApp(m_db, 100), "habit tracker");
    m_services.change(GetParam().script);
    // A stale error lets the nullopt cases prove that the pass clears it.
    m_host.updateState([](EngineState& state) { state.lastASAError = "An earlier failure."; });

    m_passes.collectASANow(m_host);

    EXPECT_EQ(m_host.state().lastASAError, GetParam().error);
    EXPECT_EQ(m_services.campaignsOf("keywordReport"), GetParam().keywordReports);
    EXPECT_EQ(m_services.count("popularity"), GetParam().popularity ? 1u : 0u);
}

// Token and listing failures end the pass before popularity; empty or unmatched listings leave an
// explanatory error but popularity still runs; a failing keyword or popularity request leaves no
// error.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchAdsPassOutcomes,
    testing::Values(
        OutcomeCase{"AllCollected", [](ServiceScript& s) { s.campaigns = {{1, 100}}; }, std::nullopt, {1}, true},
        OutcomeCase{"NoCampaigns", [](ServiceScript& s) { s.campaigns = {}; },
                    "Apple Ads returned no campaigns for this org.", {}, true},
        OutcomeCase{"NoCampaignPromotesATrackedApp", [](ServiceScript& s) { s.campaigns = {{1, 999}, {2, std::nullopt}}; },
                    "No Apple Ads campaign matches a tracked app.", {}, true},
        OutcomeCase{"TokenRefused",
                    [](ServiceScript& s) {
                        s.campaigns = {{1, 100}};
                        s.tokenStatus = 401;
                    },
                    std::string("HTTP 401: ") + kRefused, {}, false},
        OutcomeCase{"ListingFails",
                    [](ServiceScript& s) {
                        s.campaigns = {{1, 100}};
                        s.campaignsStatus = 500;
                    },
                    std::string("HTTP 500: ") + kRefused, {}, false},
        OutcomeCase{"OneKeywordReportFails",
                    [](ServiceScript& s) {
                        s.campaigns = {{1, 100}, {3, 100}};
                        // Campaign 1's report fails, yet campaign 3's is still requested and the
                        // pass ends without error.
                        s.failingKeywordReports = {1};
                    },
                    std::nullopt, {1, 3}, true},
        OutcomeCase{"PopularityFails",
                    [](ServiceScript& s) {
                        s.campaigns = {{1, 100}};
                        s.popularityStatus = 500;
                    },
                    std::nullopt, {1}, true}),
    [](const testing::TestParamInfo<OutcomeCase>& row) { return std::string(row.param.name); });

// Two promoted apps; the hook switches the stored credentials to organisation 43 while campaign
// 1's keyword report is out.
TEST_F(SearchAdsPassTest, CredentialsSwitchedToAnotherOrganisationEndThePassQuietlyAtItsNextCheck)
{
    connect();
    addApp(m_db, 100);
    addApp(m_db, 200);
    m_services.change([](ServiceScript& s) { s.campaigns = {{1, 100}, {2, 200}}; });
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.kind() == "keywordReport")
            m_host.store().saveCredentials(credentialsOf(43));
        return std::nullopt;
    });

    m_passes.collectASANow(m_host);

    // The report that was out is not stored under the old organisation; nothing follows it.
    EXPECT_THAT(m_services.campaignsOf("keywordReport"), ElementsAre(1));
    EXPECT_EQ(m_services.count("campaignReport"), 0u);
    EXPECT_EQ(m_services.count("popularity"), 0u);
    // Not even the in-flight report is kept: no metric row exists for either organisation.
    EXPECT_TRUE(metricOwners(m_db).empty());
    EXPECT_EQ(m_host.state().lastASAError, std::nullopt);
}

// The host is shut down before the pass, so it sends no listing, writes no run date and keeps the
// old error instead of clearing it.
TEST_F(SearchAdsPassTest, APassStoppedBeforeItStartsLeavesTheLastErrorAsItWas)
{
    connect();
    addApp(m_db, 100);
    m_services.change([](ServiceScript& s) { s.campaigns = {{1, 100}}; });
    m_host.updateState([](EngineState& state) { state.lastASAError = "An earlier failure."; });
    m_host.shutDown();

    m_passes.collectASANow(m_host);

    EXPECT_EQ(m_host.state().lastASAError, "An earlier failure.");
    EXPECT_EQ(m_services.count("campaigns"), 0u);
    EXPECT_EQ(lastRun(), std::nullopt);
}

// --- The organisation prompt -------------------------------------------------------------------------

struct PromptCase {
    const char* name;
    std::vector<std::int64_t> orgs;
    std::optional<std::int64_t> pick;
    int aclsStatus;
    bool prompt;
};

class SearchAdsOrgPrompt : public SearchAdsPassTest, public testing::WithParamInterface<PromptCase> {};

TEST_P(SearchAdsOrgPrompt, AsksWhenTheKeyReachesSeveralOrganisationsAndNoValidPickIsStored)
{
    const PromptCase& c = GetParam();
    connect();
    addApp(m_db, 100);
    if (c.pick)
        m_host.store().saveASAOrgPick(*c.pick);
    m_services.change([&](ServiceScript& s) {
        s.campaigns = {{1, 100}};
        s.orgs = c.orgs;
        s.aclsStatus = c.aclsStatus;
    });

    m_passes.collectASANow(m_host);

    EXPECT_EQ(m_host.state().needsASAOrgPick, c.prompt);
    // While the user must choose, no pass runs.
    EXPECT_EQ(m_services.count("campaigns"), c.prompt ? 0u : 1u);
}

// A failed organisation listing raises no prompt and the pass runs with the credentials'
// organisation; a stored pick no longer listed prompts again.
INSTANTIATE_TEST_SUITE_P(Table, SearchAdsOrgPrompt,
                         testing::Values(PromptCase{"OneOrganisation", {kOrg}, std::nullopt, 200, false},
                                         PromptCase{"SeveralNoPick", {kOrg, 43}, std::nullopt, 200, true},
                                         PromptCase{"SeveralPickedThisOne", {kOrg, 43}, kOrg, 200, false},
                                         PromptCase{"SeveralPickedAnother", {kOrg, 43}, 43, 200, true},
                                         PromptCase{"PickNoLongerListed", {43, 44}, kOrg, 200, true},
                                         PromptCase{"ListingFails", {kOrg, 43}, std::nullopt, 500, false}),
                         [](const testing::TestParamInfo<PromptCase>& row) { return std::string(row.param.name); });

TEST_F(SearchAdsPassTest, WithoutCredentialsThereIsNoPromptAndNoListing)
{
    m_host.updateState([](EngineState& state) { state.needsASAOrgPick = true; });
    // Without credentials a stale prompt flag is cleared without sending any request.
    SearchAdsPass().refreshASAOrgPrompt(m_host);
    EXPECT_FALSE(m_host.state().needsASAOrgPick);
    EXPECT_TRUE(m_services.requests().empty());
}

// The engine stops during the organisation listing: the flag set earlier is cleared, no listing of
// campaigns follows and no run date is written.
TEST_F(SearchAdsPassTest, AStopDuringTheOrganisationListingMeansNoPromptAndNoPass)
{
    connect();
    addApp(m_db, 100);
    m_services.change([](ServiceScript& s) {
        s.campaigns = {{1, 100}};
        s.orgs = {kOrg, 43};
    });
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.kind() != "acls")
            return std::nullopt;
        m_host.shutDown();
        return cancelled();
    });
    m_host.updateState([](EngineState& state) { state.needsASAOrgPick = true; });

    m_passes.collectASANow(m_host);

    EXPECT_FALSE(m_host.state().needsASAOrgPick);
    EXPECT_EQ(m_services.count("campaigns"), 0u);
    EXPECT_EQ(lastRun(), std::nullopt);
}

// --- Through the engine's gate -------------------------------------------------------------------------

// Every interval date written, in order.
class RecordingPreferences final : public InMemoryPreferences {
public:
    // Writes through to the base first so the date stays readable, then journals the key, so every
    // write shows in recordedRuns even when the value repeats.
    void setDate(std::string_view key, TimePoint value) override
    {
        InMemoryPreferences::setDate(key, value);
        dates.add(std::string(key));
    }

    gatetest::Journal dates;
};

// Runs the real CollectionEngine with ServicePasses, recording preferences and the fake services;
// engineWithPasses serves the fake routes on the base fixture's HTTP client before building the
// engine.
class SearchAdsGate : public enginetest::EngineTest {
protected:
    CollectionEngine& engineWithPasses()
    {
        m_services.serve(*m_http);
        return makeEngine([this](EngineDependencies& deps) {
            deps.preferences = m_recording;
            deps.endpoints = endpointsAt("https://services.test");
            deps.passes = std::make_shared<ServicePasses>();
        });
    }

    // Counts writes of the last-collection date, one per request that recorded a run.
    long recordedRuns() const { return m_recording->dates.occurrences("lastASACollectionAt"); }

    FakeServices m_services;
    std::shared_ptr<RecordingPreferences> m_recording = std::make_shared<RecordingPreferences>();
};

TEST_F(SearchAdsGate, ASecondRequestForTheSameOrganisationJoinsThePassInFlight)
{
    m_secrets->saveCredentials(credentialsOf(kOrg));
    addApp(100, "Sleep Lab", true);
    m_services.change([](ServiceScript& s) { s.campaigns = {{1, 100}}; });
    enginetest::Counter listings;
    enginetest::Gate release;
    // The first listing counts itself and stops at release until the test opens it, holding the
    // pass open while a second request arrives.
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.kind() == "campaigns") {
            listings.hit();
            release.pass();
        }
        return std::nullopt;
    });
    CollectionEngine& engine = engineWithPasses();

    auto first = std::async(std::launch::async, [&] { engine.collectASANow(); });
    ASSERT_TRUE(listings.waitFor(1));
    auto second = std::async(std::launch::async, [&] { engine.collectASANow(); });
    ASSERT_TRUE(m_asaWaits.waitFor(2)); // the first on its own pass, the second on the same one
    release.open();
    first.get();
    second.get();

    // One listing and one keyword report show the second call ran no pass of its own, yet both
    // calls recorded a run.
    EXPECT_EQ(m_services.count("campaigns"), 1u);
    EXPECT_EQ(m_services.count("keywordReport"), 1u);
    EXPECT_EQ(recordedRuns(), 2);
}

TEST_F(SearchAdsGate, AnotherOrganisationDisplacesThePassInFlightWhichStoresNothingMore)
{
    m_secrets->saveCredentials(credentialsOf(kOrg));
    const TrackedApp first = addApp(100, "Sleep Lab", true);
    const TrackedApp second = addApp(200, "Focus Lab", true);
    addKeyword(first, "sleep sounds");
    m_services.change([](ServiceScript& s) { s.campaigns = {{1, 100}, {2, 200}}; });
    enginetest::Counter held;
    // exchange lets only the first organisation's report for campaign 2 be held; organisation 43's
    // request for the same campaign passes.
    std::atomic<bool> holdOnce = true;
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        // The first organisation's pass is held on the second app's keyword report.
        if (request.kind() == "keywordReport" && request.campaignID() == 2 && holdOnce.exchange(false)) {
            held.hit();
            // Held until the engine stops the displaced pass, then cancelled like a stopped
            // transfer.
            return holdUntilStopped(request);
        }
        return std::nullopt;
    });
    CollectionEngine& engine = engineWithPasses();

    auto displaced = std::async(std::launch::async, [&] { engine.collectASANow(); });
    ASSERT_TRUE(held.waitFor(1));
    // The switch to organisation 43 and a synchronous collection displace the held pass, which
    // then returns.
    m_secrets->saveCredentials(credentialsOf(43));
    engine.collectASANow();
    displaced.get();

    // The first organisation keeps what it stored before the change (its first app) and got
    // nothing after; the new one collected both apps and is the selected organisation.
    EXPECT_THAT(metricOwners(m_db),
                ElementsAre(std::tuple(*first.id, kOrg), std::tuple(*first.id, 43), std::tuple(*second.id, 43)));
    EXPECT_EQ(m_db.read([](Database& db) { return selectedASAOrgID(db); }), 43);
    // Only the new organisation's pass reached popularity.
    EXPECT_EQ(m_services.count("popularity"), 1u);
    const auto popularity = m_db.read([](Database& db) { return fetchAll<KeywordPopularity>(db); });
    ASSERT_EQ(popularity.size(), 1u);
    EXPECT_EQ(popularity[0].orgID, 43);
    // Being displaced is no error, and both requests record their run.
    EXPECT_EQ(engine.state().lastASAError, std::nullopt);
    EXPECT_EQ(recordedRuns(), 2);
}

// The listing is cancelled while the engine keeps running, and a second request joins that pass
// before it ends.
TEST_F(SearchAdsGate, ARequestThatJoinedAPassCutShortRecordsNothingEither)
{
    m_secrets->saveCredentials(credentialsOf(kOrg));
    addApp(100, "Sleep Lab", true);
    m_services.change([](ServiceScript& s) { s.campaigns = {{1, 100}}; });
    enginetest::Counter listings;
    enginetest::Gate release;
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.kind() != "campaigns")
            return std::nullopt;
        listings.hit();
        release.pass();
        // The program quit meanwhile: its transfer was stopped, the engine not yet.
        return cancelled();
    });
    CollectionEngine& engine = engineWithPasses();

    auto first = std::async(std::launch::async, [&] { engine.collectASANow(); });
    ASSERT_TRUE(listings.waitFor(1));
    auto second = std::async(std::launch::async, [&] { engine.collectASANow(); });
    ASSERT_TRUE(m_asaWaits.waitFor(2)); // the second joined the first's pass
    release.open();
    first.get();
    second.get();

    EXPECT_EQ(m_services.count("campaigns"), 1u);
    // Neither the first request nor the one that joined it writes a run date.
    EXPECT_EQ(recordedRuns(), 0);
    EXPECT_EQ(engine.state().lastASAError, std::nullopt);
}

} // namespace
} // namespace ostrel
