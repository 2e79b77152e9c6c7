#include "OstrelKit/collect/ReviewCollector.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/reviews/ReviewsClient.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/Review.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/support/FakeHttpClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpClient;

const Url kStore("https://store.example.test");
// Long enough that a pause which was not cut short would never end.
constexpr auto kForever = std::chrono::hours(24);

struct FeedReview {
    std::string id;
    int rating = 5;
    std::string title = "Nice";
    std::string body = "Works well.";
};

std::string feed(const std::vector<FeedReview>& reviews)
{
    nlohmann::json entries = nlohmann::json::array();
    for (const FeedReview& review : reviews)
        entries.push_back({{"id", {{"label", review.id}}},
                           {"author", {{"name", {{"label", "Sam"}}}}},
                           {"title", {{"label", review.title}}},
                           {"content", {{"label", review.body}}},
                           {"updated", {{"label", "2024-05-01T10:00:00Z"}}},
                           {"im:rating", {{"label", std::to_string(review.rating)}}},
                           {"im:version", {{"label", "3.0"}}}});
    return nlohmann::json{{"feed", {{"entry", entries}}}}.dump();
}

FakeHttpClient::Reply feedReply(const std::vector<FeedReview>& reviews, std::function<void()> onRequest = {})
{
    FakeHttpClient::Reply reply;
    reply.body = feed(reviews);
    reply.onRequest = std::move(onRequest);
    return reply;
}

FakeHttpClient::Reply failure(std::exception_ptr error)
{
    FakeHttpClient::Reply reply;
    reply.error = std::move(error);
    return reply;
}

// Feeds are served by "<storefront> <App Store id>"; every request and every pause lands in one event log,
// so order and spacing show without any timing.
class ReviewCollectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_http->setHandler([this](const FakeHttpClient::Request& request) {
            // "/<storefront>/rss/customerreviews/page=1/id=<id>/sortby=mostrecent/json"
            const std::string path = request.url.path();
            const auto storefrontEnd = path.find('/', 1);
            const auto idStart = path.find("id=") + 3;
            const std::string event =
                path.substr(1, storefrontEnd - 1) + " " + path.substr(idStart, path.find('/', idStart) - idStart);
            m_events.push_back(event);
            if (request.stop.stop_requested()) // as the real transport does
                return failure(std::make_exception_ptr(CancellationError()));
            const auto it = m_feeds.find(event);
            return it == m_feeds.end() ? feedReply({}) : it->second;
        });
    }

    TrackedApp addApp(std::int64_t appStoreID, bool isMine, const std::vector<std::string>& keywordStorefronts = {})
    {
        TrackedApp app{.appStoreID = appStoreID, .name = "App " + std::to_string(appStoreID), .isMine = isMine};
        m_db.write([&](Database& db) {
            insert(db, app);
            int n = 0;
            for (const std::string& storefront : keywordStorefronts) {
                Keyword keyword{.appID = *app.id, .text = "keyword " + std::to_string(++n), .storefront = storefront};
                insert(db, keyword);
            }
        });
        return app;
    }

    // The engine's 1.5 s delay, with pauses logged instead of slept.
    ReviewCollector collector()
    {
        return ReviewCollector(m_db, std::make_shared<ReviewsClient>(m_http, kStore), 1500ms,
                               [this](std::chrono::steady_clock::duration duration, const std::stop_token&) {
                                   const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration);
                                   m_events.push_back("pause " + std::to_string(ms.count()));
                               });
    }

    std::vector<Review> stored() const
    {
        return m_db.read([](Database& db) { return Query<Review>().order("id").fetchAll(db); });
    }

    std::vector<std::string> storedIDs() const
    {
        std::vector<std::string> ids;
        for (const Review& review : stored())
            ids.push_back(review.storefront + " " + review.reviewID);
        return ids;
    }

    AppDatabase m_db = AppDatabase::inMemory();
    std::shared_ptr<FakeHttpClient> m_http = std::make_shared<FakeHttpClient>();
    std::map<std::string, FakeHttpClient::Reply> m_feeds;
    std::vector<std::string> m_events;
    const TimePoint m_now = makeUTC(2024, 5, 2, 8, 0, 0, 125);
};

TEST_F(ReviewCollectorTest, AsksEveryStorefrontOfEveryAppOneAtATimeAndSkipsFailures)
{
    addApp(100, true, {"us", "de", "us"}); // "us" twice: one request
    addApp(200, false);                    // no keywords: "us"
    addApp(300, false, {"gb"});
    FakeHttpClient::Reply unavailable;
    unavailable.status = 503;
    m_feeds["de 100"] = unavailable;
    m_feeds["us 100"] = feedReply({{.id = "a", .rating = 2}});
    m_feeds["us 200"] = failure(std::make_exception_ptr(TransportError("offline")));
    m_feeds["gb 300"] = feedReply({{.id = "c", .rating = 4}});

    const auto results = collector().collect(m_now);

    // No pause before the first request; one before every later one, after a failure too.
    EXPECT_EQ(m_events, (std::vector<std::string>{"de 100", "pause 1500", "us 100", "pause 1500", "us 200",
                                                  "pause 1500", "gb 300"}));
    EXPECT_EQ(results, (std::vector<NewReviewsResult>{{"App 100", true, 1, 2.0}, {"App 300", false, 1, 4.0}}));
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"us a", "gb c"}));
}

TEST_F(ReviewCollectorTest, StoresEachReviewOnceAndReportsOnlyWhatIsNew)
{
    const TrackedApp app = addApp(100, true, {"de", "us"});
    m_feeds["de 100"] = feedReply({{.id = "r1", .rating = 5, .title = "First"}});
    // The same id in another storefront is another review.
    m_feeds["us 100"] = feedReply({{.id = "r1", .rating = 4}, {.id = "r3", .rating = 4}});

    EXPECT_EQ(collector().collect(m_now), (std::vector<NewReviewsResult>{{"App 100", true, 3, 13.0 / 3.0}}));
    const std::vector<Review> first = stored();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], (Review{.id = first[0].id,
                                .appID = *app.id,
                                .storefront = "de",
                                .reviewID = "r1",
                                .author = "Sam",
                                .rating = 5,
                                .title = "First",
                                .body = "Works well.",
                                .version = "3.0",
                                .updatedAt = makeUTC(2024, 5, 1, 10),
                                .fetchedAt = m_now}));

    // Next run: r1 edited in "de" and one new review in "us".
    m_feeds["de 100"] = feedReply({{.id = "r1", .rating = 1, .title = "Edited"}});
    m_feeds["us 100"] = feedReply({{.id = "r4", .rating = 3}, {.id = "r1", .rating = 4}, {.id = "r3", .rating = 4}});
    EXPECT_EQ(collector().collect(m_now + 1h), (std::vector<NewReviewsResult>{{"App 100", true, 1, 3.0}}));

    const std::vector<Review> second = stored();
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(std::vector<Review>(second.begin(), second.begin() + 3), first); // first values kept
    EXPECT_EQ(second[3].reviewID, "r4");
    EXPECT_EQ(second[3].fetchedAt, m_now + 1h);

    // Nothing new: no entry at all.
    EXPECT_TRUE(collector().collect(m_now + 2h).empty());
}

// A duplicate is the only insert failure to pass over: a full database must not be reported as
// reviews processed.
TEST_F(ReviewCollectorTest, AStorageFailureOtherThanADuplicateEndsTheRun)
{
    addApp(100, true, {"de", "us"});
    addApp(200, false);
    m_feeds["de 100"] = feedReply({{.id = "kept"}});
    m_feeds["us 100"] = feedReply({{.id = "small"}, {.id = "large", .body = std::string(256 * 1024, 'x')}}, [this] {
        // No room for another page.
        m_db.write([](Database& db) { db.execute("PRAGMA max_page_count = 1"); });
    });

    try {
        collector().collect(m_now);
        ADD_FAILURE() << "the run must fail";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), sqlite_code::full);
    }
    // The earlier write stays; the failed one is undone whole; nothing further is asked.
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"de kept"}));
    EXPECT_EQ(m_events, (std::vector<std::string>{"de 100", "pause 1500", "us 100"}));
}

TEST_F(ReviewCollectorTest, AnAppRemovedWhileItsFeedLoadsIsPassedOver)
{
    const TrackedApp removed = addApp(100, true, {"de", "us"});
    addApp(200, false);
    m_feeds["de 100"] = feedReply({{.id = "gone"}}, [&] {
        m_db.write([&](Database& db) { deleteRecord<TrackedApp>(db, *removed.id); });
    });
    m_feeds["us 200"] = feedReply({{.id = "b", .rating = 3}});

    EXPECT_EQ(collector().collect(m_now), (std::vector<NewReviewsResult>{{"App 200", false, 1, 3.0}}));
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"us b"}));
    EXPECT_EQ(m_events, (std::vector<std::string>{"de 100", "pause 1500", "us 200"}));
}

// Stop cuts the real pause short without an error; the later requests still go out with the
// stopped token, and the transport fails them at once.
TEST_F(ReviewCollectorTest, StopEndsThePausesAndTheRunKeepsWhatItStored)
{
    addApp(100, true, {"de", "us"});
    addApp(200, false);
    std::stop_source stop;
    m_feeds["de 100"] = feedReply({{.id = "a", .rating = 4}}, [&] { stop.request_stop(); });
    m_feeds["us 100"] = feedReply({{.id = "never"}});
    m_feeds["us 200"] = feedReply({{.id = "never"}});

    const ReviewCollector realPauses(m_db, std::make_shared<ReviewsClient>(m_http, kStore), kForever);
    EXPECT_EQ(realPauses.collect(m_now, stop.get_token()),
              (std::vector<NewReviewsResult>{{"App 100", true, 1, 4.0}}));
    EXPECT_EQ(m_events, (std::vector<std::string>{"de 100", "us 100", "us 200"}));
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"de a"}));
}

} // namespace
} // namespace ostrel
