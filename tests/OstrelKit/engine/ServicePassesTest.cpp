// The engine with its real passes over HTTP: a loopback server answers as the services do, with
// replies of their recorded shape.
#include "OstrelKit/engine/ServicePasses.h"

#include "OstrelKit/net/CurlHttpClient.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/KeywordPopularity.h"
#include "OstrelKit/store/Review.h"
#include "OstrelKit/store/ReviewFeed.h"
#include "OstrelKit/store/SearchTermDay.h"
#include "tests/OstrelKit/engine/EngineTestSupport.h"
#include "tests/OstrelKit/engine/PassTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace ostrel {
namespace {

using namespace passtest;
using testing::Contains;
using testing::IsEmpty;
using testing::Not;

// Fixture whose engine sends its HTTP through a real CurlHttpClient to a loopback server that
// plays the services. Each test hands over the reply bodies it needs, keyed by name, before the
// engine is built.
class ServicePassesOverHttp : public enginetest::EngineTest {
protected:
    // TearDown runs before the fixture is destroyed, so the engine, which is not declared here and
    // so comes from the base, is gone before m_server and m_services. Without this, the members
    // declared here would be destroyed first, while the engine could still be sending requests to
    // them.
    void TearDown() override { m_engine.reset(); } // before the server goes

    // The replies are stored before makeEngine is called, so the engine's first request already
    // finds its recorded body.
    CollectionEngine& engineOverHttp(const std::map<std::string, std::string>& recorded)
    {
        // Assigns the whole map, so keys set by an earlier call do not carry over.
        m_services.change([&](ServiceScript& s) { s.recorded = recorded; });
        return makeEngine([&](EngineDependencies& deps) {
            // A factory rather than one client: each call makes a new CurlHttpClient with default
            // limits.
            deps.http = [] { return std::make_shared<CurlHttpClient>(); };
            // Every service endpoint points at the one loopback server, which tells the services
            // apart by the request.
            deps.endpoints = endpointsAt(m_server.url().text());
            deps.passes = std::make_shared<ServicePasses>();
        });
    }

    FakeServices m_services;
    // Declared after m_services because its handler is taken from m_services, and members are
    // built in declaration order.
    test::LoopbackServer m_server{m_services.loopbackHandler()};
};

TEST_F(ServicePassesOverHttp, SearchAdsPass)
{
    // Saves the credentials of kOrg, and every keyword metric row checked below carries kOrg as
    // its orgID.
    m_secrets->saveCredentials(credentialsOf(kOrg));
    const TrackedApp app = addApp(1234567890, "Habit", true);
    addKeyword(app, "habit tracker");
    // Each key names one kind of reply the fake returns, filled from a recorded test file.
    CollectionEngine& engine = engineOverHttp({
        {"token", test::readTestData("searchads/token.json")},
        {"acls", test::readTestData("searchads/acls.json")},
        {"campaigns", test::readTestData("searchads/campaigns.json")},
        {"keywordReport", test::readTestData("searchads/keyword_report.json")},
        {"targeting", test::readTestData("searchads/targeting_keywords.json")},
        {"searchTerms", test::readTestData("searchads/search_terms_report.json")},
        {"campaignReport", test::readTestData("searchads/campaign_report.json")},
        {"popularity", test::readTestData("searchads/popularity.json")},
    });

    // The checks read the state, the database and the preferences straight after this call.
    engine.collectASANow();

    EXPECT_EQ(engine.state().lastASAError, std::nullopt);
    // Only campaign 123 promotes a tracked app.
    EXPECT_THAT(m_services.campaignsOf("keywordReport"), testing::ElementsAre(123));
    // Reads the rows as plain tuples in insertion order (ORDER BY id), so the checks depend on the
    // columns and not on a row type.
    const auto metrics = m_db.read([](Database& db) {
        return db.fetchAll<std::tuple<std::string, std::string, std::string, std::int64_t>>(
            "SELECT keywordText, storefront, day, orgID FROM keywordMetricDay ORDER BY id");
    });
    EXPECT_THAT(metrics, Contains(std::tuple("habit tracker", "us", "2024-05-02", kOrg)));
    // A campaign-level row, with storefront "*" and the pseudo keyword "__campaign__", is kept in
    // the same table as the per-keyword rows.
    EXPECT_THAT(metrics, Contains(std::tuple("__campaign__", "*", "2024-05-31", kOrg)));
    EXPECT_THAT(m_db.read([](Database& db) { return fetchAll<SearchTermDay>(db); }), Not(IsEmpty()));
    const auto popularity = m_db.read([](Database& db) { return fetchAll<KeywordPopularity>(db); });
    // Exactly one popularity row, for the one keyword added above.
    ASSERT_EQ(popularity.size(), 1u);
    EXPECT_EQ(popularity[0].popularity, 4);
    // The last collection time is set to kStart, the fixture's clock start.
    EXPECT_EQ(m_preferences->dateValue(preference_key::lastASACollectionAt), enginetest::kStart);
}

TEST_F(ServicePassesOverHttp, RevenuePass)
{
    m_secrets->saveRevenueCatKey("sk_live_1234");
    addApp(1234567890, "Habit", true);
    // Updates every trackedApp row, which here is only the app added above.
    m_db.write([&](Database& db) { db.execute("UPDATE trackedApp SET bundleID = 'com.example.habit'"); });
    CollectionEngine& engine = engineOverHttp({
        {"projects", test::readTestData("revenuecat/projects.json")},
        {"apps", test::readTestData("revenuecat/apps.json")},
        {"chartOptions", test::readTestData("revenuecat/chart_options.json")},
        {"revenueChart", test::readTestData("revenuecat/revenue_chart.json")},
        {"activesChart", test::readTestData("revenuecat/actives_chart.json")},
    });

    engine.collectRevenueNow();

    EXPECT_EQ(engine.state().lastRevenueError, std::nullopt);
    // The project was settled without asking, so no pick is pending and its ID is now in the
    // secrets.
    EXPECT_FALSE(engine.state().needsRevenueCatProjectPick);
    EXPECT_EQ(m_secrets->loadRevenueCatProjectID(), "proj1a2b3c4d");
    const auto days = m_db.read([](Database& db) {
        return db.fetchAll<std::tuple<std::string, std::string, std::int64_t>>(
            "SELECT day, revenue, payingUsers FROM revenueDay ORDER BY day");
    });
    // Revenue is read back as text, so the check compares the decimal exactly as stored.
    EXPECT_THAT(days, Contains(std::tuple("2024-05-29", "12.99", 31)));
    EXPECT_THAT(days, Contains(std::tuple("2024-05-31", "4.99", 32)));
    EXPECT_EQ(m_preferences->dateValue(preference_key::lastRevenueCollectionAt), enginetest::kStart);
}

TEST_F(ServicePassesOverHttp, ReviewPass)
{
    const TrackedApp app = addApp(1234567890, "Habit", true);
    // Its feed was read by an earlier pass, when it held no review yet.
    m_db.write([&](Database& db) {
        // A feed row for the "us" storefront whose newsAfter is 72 hours before kStart.
        ReviewFeed feed{.appID = *app.id, .storefront = "us", .newsAfter = enginetest::kStart - std::chrono::hours(72)};
        insert(db, feed);
    });
    // The last review collection was 30 hours before kStart. The final check shows the run moves
    // it to kStart.
    m_preferences->setDate(preference_key::lastReviewCollectionAt, enginetest::kStart - std::chrono::hours(30));
    // An empty search reply, so only the reviews reply brings data.
    CollectionEngine& engine = engineOverHttp({
        {"reviews", test::readTestData("appstore/customer_reviews.json")},
        {"search", R"({"resultCount":0,"results":[]})"},
    });

    // A general collection run, which includes the review pass.
    engine.collectNow();

    EXPECT_EQ(m_db.read([](Database& db) { return fetchCount<Review>(db); }), 2);
    // The notification may be posted after collectNow returns, so the test waits for it before
    // reading posted().
    ASSERT_TRUE(m_notifier->waitForCount(1));
    // One entry for "Habit", with the count 2 matching the two reviews stored.
    EXPECT_EQ(m_notifier->posted().at(0), newReviewsNotification({{"Habit", true, 2, 3.5}}));
    EXPECT_EQ(m_preferences->dateValue(preference_key::lastReviewCollectionAt), enginetest::kStart);
}

} // namespace
} // namespace ostrel
