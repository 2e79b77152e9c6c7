#include "OstrelKit/engine/ReviewPass.h"

#include "OstrelKit/engine/ServicePasses.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/Review.h"
#include "OstrelKit/store/ReviewFeed.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/OstrelKit/engine/PassTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using namespace passtest;
using testing::ElementsAre;
using testing::IsEmpty;

const TimePoint kNow = makeUTC(2024, 6, 1, 9);

// `count` reviews with ids "<prefix>1" … of the given rating, written before the first pass.
std::vector<FeedReview> reviewsOf(const std::string& prefix, int count, int rating = 5)
{
    std::vector<FeedReview> reviews;
    for (int i = 1; i <= count; ++i)
        reviews.push_back({prefix + std::to_string(i), rating});
    return reviews;
}

// A review written at `time`.
FeedReview writtenAt(TimePoint time, const std::string& id, int rating = 5)
{
    return {id, rating, time};
}

// What the first requests for one page meet in a pass test.
struct PageFault {
    const char* name;
    int page = 2;
    enum class Kind { none, fails500, noFeed, withoutEntries, quit, databaseFails } kind = Kind::none;
    int times = 1; // how many requests for the page meet it
};

void PrintTo(const PageFault& c, std::ostream* out)
{
    *out << c.name;
}

std::string pageFaultName(const testing::TestParamInfo<PageFault>& row)
{
    return row.param.name;
}

using FaultKind = PageFault::Kind;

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

    // A review pass at `machineTime` by this machine's clock; the service's clock shows
    // `serviceTime`, the same time unless a case puts them apart.
    void runPass(TimePoint machineTime, std::optional<TimePoint> serviceTime = std::nullopt)
    {
        m_services.change([&](ServiceScript& s) { s.serviceTime = serviceTime.value_or(machineTime); });
        m_passes.runReviewCollection(m_host, machineTime);
    }

    std::optional<TimePoint> lastRun() const
    {
        return m_host.preferences().dateValue(preference_key::lastReviewCollectionAt);
    }

    // The app's id; a keyword in each storefront given.
    std::int64_t addApp(std::int64_t appStoreID, bool isMine, const std::vector<std::string>& storefronts = {})
    {
        TrackedApp app{.appStoreID = appStoreID, .name = "App " + std::to_string(appStoreID), .isMine = isMine};
        m_db.write([&](Database& db) {
            insert(db, app);
            for (const std::string& storefront : storefronts) {
                Keyword keyword{.appID = *app.id, .text = "notes", .storefront = storefront};
                insert(db, keyword);
            }
        });
        return *app.id;
    }

    // The first pass ever, at kNow, with the own app's two reviews and the feeds paged two by two.
    void runFirstPassInPagesOfTwo()
    {
        m_services.change([](ServiceScript& s) {
            s.reviews = {{100, reviewsOf("a", 2)}};
            s.reviewsPerPage = 2;
        });
        runPass(kNow);
    }

    std::int64_t storedReviewsOf(std::int64_t appID) const
    {
        return m_db.read([&](Database& db) { return Query<Review>().filter("appID = ?", appID).fetchCount(db); });
    }

    // The feeds with reviews that are read whole, down to their end, as "<appID> <storefront>".
    std::vector<std::string> feedsReadWhole() const
    {
        std::vector<std::string> feeds;
        for (const ReviewFeed& feed :
             m_db.read([](Database& db) { return Query<ReviewFeed>().order("appID, storefront").fetchAll(db); }))
            if (feed.readThrough && !feed.readDownTo)
                feeds.push_back(std::to_string(feed.appID) + " " + feed.storefront);
        return feeds;
    }

    // The reviews announced so far, added up per app: each is announced once.
    std::map<std::string, std::pair<std::int64_t, double>> announcedPerApp() const
    {
        std::map<std::string, std::pair<std::int64_t, double>> total;
        for (const auto& notification : m_host.notified())
            for (const NewReviewsResult& app : notification) {
                total[app.appName].first += app.newCount;
                total[app.appName].second += app.averageNewRating * static_cast<double>(app.newCount);
            }
        return total;
    }

    // What a request that meets `kind` is answered with; nullopt: the script's reply.
    std::optional<ServiceReply> meet(FaultKind kind) const
    {
        switch (kind) {
        case FaultKind::none:
            return std::nullopt;
        case FaultKind::fails500:
            return ServiceReply(500, "");
        case FaultKind::noFeed:
            return ServiceReply(200, "<html>Service Unavailable</html>");
        case FaultKind::withoutEntries:
            return m_services.pageWithoutEntries();
        case FaultKind::quit:
            return ServiceReply::thrown(std::make_exception_ptr(CancellationError()));
        case FaultKind::databaseFails:
            refuseReviews(true);
            return std::nullopt;
        }
        return std::nullopt;
    }

    // The first requests for the fault's page from now on (of the app with that App Store id only,
    // when one is given) meet it; `met` counts them.
    void faultAt(const PageFault& fault, int& met, std::optional<std::int64_t> appStoreID = std::nullopt)
    {
        const std::string page = "/page=" + std::to_string(fault.page) + "/"
            + (appStoreID ? "id=" + std::to_string(*appStoreID) + "/" : std::string());
        m_services.setHook([this, fault, page, &met](const ServiceRequest& request) -> std::optional<ServiceReply> {
            if (met == fault.times || request.path.find(page) == std::string::npos)
                return std::nullopt;
            ++met;
            return meet(fault.kind);
        });
    }

    // While `refuse`, every review insert fails, as on a full disk.
    void refuseReviews(bool refuse) const
    {
        m_db.write([&](Database& db) {
            db.execute(refuse ? "CREATE TEMP TRIGGER refuseReviews BEFORE INSERT ON review BEGIN "
                                "SELECT RAISE(ABORT, 'disk full'); END"
                              : "DROP TRIGGER IF EXISTS refuseReviews");
        });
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

    runPass(kNow);

    EXPECT_EQ(m_db.read([](Database& db) { return fetchCount<Review>(db); }), 5);
    EXPECT_THAT(m_host.notified(), IsEmpty());
    EXPECT_EQ(lastRun(), kNow);

    m_services.change([](ServiceScript& s) {
        s.reviews[100].push_back(writtenAt(kNow + 10min, "a4", 4));
        s.reviews[100].push_back(writtenAt(kNow + 20min, "a5", 1));
        for (const char* id : {"c3", "c4", "c5"})
            s.reviews[200].push_back(writtenAt(kNow + 30min, id));
    });
    runPass(kNow + 1h);
    // A pass that finds nothing new says nothing.
    runPass(kNow + 2h);

    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 100", true, 2, 2.5})));
    EXPECT_EQ(lastRun(), kNow + 2h);
}

TEST_F(ReviewPassTest, AFailedCollectionCountsAsNoNewReviewsAndIsStillRecorded)
{
    m_host.prefs().setDate(preference_key::lastReviewCollectionAt, kNow - 1h);
    m_services.change([](ServiceScript& s) { s.reviews = {{100, {{"a1"}}}}; });
    refuseReviews(true);

    runPass(kNow);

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

    runPass(kNow);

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

    runPass(kNow);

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
    runPass(kNow);
    EXPECT_EQ(lastRun(), std::nullopt);

    TrackedApp app{.appStoreID = 300, .name = "App 300", .isMine = true};
    m_db.write([&](Database& db) { insert(db, app); });
    m_services.change([](ServiceScript& s) {
        for (int i = 1; i <= 15; ++i)
            s.reviews[300].push_back({"r" + std::to_string(i)});
    });
    runPass(kNow + 1min);

    EXPECT_EQ(m_db.read([](Database& db) { return fetchCount<Review>(db); }), 15);
    EXPECT_THAT(m_host.notified(), IsEmpty());
    EXPECT_EQ(lastRun(), kNow + 1min);
}

// An app added after the first pass, with the reviews it already has: they are its backlog, not
// news, whichever apps were tracked before; what comes to it later is news.
struct AddedAppCase {
    const char* name;
    bool ownAppBefore; // else only the competitor was tracked (setup skipped)
    int backlog;       // reviews the added app already has
};

void PrintTo(const AddedAppCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReviewPassAddedApp : public ReviewPassTest, public testing::WithParamInterface<AddedAppCase> {};

TEST_P(ReviewPassAddedApp, StoresItsBacklogSilentlyAndAnnouncesWhatComesLater)
{
    const AddedAppCase& c = GetParam();
    if (!c.ownAppBefore)
        m_db.write([](Database& db) { db.execute("DELETE FROM trackedApp WHERE appStoreID = ?", 100); });
    m_services.change([](ServiceScript& s) { s.reviews = {{100, reviewsOf("a", 2)}, {200, reviewsOf("c", 3)}}; });
    runPass(kNow);

    const std::int64_t added = addApp(300, true);
    m_services.change([&](ServiceScript& s) { s.reviews[300] = reviewsOf("b", c.backlog); });
    runPass(kNow + 1h);

    EXPECT_EQ(storedReviewsOf(added), c.backlog);
    EXPECT_THAT(m_host.notified(), IsEmpty());

    m_services.change([](ServiceScript& s) {
        s.reviews[100].push_back(writtenAt(kNow + 90min, "a-later", 4));
        s.reviews[200].push_back(writtenAt(kNow + 90min, "c-later", 1));
        s.reviews[300].push_back(writtenAt(kNow + 90min, "b-later", 2));
    });
    runPass(kNow + 2h);

    std::vector<NewReviewsResult> expected;
    if (c.ownAppBefore)
        expected.push_back({"App 100", true, 1, 4.0});
    expected.push_back({"App 300", true, 1, 2.0});
    EXPECT_THAT(m_host.notified(), ElementsAre(expected));
}

INSTANTIATE_TEST_SUITE_P(Table, ReviewPassAddedApp,
                         testing::Values(AddedAppCase{"ownAppAfterOnlyACompetitor", false, 15},
                                         AddedAppCase{"secondOwnApp", true, 10},
                                         AddedAppCase{"appWithOneReview", true, 1},
                                         AddedAppCase{"appWithoutReviewsYet", true, 0}),
                         [](const testing::TestParamInfo<AddedAppCase>& row) { return std::string(row.param.name); });

// The added app's first collection does not finish: a page fails or comes without entries, the
// quit stops every transfer from some request on, or the database refuses its reviews. Each of its
// two feeds holds a backlog of three pages. The next pass reads on from where each feed stopped,
// silently. A review that comes later is news.
struct UnfinishedCase {
    const char* name;
    FaultKind fault;
    const char* from;   // the first request the fault meets, as a part of its path
    bool once;          // that request alone; else it and every later one of the app
    int storedBefore;   // what the unfinished pass stored
    const char* whole;  // a feed it read to its end, if any
};

void PrintTo(const UnfinishedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReviewPassUnfinishedFirstCollection : public ReviewPassTest, public testing::WithParamInterface<UnfinishedCase> {};

TEST_P(ReviewPassUnfinishedFirstCollection, IsFinishedSilentlyByTheNextPass)
{
    const UnfinishedCase& c = GetParam();
    runFirstPassInPagesOfTwo();

    const std::int64_t added = addApp(300, true, {"de", "us"});
    m_services.change([](ServiceScript& s) { s.reviews[300] = reviewsOf("b", 5, 4); });
    bool met = false;
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.path.find("/id=300/") == std::string::npos)
            return std::nullopt;
        if (met ? c.once : request.path.find(c.from) == std::string::npos)
            return std::nullopt;
        met = true;
        return meet(c.fault);
    });
    runPass(kNow + 1h);
    ASSERT_TRUE(met);
    refuseReviews(false);
    EXPECT_EQ(storedReviewsOf(added), c.storedBefore);
    std::vector<std::string> whole;
    if (c.whole)
        whole.push_back(c.whole);
    EXPECT_EQ(feedsReadWhole(), whole);

    m_services.setHook({});
    runPass(kNow + 2h);
    EXPECT_EQ(storedReviewsOf(added), 10); // five in each storefront
    EXPECT_EQ(feedsReadWhole(), (std::vector<std::string>{"3 de", "3 us"}));
    EXPECT_THAT(m_host.notified(), IsEmpty());

    m_services.change([](ServiceScript& s) { s.reviews[300].push_back(writtenAt(kNow + 150min, "b-later", 3)); });
    runPass(kNow + 3h);
    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 300", true, 2, 3.0})));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReviewPassUnfinishedFirstCollection,
    testing::Values(UnfinishedCase{"firstPagesFailed", FaultKind::fails500, "/page=1/", false, 0, nullptr},
                    UnfinishedCase{"quitAtItsFirstRequest", FaultKind::quit, "/de/", false, 0, nullptr},
                    UnfinishedCase{"quitAfterItsFirstFeed", FaultKind::quit, "/us/", false, 5, "3 de"},
                    UnfinishedCase{"quitAtPageTwo", FaultKind::quit, "/page=2/", false, 2, nullptr},
                    UnfinishedCase{"pageTwoFailsOnce", FaultKind::fails500, "/page=2/", true, 7, "3 us"},
                    UnfinishedCase{"pageThreeWithoutEntriesOnce", FaultKind::withoutEntries, "/page=3/", true, 9,
                                   "3 us"},
                    UnfinishedCase{"databaseFailsAtPageTwo", FaultKind::databaseFails, "/page=2/", true, 2, nullptr}),
    [](const testing::TestParamInfo<UnfinishedCase>& row) { return std::string(row.param.name); });

// A page of a new feed that answers with something that is no feed (an error page served with 200,
// an empty body) is a page that failed, not the feed's end: the next pass reads on, and the backlog
// is stored whole and silently. A feed that answers with no reviews at all is read: its first
// review is news.
struct NoFeedCase {
    const char* name;
    int page;         // the page that answers with `body`, or 0 for none
    const char* body; // what it answers with, status 200
};

void PrintTo(const NoFeedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReviewPassNoFeed : public ReviewPassTest, public testing::WithParamInterface<NoFeedCase> {};

TEST_P(ReviewPassNoFeed, IsAFailedPageAndTheBacklogStaysSilent)
{
    const NoFeedCase& c = GetParam();
    const int backlog = c.page ? 6 : 0;
    runFirstPassInPagesOfTwo();
    const std::int64_t added = addApp(300, true);
    m_services.change([&](ServiceScript& s) { s.reviews[300] = reviewsOf("b", backlog); });
    const std::string noFeed = "/page=" + std::to_string(c.page) + "/id=300/";
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.path.find(noFeed) == std::string::npos)
            return std::nullopt;
        return ServiceReply(200, c.body);
    });
    runPass(kNow + 1h);
    EXPECT_EQ(storedReviewsOf(added), 2 * (c.page - 1) * (c.page > 0));

    m_services.setHook({});
    runPass(kNow + 2h);
    EXPECT_EQ(storedReviewsOf(added), backlog);
    EXPECT_THAT(m_host.notified(), IsEmpty());

    m_services.change([](ServiceScript& s) { s.reviews[300].push_back(writtenAt(kNow + 150min, "b-later", 2)); });
    runPass(kNow + 3h);
    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 300", true, 1, 2.0})));
}

INSTANTIATE_TEST_SUITE_P(Table, ReviewPassNoFeed,
                         testing::Values(NoFeedCase{"pageOneIsHTML", 1, "<html><body>Busy</body></html>"},
                                         NoFeedCase{"pageOneIsEmpty", 1, ""},
                                         NoFeedCase{"pageTwoIsHTML", 2, "<html><body>Busy</body></html>"},
                                         NoFeedCase{"pageTwoIsEmpty", 2, ""},
                                         NoFeedCase{"readableFeedWithoutReviews", 0, ""}),
                         [](const testing::TestParamInfo<NoFeedCase>& row) { return std::string(row.param.name); });

// More new reviews than a page holds come to a feed read before (two days offline, a popular app).
// Where the pass that reads them stops at page 2, the page that reaches what was read before (a
// failure, a reply that is no feed or a feed page without entries, the quit, a database failure),
// the next one reads on (Refresh Now a minute later, or the hourly pass): every review is stored
// and each new one announced once. So also where page 2 comes without entries to both, and where
// page 1 first comes without entries.
class ReviewPassManyNew : public ReviewPassTest, public testing::WithParamInterface<PageFault> {};

TEST_P(ReviewPassManyNew, AreAllStoredAndEachAnnouncedOnce)
{
    const PageFault& fault = GetParam();
    m_services.change([](ServiceScript& s) {
        s.reviews = {{100, reviewsOf("a", 3)}};
        s.reviewsPerPage = 3;
    });
    runPass(kNow);

    // Pages [n4 n3 n2] [n1 a3 a2] [a1]: page 2 ends at what was read before and holds news.
    m_services.change([](ServiceScript& s) {
        for (int i = 1; i <= 4; ++i)
            s.reviews[100].push_back(writtenAt(kNow + i * 1min, "n" + std::to_string(i), i));
    });
    int met = 0;
    faultAt(fault, met);
    runPass(kNow + 1h);
    refuseReviews(false);
    runPass(kNow + 1h + 1min); // Refresh Now
    runPass(kNow + 2h);
    ASSERT_EQ(met, fault.times);

    EXPECT_EQ(storedReviewsOf(1), 7);
    const auto announced = announcedPerApp();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced.at("App 100").first, 4);
    EXPECT_DOUBLE_EQ(announced.at("App 100").second, 10.0); // ratings 1 … 4
    if (fault.kind == FaultKind::none || fault.kind == FaultKind::quit || fault.kind == FaultKind::databaseFails
        || fault.page == 1) {
        EXPECT_EQ(m_host.notified().size(), 1u);
    }
    if (fault.kind == FaultKind::withoutEntries && fault.page == 2) {
        // Page 1's news when it was stored, page 2's once that page answered.
        EXPECT_THAT(m_host.notified(),
                    ElementsAre(ElementsAre(NewReviewsResult{"App 100", true, 3, 3.0}),
                                ElementsAre(NewReviewsResult{"App 100", true, 1, 1.0})));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReviewPassManyNew,
                         testing::Values(PageFault{"answers"}, PageFault{"fails500Once", 2, FaultKind::fails500},
                                         PageFault{"noFeedOnce", 2, FaultKind::noFeed},
                                         PageFault{"withoutEntriesTwice", 2, FaultKind::withoutEntries, 2},
                                         PageFault{"pageOneWithoutEntriesOnce", 1, FaultKind::withoutEntries},
                                         PageFault{"quit", 2, FaultKind::quit},
                                         PageFault{"databaseFails", 2, FaultKind::databaseFails}),
                         pageFaultName);

// Once read, a feed costs a pass without news one request, however its pages fall: a last page of
// one review (sent as a lone entry), more than the ten pages a read goes down to, a single review,
// or none. Where its last page is full, the page after it is asked too, as nothing tells whether it
// holds reviews, until a review more makes the last page short; a feed once read to its end stays
// so, whatever comes on top. A review written later is announced once.
struct QuietFeedCase {
    const char* name;
    int backlog; // reviews, in pages of two
    int stored; // what ten pages hold of them
    int quiet; // the requests of a pass without news, once read
    int quietWithOneMore; // the same once one more review came
};

void PrintTo(const QuietFeedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReviewPassQuietFeed : public ReviewPassTest, public testing::WithParamInterface<QuietFeedCase> {};

TEST_P(ReviewPassQuietFeed, CostsOneRequestAPassOnceRead)
{
    const QuietFeedCase& c = GetParam();
    runFirstPassInPagesOfTwo();
    const std::int64_t added = addApp(300, true);
    m_services.change([&](ServiceScript& s) { s.reviews[300] = reviewsOf("b", c.backlog); });
    int requests = 0;
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.path.find("/id=300/") != std::string::npos)
            ++requests;
        return std::nullopt;
    });
    runPass(kNow + 1h);
    EXPECT_EQ(storedReviewsOf(added), c.stored);
    for (const std::chrono::minutes later : {120min, 150min}) {
        requests = 0;
        runPass(kNow + later);
        EXPECT_EQ(requests, c.quiet);
    }

    m_services.change([](ServiceScript& s) { s.reviews[300].push_back(writtenAt(kNow + 170min, "b-later", 2)); });
    runPass(kNow + 3h);
    for (const std::chrono::hours later : {4h, 5h}) {
        requests = 0;
        runPass(kNow + later);
        EXPECT_EQ(requests, c.quietWithOneMore);
    }
    EXPECT_EQ(storedReviewsOf(added), c.stored + 1);
    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 300", true, 1, 2.0})));
}

INSTANTIATE_TEST_SUITE_P(Table, ReviewPassQuietFeed,
                         testing::Values(QuietFeedCase{"lastPageOfOne", 5, 5, 1, 1},
                                         QuietFeedCase{"twoFullPages", 4, 4, 2, 1},
                                         QuietFeedCase{"fullLastPage", 6, 6, 2, 1},
                                         QuietFeedCase{"deeperThanTenPages", 25, 20, 1, 1},
                                         QuietFeedCase{"oneReview", 1, 1, 1, 2},
                                         QuietFeedCase{"emptyStorefront", 0, 0, 1, 1}),
                         [](const testing::TestParamInfo<QuietFeedCase>& row) { return std::string(row.param.name); });

// Where news begins is told by the feed's own dates, not this machine's clock: with the clock two
// days behind at a new feed's first read, nothing of its backlog is news; with it two hours ahead, a
// review written an hour after that read is. Where the first read's page comes without entries (a
// busy feed), news begins at the service's own time of that reply: with the clock three hours
// behind, none of the backlog written in those three hours is news either.
struct MachineClockCase {
    const char* name;
    std::chrono::hours offset; // of this machine's clock at the first read
    bool firstPageWithoutEntries;
};

void PrintTo(const MachineClockCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReviewPassMachineClock : public ReviewPassTest, public testing::WithParamInterface<MachineClockCase> {};

TEST_P(ReviewPassMachineClock, DoesNotMoveWhereNewsBegins)
{
    const MachineClockCase& c = GetParam();
    runFirstPassInPagesOfTwo();
    const TimePoint realTime = kNow + 72h;
    const std::int64_t added = addApp(300, true);
    m_services.change([&](ServiceScript& s) {
        for (int i = 1; i <= 6; ++i) // within the two days before the first read, the last minutes before it
            s.reviews[300].push_back(writtenAt(realTime - 48h + i * 8h - 10min, "b" + std::to_string(i)));
    });
    if (c.firstPageWithoutEntries)
        m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
            if (request.path.find("/id=300/") == std::string::npos)
                return std::nullopt;
            return m_services.pageWithoutEntries();
        });
    runPass(realTime + c.offset, realTime);
    m_services.setHook({});
    runPass(realTime + 30min); // the clock set right
    EXPECT_EQ(storedReviewsOf(added), 6);
    EXPECT_THAT(m_host.notified(), IsEmpty());

    m_services.change([&](ServiceScript& s) { s.reviews[300].push_back(writtenAt(realTime + 1h, "b-later", 3)); });
    runPass(realTime + 90min);
    runPass(realTime + 2h);
    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 300", true, 1, 3.0})));
}

INSTANTIATE_TEST_SUITE_P(Table, ReviewPassMachineClock,
                         testing::Values(MachineClockCase{"twoDaysBehind", -48h, false},
                                         MachineClockCase{"twoHoursAhead", 2h, false},
                                         MachineClockCase{"threeHoursBehindAtAFirstPageWithoutEntries", -3h, true}),
                         [](const testing::TestParamInfo<MachineClockCase>& row) {
                             return std::string(row.param.name);
                         });

// A review written in the same second as the newest one stored, which the feed lists after it on
// the next page, does not end the read there: it is stored, and announced as the news it is.
TEST_F(ReviewPassTest, AReviewOfTheSameSecondListedAfterTheNewestStoredIsStored)
{
    runFirstPassInPagesOfTwo();
    m_services.change([](ServiceScript& s) { s.reviews[100].push_back(writtenAt(kNow + 10min, "n1", 4)); });
    runPass(kNow + 1h);

    // Pages [n2 n1] [s a2] [a1].
    m_services.change([](ServiceScript& s) {
        auto& feed = s.reviews[100];
        feed.insert(feed.end() - 1, writtenAt(kNow + 10min, "s", 2));
        feed.push_back(writtenAt(kNow + 70min, "n2", 3));
    });
    runPass(kNow + 2h);

    EXPECT_EQ(storedReviewsOf(1), 5);
    EXPECT_THAT(m_host.notified(),
                ElementsAre(ElementsAre(NewReviewsResult{"App 100", true, 1, 4.0}),
                            ElementsAre(NewReviewsResult{"App 100", true, 2, 2.5})));
}

// A review the feed shows later than its date, at the end of page 1, does not end the read either:
// the new review on page 2 below it is stored and announced; the late one is stored as the older
// review it is. Nor does it once a pass stored it and stopped at page 2 (a failure, a page without
// entries, the quit): that pass did not read on from it.
class ReviewPassShownLate : public ReviewPassTest, public testing::WithParamInterface<PageFault> {};

TEST_P(ReviewPassShownLate, DoesNotEndTheReadAtAPagesEnd)
{
    m_services.change([](ServiceScript& s) {
        s.reviews = {{100, reviewsOf("a", 4)}};
        s.reviewsPerPage = 2;
    });
    runPass(kNow);

    // Pages [n2 late] [n1 a4] [a3 a2] [a1]; "late" was written between a2 and a3.
    m_services.change([](ServiceScript& s) {
        auto& feed = s.reviews[100];
        feed.push_back(writtenAt(kNow + 10min, "n1", 5));
        feed.push_back(writtenAt(kOldReviewsFrom + 90s, "late", 1));
        feed.push_back(writtenAt(kNow + 20min, "n2", 3));
    });
    int met = 0;
    faultAt(GetParam(), met);
    runPass(kNow + 1h);
    ASSERT_EQ(met, 1);
    runPass(kNow + 2h);

    EXPECT_EQ(storedReviewsOf(1), 7);
    const auto announced = announcedPerApp();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced.at("App 100").first, 2);
    EXPECT_DOUBLE_EQ(announced.at("App 100").second, 8.0); // n1 and n2
}

INSTANTIATE_TEST_SUITE_P(Table, ReviewPassShownLate,
                         testing::Values(PageFault{"answers"}, PageFault{"fails500Once", 2, FaultKind::fails500},
                                         PageFault{"withoutEntriesOnce", 2, FaultKind::withoutEntries},
                                         PageFault{"quit", 2, FaultKind::quit}),
                         pageFaultName);

// A backlog page that keeps failing holds nothing back: the pages before it are read on every
// pass, so a review written meanwhile is announced; once the page answers, what lies behind it is
// stored, silently, and a later review is announced.
TEST_F(ReviewPassTest, ABacklogPageThatFailsForPassesHoldsNothingBackAndIsStoredWhenItAnswers)
{
    runFirstPassInPagesOfTwo();

    const std::int64_t added = addApp(300, true);
    m_services.change([](ServiceScript& s) { s.reviews[300] = reviewsOf("b", 8); });
    bool failing = true;
    int requestsOfLastPass = 0;
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.path.find("/id=300/") == std::string::npos)
            return std::nullopt;
        ++requestsOfLastPass;
        if (failing && request.path.find("/page=3/") != std::string::npos)
            return ServiceReply(500, "");
        return std::nullopt;
    });
    for (int pass = 1; pass <= 4; ++pass) {
        if (pass == 3) // between two passes that meet the failing page
            m_services.change([](ServiceScript& s) { s.reviews[300].push_back(writtenAt(kNow + 150min, "meanwhile", 4)); });
        requestsOfLastPass = 0;
        runPass(kNow + pass * 1h);
    }
    EXPECT_EQ(storedReviewsOf(added), 5);
    // Page 1 down to what is read, page 2 where the read stopped, and the page that fails.
    EXPECT_EQ(requestsOfLastPass, 3);
    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 300", true, 1, 4.0})));

    failing = false;
    runPass(kNow + 5h);
    EXPECT_EQ(storedReviewsOf(added), 9);
    EXPECT_EQ(m_host.notified().size(), 1u);

    m_services.change([](ServiceScript& s) { s.reviews[300].push_back(writtenAt(kNow + 330min, "b-later", 1)); });
    runPass(kNow + 6h);
    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 300", true, 1, 4.0}),
                                               ElementsAre(NewReviewsResult{"App 300", true, 1, 1.0})));
}

// The page where a backlog's first read failed answers without entries when the next pass asks it
// again: the backlog goes on below what was stored (its page before was full), so that is no end,
// and the pass after it stores the rest, silently.
TEST_F(ReviewPassTest, ABacklogPageThatFailedAndThenCameWithoutEntriesIsReadLater)
{
    runFirstPassInPagesOfTwo();
    const std::int64_t added = addApp(300, true);
    m_services.change([](ServiceScript& s) { s.reviews[300] = reviewsOf("b", 7); });
    int requestsOfPageThree = 0;
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.path.find("/page=3/id=300/") == std::string::npos)
            return std::nullopt;
        switch (++requestsOfPageThree) {
        case 1:
            return ServiceReply(500, "");
        case 2:
            return m_services.pageWithoutEntries();
        default:
            return std::nullopt;
        }
    });
    runPass(kNow + 1h);
    EXPECT_EQ(storedReviewsOf(added), 4);
    runPass(kNow + 2h);
    EXPECT_EQ(requestsOfPageThree, 2);
    EXPECT_EQ(storedReviewsOf(added), 4);

    runPass(kNow + 3h);
    EXPECT_EQ(storedReviewsOf(added), 7);
    EXPECT_EQ(feedsReadWhole(), (std::vector<std::string>{"3 us"}));
    EXPECT_THAT(m_host.notified(), IsEmpty());

    m_services.change([](ServiceScript& s) { s.reviews[300].push_back(writtenAt(kNow + 210min, "b-later", 1)); });
    runPass(kNow + 4h);
    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 300", true, 1, 1.0})));
}

// Passes that read nothing of a new feed (its first page fails or is no feed, or the quit comes
// first) leave no trace: the feed is still new, so what it holds when it is first read, a review
// written between those passes included, is its backlog.
enum class ReadNothing { firstPageFails, firstPageIsNoFeed, quitFirst };

class ReviewPassReadNothing : public ReviewPassTest, public testing::WithParamInterface<ReadNothing> {};

TEST_P(ReviewPassReadNothing, LeaveTheFeedNew)
{
    runFirstPassInPagesOfTwo();
    const std::int64_t added = addApp(300, true);
    m_services.change([](ServiceScript& s) { s.reviews[300] = reviewsOf("b", 5); });
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.path.find("/id=300/") == std::string::npos)
            return std::nullopt;
        switch (GetParam()) {
        case ReadNothing::firstPageFails:
            return ServiceReply(503, "");
        case ReadNothing::firstPageIsNoFeed:
            return ServiceReply(200, "");
        case ReadNothing::quitFirst:
            return ServiceReply::thrown(std::make_exception_ptr(CancellationError()));
        }
        return std::nullopt;
    });
    for (int pass = 1; pass <= 4; ++pass) {
        if (pass == 3)
            m_services.change([](ServiceScript& s) { s.reviews[300].push_back(writtenAt(kNow + 150min, "between")); });
        runPass(kNow + pass * 1h);
    }
    EXPECT_EQ(storedReviewsOf(added), 0);
    EXPECT_EQ(m_db.read([&](Database& db) { return fetchOne<ReviewFeed>(db, added, std::string("us")); }),
              std::nullopt);

    m_services.setHook({});
    runPass(kNow + 5h);
    EXPECT_EQ(storedReviewsOf(added), 6);
    EXPECT_THAT(m_host.notified(), IsEmpty());

    m_services.change([](ServiceScript& s) { s.reviews[300].push_back(writtenAt(kNow + 330min, "b-later", 3)); });
    runPass(kNow + 6h);
    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 300", true, 1, 3.0})));
}

std::string readNothingName(const testing::TestParamInfo<ReadNothing>& row)
{
    const char* names[] = {"firstPageFails", "firstPageIsNoFeed", "quitFirst"};
    return names[static_cast<int>(row.param)];
}

INSTANTIATE_TEST_SUITE_P(Table, ReviewPassReadNothing,
                         testing::Values(ReadNothing::firstPageFails, ReadNothing::firstPageIsNoFeed,
                                         ReadNothing::quitFirst),
                         readNothingName);

// New reviews of a feed read before are announced once: by the pass that stored them, or, when the
// quit or a database failure ended that pass before it announced, by the next pass that completes;
// when Refresh Now runs a whole pass while the hourly one waits between two feeds, by whichever of
// them completes first.
enum class StoringPass { completes, quitAfterStoring, databaseFailsAfterStoring, anotherPassRunsMeanwhile };

class ReviewPassNews : public ReviewPassTest, public testing::WithParamInterface<StoringPass> {};

TEST_P(ReviewPassNews, AreAnnouncedOnceByThePassThatStoredThemOrTheNextThatCompletes)
{
    m_services.change([](ServiceScript& s) { s.reviews = {{100, reviewsOf("a", 2)}, {200, reviewsOf("c", 1)}}; });
    runPass(kNow);

    m_services.change([](ServiceScript& s) {
        s.reviews[100].push_back(writtenAt(kNow + 10min, "a-new1", 4));
        s.reviews[100].push_back(writtenAt(kNow + 20min, "a-new2", 1));
        s.reviews[200].push_back(writtenAt(kNow + 20min, "c-new", 3));
    });
    // The competitor's feed is read after the own app's.
    bool ended = false;
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (ended || request.path.find("/id=200/") == std::string::npos)
            return std::nullopt;
        ended = true;
        switch (GetParam()) {
        case StoringPass::completes:
            return std::nullopt;
        case StoringPass::quitAfterStoring:
            return ServiceReply::thrown(std::make_exception_ptr(CancellationError()));
        case StoringPass::databaseFailsAfterStoring:
            refuseReviews(true);
            return std::nullopt;
        case StoringPass::anotherPassRunsMeanwhile:
            runPass(kNow + 1h + 1min);
            EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 100", true, 2, 2.5})));
            return std::nullopt;
        }
        return std::nullopt;
    });
    runPass(kNow + 1h);
    ASSERT_TRUE(ended);
    refuseReviews(false);
    EXPECT_EQ(storedReviewsOf(1), 4);
    if (GetParam() == StoringPass::quitAfterStoring || GetParam() == StoringPass::databaseFailsAfterStoring) {
        EXPECT_THAT(m_host.notified(), IsEmpty());
    }

    runPass(kNow + 2h);
    runPass(kNow + 3h);
    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 100", true, 2, 2.5})));
}

std::string storingPassName(const testing::TestParamInfo<StoringPass>& row)
{
    const char* names[] = {"completes", "quitAfterStoring", "databaseFailsAfterStoring", "anotherPassRunsMeanwhile"};
    return names[static_cast<int>(row.param)];
}

INSTANTIATE_TEST_SUITE_P(Table, ReviewPassNews,
                         testing::Values(StoringPass::completes, StoringPass::quitAfterStoring,
                                         StoringPass::databaseFailsAfterStoring,
                                         StoringPass::anotherPassRunsMeanwhile),
                         storingPassName);

// A keyword in a new market opens a new feed of an app read before: its backlog is no news either.
TEST_F(ReviewPassTest, ANewMarketOfACollectedAppStoresItsBacklogSilently)
{
    m_services.change([](ServiceScript& s) { s.reviews = {{100, reviewsOf("a", 3)}}; });
    runPass(kNow);
    runPass(kNow + 1h);

    m_db.write([](Database& db) {
        for (const char* storefront : {"us", "de"}) {
            Keyword keyword{.appID = 1, .text = "notes", .storefront = storefront};
            insert(db, keyword);
        }
    });
    runPass(kNow + 2h);
    EXPECT_EQ(storedReviewsOf(1), 6);
    EXPECT_THAT(m_host.notified(), IsEmpty());

    m_services.change([](ServiceScript& s) { s.reviews[100].push_back(writtenAt(kNow + 150min, "a-later", 2)); });
    runPass(kNow + 3h);
    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 100", true, 2, 2.0})));
}

// A page without entries after a full page, below what a feed's first read stored, is never taken
// for the feed's end, however often and however far apart it comes so: every pass that reaches
// what is stored asks it once (Refresh Now a minute later, hourly passes for three days), and
// where it answers with reviews reads on, even where it comes without entries again in that pass.
// Once it answers, the backlog is stored whole, silently, and a later review is announced once.
struct PageWithoutEntriesCase {
    const char* name;
    bool (*withoutEntries)(int request); // whether page 4's n-th request, from 1, comes without entries
    std::vector<std::chrono::minutes> passes; // after the app is added, while that may happen
    int storedMeanwhile;
    int requestsAPass; // of each of those passes but the first; 0: not counted
};

void PrintTo(const PageWithoutEntriesCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::chrono::minutes> hourly(int passes)
{
    std::vector<std::chrono::minutes> times;
    for (int hour = 1; hour <= passes; ++hour)
        times.push_back(std::chrono::hours(hour));
    return times;
}

class ReviewPassPageWithoutEntries : public ReviewPassTest,
                                     public testing::WithParamInterface<PageWithoutEntriesCase> {};

TEST_P(ReviewPassPageWithoutEntries, BelowWhatIsStoredIsNeverTheEnd)
{
    const PageWithoutEntriesCase& c = GetParam();
    runFirstPassInPagesOfTwo();
    const std::int64_t added = addApp(300, true);
    // Pages [b9 b8] [b7 b6] [b5 b4] [b3 b2] [b1].
    m_services.change([](ServiceScript& s) { s.reviews[300] = reviewsOf("b", 9, 4); });
    int pageFour = 0;
    int requestsOfPass = 0;
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.path.find("/id=300/") == std::string::npos)
            return std::nullopt;
        ++requestsOfPass;
        if (request.path.find("/page=4/") != std::string::npos && c.withoutEntries(++pageFour))
            return m_services.pageWithoutEntries();
        return std::nullopt;
    });
    for (std::size_t pass = 0; pass < c.passes.size(); ++pass) {
        requestsOfPass = 0;
        runPass(kNow + c.passes[pass]);
        if (pass > 0 && c.requestsAPass > 0) {
            EXPECT_EQ(requestsOfPass, c.requestsAPass) << "pass " << pass + 1;
        }
    }
    EXPECT_EQ(storedReviewsOf(added), c.storedMeanwhile);
    EXPECT_EQ(feedsReadWhole(), (std::vector<std::string>{}));

    m_services.setHook({});
    const TimePoint answered = kNow + c.passes.back() + 1h;
    runPass(answered);
    EXPECT_EQ(storedReviewsOf(added), 9);
    EXPECT_EQ(feedsReadWhole(), (std::vector<std::string>{"3 us"}));
    EXPECT_THAT(m_host.notified(), IsEmpty());

    m_services.change([&](ServiceScript& s) { s.reviews[300].push_back(writtenAt(answered + 30min, "b-later", 3)); });
    runPass(answered + 1h);
    runPass(answered + 2h);
    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 300", true, 1, 3.0})));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReviewPassPageWithoutEntries,
    testing::Values(
        PageWithoutEntriesCase{"toTheFirstReadAndRefreshNowAMinuteLater", [](int request) { return request <= 2; },
                               {60min, 61min}, 6, 2},
        PageWithoutEntriesCase{"forThreeDaysOfPasses", [](int request) { return request <= 73; }, hourly(73), 6, 2},
        // The pass after the first read jumps to page 4, which answers but does not join what is
        // stored, goes back to page 3 and asks page 4 again in order.
        PageWithoutEntriesCase{"thenWithReviewsThenWithoutInOnePass",
                               [](int request) { return request == 1 || request == 3; }, {60min, 120min}, 8, 0}),
    [](const testing::TestParamInfo<PageWithoutEntriesCase>& row) { return std::string(row.param.name); });

// A storefront first read without reviews (an app added before its launch) then gets more new
// reviews than a page holds; page 2 comes without entries to two passes and to Refresh Now between
// them. Nothing tells that the feed ends there: every review is stored once page 2 answers, and
// each announced once, page 1's by the pass that stored them, the rest by the one that did.
TEST_F(ReviewPassTest, NewsOfAFeedFirstReadEmptyIsStoredWholeWhenItsSecondPageAnswers)
{
    runFirstPassInPagesOfTwo();
    addApp(300, true);
    runPass(kNow + 1h);

    // Pages [n5 n4] [n3 n2] [n1].
    m_services.change([](ServiceScript& s) {
        for (int i = 1; i <= 5; ++i)
            s.reviews[300].push_back(writtenAt(kNow + 70min + i * 1min, "n" + std::to_string(i), i));
    });
    int met = 0;
    faultAt(PageFault{"withoutEntries", 2, FaultKind::withoutEntries, 3}, met, 300);
    runPass(kNow + 2h);
    runPass(kNow + 2h + 1min); // Refresh Now
    runPass(kNow + 3h);
    EXPECT_EQ(met, 3);
    EXPECT_EQ(storedReviewsOf(3), 2);

    runPass(kNow + 4h);
    runPass(kNow + 5h);
    EXPECT_EQ(storedReviewsOf(3), 5);
    EXPECT_THAT(m_host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 300", true, 2, 4.5}),
                                               ElementsAre(NewReviewsResult{"App 300", true, 3, 2.0})));
}

// The feed has put the app's own entry first on page 1, before the reviews. A competitor's page
// carrying it makes no full page larger than the service's: another app's first read that meets a
// page without entries after a full page takes it for no end, and stores its backlog whole.
TEST_F(ReviewPassTest, TheAppsOwnEntryOnAPageDoesNotMakeFullPagesLookShort)
{
    m_services.change([](ServiceScript& s) {
        s.reviews = {{100, reviewsOf("a", 2)}, {200, reviewsOf("c", 3)}};
        s.reviewsPerPage = 2;
        s.appEntryOnPageOne = {200};
    });
    runPass(kNow);
    EXPECT_EQ(storedReviewsOf(2), 3);

    // Pages [b7 b6] [b5 b4] [b3 b2] [b1].
    const std::int64_t added = addApp(300, true);
    m_services.change([](ServiceScript& s) { s.reviews[300] = reviewsOf("b", 7); });
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        if (request.path.find("/page=3/id=300/") == std::string::npos)
            return std::nullopt;
        m_services.setHook({});
        return m_services.pageWithoutEntries();
    });
    runPass(kNow + 1h);
    EXPECT_EQ(storedReviewsOf(added), 4);
    runPass(kNow + 2h);
    EXPECT_EQ(storedReviewsOf(added), 7);
    EXPECT_THAT(m_host.notified(), IsEmpty());
}

// A profile whose feeds are all shorter than the service's page of 50: each is its own last page,
// so a pass without news asks each feed's page 1 alone, from the first such pass on; the largest of
// them is no full page, as it would be if the pages read alone told the full page.
TEST_F(ReviewPassTest, FeedsShorterThanTheServicesPageCostOneRequestAPass)
{
    ServiceEndpoints endpoints = endpointsAt("https://services.test");
    endpoints.reviewFeedPage = 50;
    TestPassHost host{m_db, m_http, endpoints, kNow};
    m_services.change([](ServiceScript& s) { s.reviews = {{100, reviewsOf("a", 30)}, {200, reviewsOf("c", 12)}}; });
    std::map<std::string, int> requests;
    m_services.setHook([&](const ServiceRequest& request) -> std::optional<ServiceReply> {
        ++requests[request.path.substr(request.path.find("/id=") + 4, 3)];
        return std::nullopt;
    });
    const auto pass = [&](TimePoint at) {
        requests.clear();
        m_services.change([&](ServiceScript& s) { s.serviceTime = at; });
        m_passes.runReviewCollection(host, at);
    };
    pass(kNow);
    EXPECT_EQ(m_db.read([](Database& db) { return fetchCount<Review>(db); }), 42);

    const std::map<std::string, int> onePerFeed{{"100", 1}, {"200", 1}};
    for (const auto later : {1h, 2h}) {
        pass(kNow + later);
        EXPECT_EQ(requests, onePerFeed);
    }
    m_services.change([](ServiceScript& s) { s.reviews[100].push_back(writtenAt(kNow + 150min, "a-later", 2)); });
    pass(kNow + 3h);
    pass(kNow + 4h);
    EXPECT_EQ(requests, onePerFeed);
    EXPECT_THAT(host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"App 100", true, 1, 2.0})));
}

// A file from before feeds were marked: an app with stored reviews has been read, so its review
// written since it was last read is news; an app without any has not, so its backlog is not.
TEST_F(ReviewPassTest, AfterAnUpgradeAnAppWithStoredReviewsAnnouncesAndOneWithoutDoesNot)
{
    const auto queue = DatabaseQueue::inMemory();
    AppDatabase::migrator().migrate(*queue, "v19");
    queue->write([](Database& db) {
        db.executeScript(R"(
INSERT INTO trackedApp (id, appStoreID, name, isMine) VALUES (1, 100, 'Mine', 1), (2, 300, 'Fresh', 1);
INSERT INTO review (appID, storefront, reviewID, author, rating, title, body, updatedAt, fetchedAt)
  VALUES (1, 'us', 'a1', 'Sam', 5, 'Title', 'Text', '2024-05-01 10:00:00.000', '2024-05-02 09:00:00.000');
)");
    });
    TestPassHost host{AppDatabase(queue), m_http, endpointsAt("https://services.test"), kNow};
    host.prefs().setDate(preference_key::lastReviewCollectionAt, kNow - 30h);
    m_services.change([](ServiceScript& s) {
        s.reviews = {{100, {{"a1"}, writtenAt(makeUTC(2024, 5, 10), "a2", 3)}}, {300, reviewsOf("b", 10)}};
    });

    m_passes.runReviewCollection(host, kNow);

    EXPECT_THAT(host.notified(), ElementsAre(ElementsAre(NewReviewsResult{"Mine", true, 1, 3.0})));
}

} // namespace
} // namespace ostrel
