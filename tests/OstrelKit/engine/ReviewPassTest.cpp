#include "OstrelKit/engine/ReviewPass.h"

#include "OstrelKit/engine/ServicePasses.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/Review.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/OstrelKit/engine/PassTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using namespace passtest;
using testing::ElementsAre;
using testing::IsEmpty;

const TimePoint kNow = makeUTC(2024, 6, 1, 9);

class ReviewPassTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_services.serve(*m_http);
        for (const auto& [appStoreID, isMine] : {std::pair{100, true}, std::pair{200, false}}) {
            TrackedApp app{.appStoreID = appStoreID, .name = "App " + std::to_string(appStoreID), .isMine = isMine};
            m_db.write([&](Database& db) { insert(db, app); });
        }
    }

    std::optional<TimePoint> lastRun() const
    {
        return m_host.preferences().dateValue(preference_key::lastReviewCollectionAt);
    }

    AppDatabase m_db = AppDatabase::inMemory();
    std::shared_ptr<test::FakeHttpClient> m_http = std::make_shared<test::FakeHttpClient>();
    FakeServices m_services;
    TestPassHost m_host{m_db, m_http, endpointsAt("https://services.test"), kNow};
    ServicePasses m_passes;
};

TEST_F(ReviewPassTest, TheFirstPassOnlyStoresAndLaterOnesNotifyWhatIsNewForOwnApps)
{
    m_services.change([](ServiceScript& s) { s.reviews = {{100, {{"a1"}, {"a2"}, {"a3"}}}, {200, {{"c1"}, {"c2"}}}}; });

    m_passes.runReviewCollection(m_host, kNow);

    EXPECT_EQ(m_db.read([](Database& db) { return fetchCount<Review>(db); }), 5);
    EXPECT_THAT(m_host.notified(), IsEmpty());
    EXPECT_EQ(lastRun(), kNow);

    m_services.change([](ServiceScript& s) {
        s.reviews[100].push_back({"a4", 4});
        s.reviews[100].push_back({"a5", 1});
        for (const char* id : {"c3", "c4", "c5"})
            s.reviews[200].push_back({id});
    });
    m_passes.runReviewCollection(m_host, kNow + 1h);
    // A pass that finds nothing new says nothing.
    m_passes.runReviewCollection(m_host, kNow + 2h);

    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 100", true, 2, 2.5})));
    EXPECT_EQ(lastRun(), kNow + 2h);
}

TEST_F(ReviewPassTest, AFailedCollectionCountsAsNoNewReviewsAndIsStillRecorded)
{
    m_host.prefs().setDate(preference_key::lastReviewCollectionAt, kNow - 1h);
    m_services.change([](ServiceScript& s) { s.reviews = {{100, {{"a1"}}}}; });
    m_db.write([](Database& db) {
        db.execute(
            "CREATE TEMP TRIGGER refuseReviews BEFORE INSERT ON review BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });

    m_passes.runReviewCollection(m_host, kNow);

    EXPECT_THAT(m_host.notified(), IsEmpty());
    EXPECT_EQ(lastRun(), kNow);
}

TEST_F(ReviewPassTest, APassCutShortByTheEngineStoppingIsNotRecorded)
{
    m_host.prefs().setDate(preference_key::lastReviewCollectionAt, kNow - 1h);
    m_services.change([](ServiceScript& s) { s.reviews = {{100, {{"a1"}}}}; });
    m_services.setHook([&](const ServiceRequest&) -> std::optional<ServiceReply> {
        m_host.shutDown();
        return std::nullopt;
    });

    m_passes.runReviewCollection(m_host, kNow);

    EXPECT_THAT(m_host.notified(), IsEmpty());
    EXPECT_EQ(lastRun(), kNow - 1h);
}

// Cut short from outside while the engine runs on (a transfer stopped, as the program's quit does),
// or over no app: nothing collected, so nothing recorded, and the next pass still runs.
enum class Uncollected { noApp, firstFeedRequestStopped, laterFeedRequestStopped };

class ReviewPassUncollected : public ReviewPassTest, public testing::WithParamInterface<Uncollected> {};

TEST_P(ReviewPassUncollected, RecordsAndNotifiesNothing)
{
    const TimePoint before = kNow - 30h;
    m_host.prefs().setDate(preference_key::lastReviewCollectionAt, before);
    m_services.change([](ServiceScript& s) { s.reviews = {{100, {{"a1"}, {"a2"}}}, {200, {{"c1"}}}}; });
    int feedRequests = 0;
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.kind() != "reviews")
            return std::nullopt;
        ++feedRequests;
        const bool stopped = (GetParam() == Uncollected::firstFeedRequestStopped && feedRequests == 1)
            || (GetParam() == Uncollected::laterFeedRequestStopped && feedRequests > 1);
        if (stopped)
            return ServiceReply::thrown(std::make_exception_ptr(CancellationError()));
        return std::nullopt;
    });
    if (GetParam() == Uncollected::noApp)
        m_db.write([](Database& db) { db.execute("DELETE FROM trackedApp"); });

    m_passes.runReviewCollection(m_host, kNow);

    if (GetParam() == Uncollected::noApp)
        EXPECT_EQ(feedRequests, 0);
    else
        EXPECT_GE(feedRequests, GetParam() == Uncollected::firstFeedRequestStopped ? 1 : 2);
    EXPECT_EQ(lastRun(), before);
    EXPECT_THAT(m_host.notified(), IsEmpty());
}

std::string nameOf(const testing::TestParamInfo<Uncollected>& row)
{
    const char* names[] = {"noApp", "firstFeedRequestStopped", "laterFeedRequestStopped"};
    return names[static_cast<int>(row.param)];
}

INSTANTIATE_TEST_SUITE_P(Table, ReviewPassUncollected,
                         testing::Values(Uncollected::noApp, Uncollected::firstFeedRequestStopped,
                                         Uncollected::laterFeedRequestStopped),
                         nameOf);

// A newcomer's first start: the cycle runs before any app is added. The pass for the first app is
// still the first pass, so that app's existing reviews are stored, not announced.
TEST_F(ReviewPassTest, APassBeforeTheFirstAppLeavesTheFirstAppsPassTheFirst)
{
    m_db.write([](Database& db) { db.execute("DELETE FROM trackedApp"); });
    m_passes.runReviewCollection(m_host, kNow);
    EXPECT_EQ(lastRun(), std::nullopt);

    TrackedApp app{.appStoreID = 300, .name = "App 300", .isMine = true};
    m_db.write([&](Database& db) { insert(db, app); });
    m_services.change([](ServiceScript& s) {
        for (int i = 1; i <= 15; ++i)
            s.reviews[300].push_back({"r" + std::to_string(i)});
    });
    m_passes.runReviewCollection(m_host, kNow + 1min);

    EXPECT_EQ(m_db.read([](Database& db) { return fetchCount<Review>(db); }), 15);
    EXPECT_THAT(m_host.notified(), IsEmpty());
    EXPECT_EQ(lastRun(), kNow + 1min);
}

} // namespace
} // namespace ostrel
