/*
 * Tests the revenue pass of ServicePasses by running it against scripted fake services and an
 * in-memory database, then checking the pass's result, engine state, stored rows and the chart
 * requests sent. The fixture routes the fake HTTP client through FakeServices, saves the key, and
 * reads the requests back by parsing their query strings. Table-driven suites cover how a pass
 * ends: whether it counts as a run, which error it leaves, and whether it asks for a project pick.
 * Other tests cover bundle lookup, request windows and the project prompt. The final test covers
 * the entry point that records the run time.
 */
#include "OstrelKit/engine/RevenuePass.h"

#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/engine/ServicePasses.h"
#include "OstrelKit/secrets/RevenueCatError.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/RevenueDay.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/OstrelKit/engine/PassTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using namespace passtest;
using testing::ElementsAre;
using testing::IsEmpty;

// Thirty minutes into a UTC day, so "yesterday" in every expected window is the UTC day before
// kNow's.
const TimePoint kNow = makeUTC(2024, 6, 1, 0, 30);
// The failing replies carry this body, so an expected error is "HTTP 500: " followed by it
// verbatim.
const char* const kRefused = R"({"error":{"errors":[{"message":"refused"}]}})";

class RevenuePassTest : public testing::Test {
protected:
    // Requests go to FakeServices only after serve; the key saved here is the one collect() passes
    // in, so a pass starts connected.
    void SetUp() override
    {
        m_services.serve(*m_http);
        m_host.store().saveRevenueCatKey("sk_test");
    }

    // Insert fills the app's id, which tests then use to seed and read rows; the returned copy
    // carries it.
    TrackedApp addApp(std::int64_t appStoreID, bool isMine, std::optional<std::string> bundleID)
    {
        TrackedApp app{.appStoreID = appStoreID,
                       .name = "App " + std::to_string(appStoreID),
                       .isMine = isMine,
                       .bundleID = std::move(bundleID)};
        m_db.write([&](Database& db) { insert(db, app); });
        return app;
    }

    // The bundle of every revenue chart request, in order.
    std::vector<std::string> revenueRequests() const
    {
        std::vector<std::string> bundles;
        // Takes the first value of the first filter and drops its four-character prefix, so
        // "app-com.a" becomes "com.a".
        for (const ServiceRequest& request : m_services.requestsOf("revenueChart"))
            bundles.push_back(Json::parse(request.queryValue("filters"))[0]["values"][0].get<std::string>().substr(4));
        return bundles;
    }

    // (app filter, start day, end day) of every revenue chart request, in order.
    std::vector<std::tuple<std::string, std::string, std::string>> revenueWindows() const
    {
        std::vector<std::tuple<std::string, std::string, std::string>> windows;
        for (const ServiceRequest& request : m_services.requestsOf("revenueChart"))
            windows.emplace_back(Json::parse(request.queryValue("filters"))[0]["values"][0].get<std::string>(),
                                 request.queryValue("start_date"), request.queryValue("end_date"));
        return windows;
    }

    // (app id, day, revenue) of the stored rows.
    std::vector<std::tuple<std::int64_t, std::string, std::string>> storedRevenue() const
    {
        // Ordered by app and day, so at(0) is the earliest row of the lowest app id.
        return m_db.read([](Database& db) {
            return db.fetchAll<std::tuple<std::int64_t, std::string, std::string>>(
                "SELECT appID, day, revenue FROM revenueDay ORDER BY appID, day");
        });
    }

    // The bool tells the caller whether this pass counts as a run to record.
    bool collect() { return m_passes.collectRevenue(m_host, "sk_test"); }

    AppDatabase m_db = AppDatabase::inMemory();
    std::shared_ptr<test::FakeHttpClient> m_http = std::make_shared<test::FakeHttpClient>();
    FakeServices m_services;
    // Members initialise in declaration order, so m_db and m_http exist before the host that takes
    // them.
    TestPassHost m_host{m_db, m_http, endpointsAt("https://services.test"), kNow};
    ServicePasses m_passes;
};

// --- How a pass ends ----------------------------------------------------------------------------------

struct CatchCase {
    // Used as the generated test name.
    const char* name;
    // Applied after the default revenue script, so a row can override projects, statuses or
    // failing bundles.
    std::function<void(ServiceScript&)> script;
    // Written under the "revenuecatProject" key before the pass, as if a project had been chosen
    // earlier.
    std::optional<std::string> storedProject;
    // Expected return of collect(); false only in the rows that leave a project pick open.
    bool result;
    // Expected lastRevenueError after the pass; nullopt means the seeded earlier error was
    // cleared.
    std::optional<std::string> error;
    bool prompt;
    // Bundles sent to the revenue chart, in order.
    std::vector<std::string> revenueRequests;
};

class RevenueCatchRule : public RevenuePassTest, public testing::WithParamInterface<CatchCase> {};

// Three own apps and one competitor; no row ever expects a request for com.d.
TEST_P(RevenueCatchRule, EndsThePassAndTellsTheCallerWhetherToRecordIt)
{
    const CatchCase& c = GetParam();
    addApp(100, true, "com.a");
    addApp(200, true, "com.b");
    addApp(300, true, "com.c");
    addApp(400, false, "com.d");
    m_services.change([&](ServiceScript& s) {
        s.revenueByBundle = {{"com.a", "12.50"}, {"com.b", "3"}, {"com.c", "1"}, {"com.d", "9"}};
        c.script(s);
    });
    if (c.storedProject)
        m_host.store().set(*c.storedProject, "revenuecatProject");
    // Seeds a stale error so rows expecting no error prove the pass clears it, not merely leaves
    // it unset.
    m_host.updateState([](EngineState& state) { state.lastRevenueError = "An earlier failure."; });

    EXPECT_EQ(collect(), c.result);

    EXPECT_EQ(m_host.state().lastRevenueError, c.error);
    EXPECT_EQ(m_host.state().needsRevenueCatProjectPick, c.prompt);
    EXPECT_EQ(revenueRequests(), c.revenueRequests);
    // "12.50" comes back as "12.5", so the stored value is normalised rather than copied from the
    // reply.
    if (!c.revenueRequests.empty()) {
        // The first app's month is stored whatever happened after it.
        EXPECT_EQ(std::get<2>(storedRevenue().at(0)), "12.5");
    }
}

// With several projects and none chosen, or a stored id not listed, the pass returns false and
// prompts. With no projects or a failed listing it returns true with an error. A failing app stops
// the rest but keeps the result true.
INSTANTIATE_TEST_SUITE_P(
    Table, RevenueCatchRule,
    testing::Values(
        CatchCase{"OneProjectCollectsEveryOwnApp", [](ServiceScript&) {}, std::nullopt, true, std::nullopt, false,
                  {"com.a", "com.b", "com.c"}},
        CatchCase{"SeveralProjectsNoneChosen", [](ServiceScript& s) { s.projects = {"proj1", "proj2"}; },
                  std::nullopt, false, std::nullopt, true, {}},
        CatchCase{"StoredIdInvalid", [](ServiceScript& s) { s.projects = {"proj1", "proj2"}; }, "rc-project-1", false,
                  RevenueCatError::invalidProjectID("rc-project-1").what(), true, {}},
        CatchCase{"NoProjects", [](ServiceScript& s) { s.projects = {}; }, std::nullopt, true,
                  "This RevenueCat key has no projects.", false, {}},
        CatchCase{"ListingFails", [](ServiceScript& s) { s.projectsStatus = 500; }, std::nullopt, true,
                  std::string("HTTP 500: ") + kRefused, false, {}},
        CatchCase{"SecondAppFailsAndTheThirdWaits", [](ServiceScript& s) { s.failingRevenue = {"com.b"}; },
                  "proj9", true, std::string("HTTP 500: ") + kRefused, false, {"com.a", "com.b"}}),
    [](const testing::TestParamInfo<CatchCase>& row) { return std::string(row.param.name); });

// A single listed project is saved, so the second pass asks only for revenue: one listing request,
// two chart requests.
TEST_F(RevenuePassTest, TheOnlyProjectIsStoredSoLaterPassesSkipTheListing)
{
    addApp(100, true, "com.a");
    m_services.change([](ServiceScript& s) { s.revenueByBundle = {{"com.a", "1"}}; });

    EXPECT_TRUE(collect());
    EXPECT_EQ(m_host.store().loadRevenueCatProjectID(), "proj1");
    EXPECT_TRUE(collect());

    EXPECT_EQ(m_services.count("projects"), 1u);
    EXPECT_THAT(revenueRequests(), ElementsAre("com.a", "com.a"));
}

// A single listed id that does not pass as a project id gives the invalid-project error, is not
// saved, and no revenue is asked for.
TEST_F(RevenuePassTest, AResolvedIdThatIsNotAProjectIdIsRefusedAndNotStored)
{
    addApp(100, true, "com.a");
    m_services.change([](ServiceScript& s) { s.projects = {"app1"}; });

    EXPECT_FALSE(collect());

    EXPECT_EQ(m_host.state().lastRevenueError, RevenueCatError::invalidProjectID("app1").what());
    EXPECT_EQ(m_host.store().loadRevenueCatProjectID(), std::nullopt);
    EXPECT_THAT(revenueRequests(), IsEmpty());
}

// The hook shuts the host down and cancels the first chart request, so the pass neither records an
// error nor counts as a run.
TEST_F(RevenuePassTest, AStopOfTheEngineIsNeitherAnErrorNorARun)
{
    addApp(100, true, "com.a");
    m_services.change([](ServiceScript& s) { s.revenueByBundle = {{"com.a", "1"}}; });
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.kind() != "revenueChart")
            return std::nullopt;
        m_host.shutDown();
        return ServiceReply::thrown(std::make_exception_ptr(CancellationError()));
    });

    EXPECT_FALSE(collect());
    EXPECT_EQ(m_host.state().lastRevenueError, std::nullopt);
    EXPECT_EQ(m_services.count("revenueChart"), 1u);
}

// Only a competitor exists, so nothing is requested and the pass returns false.
TEST_F(RevenuePassTest, APassWithoutAnOwnAppIsNotARun)
{
    addApp(400, false, "com.d");
    m_services.change([](ServiceScript& s) { s.revenueByBundle = {{"com.d", "9"}}; });

    EXPECT_FALSE(collect());
    EXPECT_EQ(m_host.state().lastRevenueError, std::nullopt);
    EXPECT_THAT(revenueRequests(), IsEmpty());

    // The engine's entry point records nothing either, so the first own app is collected at once.
    m_passes.collectRevenueNow(m_host);
    // collectRevenueNow records lastRevenueCollectionAt only for a pass that returned true.
    EXPECT_EQ(m_host.preferences().dateValue(preference_key::lastRevenueCollectionAt), std::nullopt);
}

// --- Apps, bundle ids and windows -------------------------------------------------------------------

TEST_F(RevenuePassTest, OwnAppsGetTheirBundleIdFromTheUSStoreAndAMonthUntilTheyHaveRevenue)
{
    // No bundle id yet: the pass must look it up before it can ask for revenue.
    const TrackedApp found = addApp(100, true, std::nullopt);
    const TrackedApp notFound = addApp(200, true, std::nullopt);
    const TrackedApp collected = addApp(300, true, "com.c");
    // A competitor with a known bundle in the script, used to show it is never looked up.
    addApp(400, false, std::nullopt);
    m_db.write([&](Database& db) {
        RevenueDay day{.appID = *collected.id, .day = "2024-05-20", .revenue = "1", .payingUsers = 1};
        insert(db, day);
    });
    m_services.change([](ServiceScript& s) {
        s.bundleByAppStoreID = {{100, "com.a"}, {400, "com.d"}};
        // App 200's lookup fails; its bundleID stays null and it is skipped without an error.
        s.failingLookups = {200};
        s.revenueByBundle = {{"com.a", "2"}, {"com.c", "4"}};
    });
    // The hook writes iconURL while the pass holds the row; the checks below show the bundle write
    // keeps it.
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        // The icon backfill writes the row while the pass holds it.
        if (request.kind() == "lookup" && request.queryValue("id") == "100")
            m_db.write([&](Database& db) {
                db.execute("UPDATE trackedApp SET iconURL = 'https://icons.test/a.png' WHERE id = ?", *found.id);
            });
        return std::nullopt;
    });

    EXPECT_TRUE(collect());

    // Competitors are never looked up nor sent to RevenueCat.
    std::vector<std::tuple<std::string, std::string>> lookups;
    for (const ServiceRequest& request : m_services.requestsOf("lookup"))
        lookups.emplace_back(request.queryValue("id"), request.queryValue("country"));
    // Both lookups use the "us" storefront, and App Store id 400 never appears.
    EXPECT_THAT(lookups, ElementsAre(std::tuple("100", "us"), std::tuple("200", "us")));
    const auto stored = m_db.read([&](Database& db) { return *fetchOne<TrackedApp>(db, *found.id); });
    EXPECT_EQ(stored.bundleID, "com.a");
    EXPECT_EQ(stored.iconURL, "https://icons.test/a.png");
    // A failed lookup leaves the stored bundle id null rather than writing an empty value.
    EXPECT_EQ(m_db.read([&](Database& db) { return fetchOne<TrackedApp>(db, *notFound.id)->bundleID; }), std::nullopt);

    // The new app gets 30 days ending yesterday, the app with revenue the days after its newest
    // one; the app without a bundle id costs no request and stops nothing.
    EXPECT_THAT(revenueWindows(),
                ElementsAre(std::tuple("app-com.a", "2024-05-02", "2024-05-31"),
                            std::tuple("app-com.c", "2024-05-21", "2024-05-31")));
    EXPECT_EQ(m_host.state().lastRevenueError, std::nullopt);
}

// Days that passed while the program was not running are fetched on the next pass, in one chart
// request, never further back than a month; the days stored before stay as they were.
TEST_F(RevenuePassTest, DaysMissedWhileNotRunningAreFetchedInOneRequest)
{
    // One app has a row from days ago, the other a row older than a month.
    const TrackedApp week = addApp(100, true, "com.week");
    const TrackedApp months = addApp(200, true, "com.months");
    m_db.write([&](Database& db) {
        for (const auto& [app, day] : {std::pair(week, "2024-05-27"), std::pair(months, "2024-04-02")}) {
            RevenueDay row{.appID = *app.id, .day = day, .revenue = "7", .payingUsers = 1};
            insert(db, row);
        }
    });
    m_services.change([](ServiceScript& s) { s.revenueByBundle = {{"com.week", "2"}, {"com.months", "3"}}; });
    // A chart answers a point for every day asked for.
    m_services.setHook([](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.kind() != "revenueChart")
            return std::nullopt;
        Json points = Json::array();
        // ISO day strings compare in calendar order; utcDaysAgo(-1, …) steps one day forward.
        for (std::string day = request.queryValue("start_date"); day <= request.queryValue("end_date");
             day = utcDaysAgo(-1, *parseISO8601(day + "T00:00:00Z")))
            points.push_back({{"date", day}, {"measure", 0}, {"value", "1.5"}});
        return ServiceReply{200, Json{{"values", points}}.dump()};
    });

    EXPECT_TRUE(collect());

    // The week app asks four days, from the day after its newest row through yesterday; the older
    // app is capped at the same thirty days a new app gets.
    EXPECT_THAT(revenueWindows(),
                ElementsAre(std::tuple("app-com.week", "2024-05-28", "2024-05-31"),
                            std::tuple("app-com.months", "2024-05-02", "2024-05-31")));
    std::map<std::int64_t, std::vector<std::string>> days;
    for (const auto& [appID, day, revenue] : storedRevenue())
        days[appID].push_back(day + " " + revenue);
    EXPECT_THAT(days[*week.id],
                ElementsAre("2024-05-27 7", "2024-05-28 1.5", "2024-05-29 1.5", "2024-05-30 1.5", "2024-05-31 1.5"));
    // One old row kept as it was plus thirty fetched days.
    ASSERT_EQ(days[*months.id].size(), 31u);
    EXPECT_EQ(days[*months.id].front(), "2024-04-02 7");
    EXPECT_EQ(days[*months.id][1], "2024-05-02 1.5");
    EXPECT_EQ(days[*months.id].back(), "2024-05-31 1.5");
}

// --- The project prompt and the project-changed event -------------------------------------------------

struct ProjectPromptCase {
    const char* name;
    // nullopt deletes the key; "" saves an empty key. Both rows expect no request at all.
    std::optional<std::string> key;
    // Project ids the listing returns.
    std::vector<std::string> projects;
    // HTTP status of the listing; 500 makes it fail.
    int status;
    std::optional<std::string> storedProject;
    // Expected needsRevenueCatProjectPick after the refresh.
    bool prompt;
};

class RevenueProjectPrompt : public RevenuePassTest, public testing::WithParamInterface<ProjectPromptCase> {};

TEST_P(RevenueProjectPrompt, AppearsExactlyWhenTheKeySeesSeveralProjectsAndNoneIsChosen)
{
    const ProjectPromptCase& c = GetParam();
    // Deleted first so the NoKey row really has no key; other rows save theirs again.
    m_host.store().deleteRevenueCatKey();
    if (c.key)
        m_host.store().saveRevenueCatKey(*c.key);
    if (c.storedProject)
        m_host.store().set(*c.storedProject, "revenuecatProject");
    m_services.change([&](ServiceScript& s) {
        s.projects = c.projects;
        s.projectsStatus = c.status;
    });
    // Seeded true so rows expecting false show the refresh clears the prompt, not just leaves it
    // unset.
    m_host.updateState([](EngineState& state) { state.needsRevenueCatProjectPick = true; });

    m_passes.refreshRevenueCatProjectPrompt(m_host);

    EXPECT_EQ(m_host.state().needsRevenueCatProjectPick, c.prompt);
    // Without a usable key the refresh asks the services nothing.
    if (!c.key || c.key->empty()) {
        EXPECT_TRUE(m_services.requests().empty());
    }
}

// The prompt stays only when two projects are listed and no listed one is chosen; "p2" is not
// listed, so it prompts. A failed listing clears it.
INSTANTIATE_TEST_SUITE_P(
    Table, RevenueProjectPrompt,
    testing::Values(ProjectPromptCase{"NoKey", std::nullopt, {"proj1", "proj2"}, 200, std::nullopt, false},
                    ProjectPromptCase{"EmptyKey", "", {"proj1", "proj2"}, 200, std::nullopt, false},
                    ProjectPromptCase{"NoProjects", "sk_test", {}, 200, std::nullopt, false},
                    ProjectPromptCase{"OneProject", "sk_test", {"proj1"}, 200, std::nullopt, false},
                    ProjectPromptCase{"TwoProjects", "sk_test", {"proj1", "proj2"}, 200, std::nullopt, true},
                    ProjectPromptCase{"TwoProjectsOneChosen", "sk_test", {"proj1", "proj2"}, 200, "proj2", false},
                    ProjectPromptCase{"TwoProjectsInvalidChoice", "sk_test", {"proj1", "proj2"}, 200, "p2", true},
                    ProjectPromptCase{"ListingFails", "sk_test", {"proj1", "proj2"}, 500, std::nullopt, false}),
    [](const testing::TestParamInfo<ProjectPromptCase>& row) { return std::string(row.param.name); });

// collectRevenueNow runs a pass and stamps lastRevenueCollectionAt with the clock's time only when
// the pass returns true.
TEST_F(RevenuePassTest, TheProjectChangedEventRecordsOnlyAPassThatSaysSo)
{
    addApp(100, true, "com.a");
    m_services.change([](ServiceScript& s) {
        s.revenueByBundle = {{"com.a", "1"}};
        s.projects = {"proj1", "proj2"};
    });

    m_passes.collectRevenueNow(m_host);
    // Two projects and none chosen: the pass returns false, so no time is recorded.
    EXPECT_TRUE(m_host.state().needsRevenueCatProjectPick);
    EXPECT_EQ(m_host.preferences().dateValue(preference_key::lastRevenueCollectionAt), std::nullopt);

    // The user picks a project in the settings; the form posts the event.
    m_host.store().saveRevenueCatProjectID("proj2");
    // The clock moves so the recorded time can be told apart from kNow.
    m_host.fakeClock().set(kNow + 1h);
    m_passes.collectRevenueNow(m_host);
    EXPECT_FALSE(m_host.state().needsRevenueCatProjectPick);
    EXPECT_EQ(m_host.preferences().dateValue(preference_key::lastRevenueCollectionAt), kNow + 1h);
    EXPECT_THAT(revenueRequests(), ElementsAre("com.a"));

    // Disconnected: nothing runs, nothing is recorded anew.
    m_host.store().deleteRevenueCatKey();
    m_host.fakeClock().set(kNow + 2h);
    // Without a key no pass runs, and the time from the earlier run stays.
    m_passes.collectRevenueNow(m_host);
    EXPECT_EQ(m_host.preferences().dateValue(preference_key::lastRevenueCollectionAt), kNow + 1h);
}

} // namespace
} // namespace ostrel
