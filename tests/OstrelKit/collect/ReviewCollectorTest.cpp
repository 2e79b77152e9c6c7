#include "OstrelKit/collect/ReviewCollector.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/reviews/ReviewsClient.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/Review.h"
#include "OstrelKit/store/ReviewFeed.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/FeedText.h"
#include "tests/support/HeapMeter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::FakeHttpClient;

const Url kStore("https://store.example.test");
// The feeds here page by small numbers: the full page is what the pages show.
constexpr std::size_t kLearntPage = 0;
// Long enough that a pause which was not cut short would never end.
constexpr auto kForever = std::chrono::hours(24);

// The date reviews have unless a case gives one: before every run of the suite.
const TimePoint kReviewDate = makeUTC(2024, 5, 1, 10);
// The service's own time on every page it sends: before the suite's first run, by this machine's
// clock.
const TimePoint kServed = makeUTC(2024, 5, 2, 7, 59, 30);

struct FeedReview {
    std::string id;
    int rating = 5;
    std::string title = "Nice";
    std::string body = "Works well.";
    TimePoint updated = kReviewDate;
};

std::string feed(const std::vector<FeedReview>& reviews)
{
    nlohmann::json entries = nlohmann::json::array();
    for (const FeedReview& review : reviews)
        entries.push_back({{"id", {{"label", review.id}}},
                           {"author", {{"name", {{"label", "Sam"}}}}},
                           {"title", {{"label", review.title}}},
                           {"content", {{"label", review.body}}},
                           {"updated", {{"label", test::feedDate(review.updated)}}},
                           {"im:rating", {{"label", std::to_string(review.rating)}}},
                           {"im:version", {{"label", "3.0"}}}});
    return test::feedDocument(entries, kServed);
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

// Feeds are served by "<storefront> <App Store id>" for their first page and by "… p<n>" for a later
// one; pages nobody scripted hold no reviews. Every request and every pause lands in one event log,
// so order and spacing show without any timing.
class ReviewCollectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_http->setHandler([this](const FakeHttpClient::Request& request) {
            // "/<storefront>/rss/customerreviews/page=<n>/id=<id>/sortby=mostrecent/json"
            const std::string path = request.url.path();
            const auto storefrontEnd = path.find('/', 1);
            const auto pageStart = path.find("page=") + 5;
            const std::string page = path.substr(pageStart, path.find('/', pageStart) - pageStart);
            const auto idStart = path.find("id=") + 3;
            const std::string event = path.substr(1, storefrontEnd - 1) + " "
                + path.substr(idStart, path.find('/', idStart) - idStart) + (page == "1" ? "" : " p" + page);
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
        return ReviewCollector(m_db, std::make_shared<ReviewsClient>(m_http, kStore), 1500ms, kLearntPage,
                               [this](std::chrono::steady_clock::duration duration, const std::stop_token&) {
                                   const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration);
                                   m_events.push_back("pause " + std::to_string(ms.count()));
                               });
    }

    // Serves `newestFirst` as the feed of `key` ("<storefront> <App Store id>") in pages of
    // `perPage`, with the pages past the last one empty.
    void servePages(const std::string& key, const std::vector<FeedReview>& newestFirst, std::size_t perPage = 2)
    {
        for (std::size_t page = 1; page <= 10; ++page) {
            const auto from = std::min(newestFirst.size(), (page - 1) * perPage);
            const auto to = std::min(newestFirst.size(), page * perPage);
            m_feeds[key + (page == 1 ? "" : " p" + std::to_string(page))] =
                feedReply(std::vector<FeedReview>(newestFirst.begin() + from, newestFirst.begin() + to));
        }
    }

    // The requests made, without the pauses between them.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> made;
        for (const std::string& event : m_events)
            if (!event.starts_with("pause"))
                made.push_back(event);
        return made;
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

    // The reviews held for announcement, as "<storefront> <review id>", in the order stored.
    std::vector<std::string> heldForAnnouncement() const
    {
        return m_db.read([](Database& db) {
            return db.fetchColumn<std::string>("SELECT r.storefront || ' ' || r.reviewID FROM unannouncedReview u "
                                               "JOIN review r ON r.id = u.reviewID ORDER BY r.id");
        });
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

    // No pause before the first request; one before every later one, after a failure too. A page of
    // nothing but new reviews is followed by the next, which here holds none.
    EXPECT_EQ(m_events,
              (std::vector<std::string>{"de 100", "pause 1500", "us 100", "pause 1500", "us 100 p2", "pause 1500",
                                        "us 200", "pause 1500", "gb 300", "pause 1500", "gb 300 p2"}));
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

// On a new database the first feed read may hold no review: it is recorded as read, so that its
// first review is news, and the run goes on. News begins at the service's own time of that reply,
// and at this machine's only where the reply does not give it.
TEST_F(ReviewCollectorTest, AFeedWithoutReviewsReadFirstIsRecorded)
{
    const TrackedApp app = addApp(100, true, {"de", "gb", "us"});
    m_feeds["gb 100"].body = R"({"feed":{"author":{"name":{"label":"App Store"}},"updated":{"label":"now"}}})";
    m_feeds["us 100"] = feedReply({{.id = "a", .rating = 3}});

    EXPECT_EQ(collector().collect(m_now), (std::vector<NewReviewsResult>{{"App 100", true, 1, 3.0}}));
    EXPECT_EQ(requests(), (std::vector<std::string>{"de 100", "gb 100", "us 100", "us 100 p2"}));
    const auto newsAfter = [&](const char* storefront) {
        const auto feed
            = m_db.read([&](Database& db) { return fetchOne<ReviewFeed>(db, *app.id, std::string(storefront)); });
        return feed ? std::optional(feed->newsAfter) : std::nullopt;
    };
    EXPECT_EQ(newsAfter("de"), kServed);
    EXPECT_EQ(newsAfter("gb"), m_now);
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
    EXPECT_EQ(m_events, (std::vector<std::string>{"de 100", "pause 1500", "de 100 p2", "pause 1500", "us 100"}));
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
    EXPECT_EQ(m_events, (std::vector<std::string>{"de 100", "pause 1500", "us 200", "pause 1500", "us 200 p2"}));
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

    const ReviewCollector realPauses(m_db, std::make_shared<ReviewsClient>(m_http, kStore), kForever, kLearntPage);
    EXPECT_EQ(realPauses.collect(m_now, stop.get_token()),
              (std::vector<NewReviewsResult>{{"App 100", true, 1, 4.0}}));
    EXPECT_EQ(m_events, (std::vector<std::string>{"de 100", "de 100 p2", "us 100", "us 200"}));
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"de a"}));
}

// More new reviews than one page holds arrive between two runs: the pages are read in order until
// one reaches down to what the earlier run read whole; what is new there is held for announcement.
TEST_F(ReviewCollectorTest, ReadsFurtherPagesUntilOneReachesWhatWasReadBefore)
{
    addApp(100, true, {"us"});
    m_feeds["us 100"]
        = feedReply({{.id = "old", .rating = 1}, {.id = "older", .rating = 2, .updated = kReviewDate - 1h}});
    m_feeds["us 100 p2"] = feedReply({{.id = "oldest", .rating = 3, .updated = kReviewDate - 2h}});
    EXPECT_EQ(collector().collect(m_now), (std::vector<NewReviewsResult>{{"App 100", true, 3, 2.0}}));
    // Its last page was short, so the feed was read to its end: a run without news asks page 1.
    m_events.clear();
    EXPECT_TRUE(collector().collect(m_now + 30min).empty());
    EXPECT_EQ(requests(), (std::vector<std::string>{"us 100"}));

    m_events.clear();
    const auto at = [&](int minutes) { return m_now + std::chrono::minutes(minutes); };
    m_feeds["us 100"] = feedReply({{.id = "n1", .rating = 5, .updated = at(30)}, {.id = "n2", .rating = 4, .updated = at(20)}});
    m_feeds["us 100 p2"] = feedReply({{.id = "n3", .rating = 3, .updated = at(10)},
                                      {.id = "old"},
                                      {.id = "older", .rating = 2, .updated = kReviewDate - 1h}});
    m_feeds["us 100 p3"] = feedReply({{.id = "never"}});

    EXPECT_EQ(collector().collect(m_now + 1h), (std::vector<NewReviewsResult>{{"App 100", true, 3, 4.0}}));
    // Everything new on the page that reached it is kept, and no page after it is asked.
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"us old", "us older", "us oldest", "us n1", "us n2", "us n3"}));
    EXPECT_EQ(m_events, (std::vector<std::string>{"us 100", "pause 1500", "us 100 p2"}));
    // Only what was written after the newest review of the feed's first read is news.
    EXPECT_EQ(heldForAnnouncement(), (std::vector<std::string>{"us n1", "us n2", "us n3"}));
}

// A read that stopped short of the feed's end (here page 5 failed) is gone on with by the next run:
// from page 1 down to what was read, then straight to the page it stopped after, which must begin
// within what was read so that nothing between lies unread; else the pages are read in order.
struct ResumeCase {
    const char* name;
    std::vector<std::string> added;   // newest first, on top of the feed before the second run
    std::vector<std::string> removed; // from the feed before the second run
    std::vector<std::string> requests;
    // Those of every run without news after it: page 1, and where the feed's last page is full, the
    // page after it, which may yet hold reviews.
    std::vector<std::string> quiet;
};

void PrintTo(const ResumeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReviewCollectorResume : public ReviewCollectorTest, public testing::WithParamInterface<ResumeCase> {};

TEST_P(ReviewCollectorResume, ReadsOnWhereTheLastReadStopped)
{
    const ResumeCase& c = GetParam();
    addApp(100, true, {"us"});
    // b12 … b1, newest first, a minute apart; six pages of two.
    std::vector<FeedReview> feedList;
    for (int i = 12; i >= 1; --i)
        feedList.push_back({.id = "b" + std::to_string(i), .updated = kReviewDate + std::chrono::minutes(i)});
    servePages("us 100", feedList);
    FakeHttpClient::Reply unavailable;
    unavailable.status = 503;
    m_feeds["us 100 p5"] = unavailable;
    collector().collect(m_now);
    EXPECT_EQ(storedIDs().size(), 8u);

    std::vector<FeedReview> added;
    for (const std::string& id : c.added)
        added.push_back({.id = id, .updated = m_now + std::chrono::minutes(30 - static_cast<int>(added.size()))});
    std::erase_if(feedList, [&](const FeedReview& review) { return std::ranges::count(c.removed, review.id) > 0; });
    feedList.insert(feedList.begin(), added.begin(), added.end());
    servePages("us 100", feedList);
    m_events.clear();
    collector().collect(m_now + 1h);

    EXPECT_EQ(requests(), c.requests);
    EXPECT_EQ(storedIDs().size(), 12u + c.added.size());
    std::vector<std::string> held;
    for (const std::string& id : c.added)
        held.push_back("us " + id);
    EXPECT_EQ(heldForAnnouncement(), held);

    // Read on from there, the feed is read only down to what is stored from now on.
    for (const auto later : {2h, 3h}) {
        m_events.clear();
        collector().collect(m_now + later);
        EXPECT_EQ(requests(), c.quiet);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReviewCollectorResume,
    testing::Values(
        ResumeCase{"feedUnchanged",
                   {},
                   {},
                   {"us 100", "us 100 p4", "us 100 p5", "us 100 p6", "us 100 p7"},
                   {"us 100", "us 100 p7"}},
        // Two new reviews push the rest a page down: page 4 now begins above where the read
        // stopped.
        ResumeCase{"newReviewsOnTop",
                   {"n2", "n1"},
                   {},
                   {"us 100", "us 100 p2", "us 100 p4", "us 100 p5", "us 100 p6", "us 100 p7", "us 100 p8"},
                   {"us 100", "us 100 p8"}},
        // Three reviews taken off the feed pull the rest up: page 4 now begins below where the read
        // stopped, past b4, which no run has read.
        ResumeCase{"reviewsRemoved",
                   {},
                   {"b10", "b9", "b8"},
                   {"us 100", "us 100 p4", "us 100 p2", "us 100 p3", "us 100 p4", "us 100 p5", "us 100 p6"},
                   {"us 100"}}),
    [](const testing::TestParamInfo<ResumeCase>& row) { return std::string(row.param.name); });

TEST_F(ReviewCollectorTest, PagingEndsAfterTenPagesOrAtTheFirstFailureKeepingWhatWasStored)
{
    addApp(100, true, {"de", "us"});
    for (int page = 1; page <= 12; ++page)
        m_feeds["de 100" + (page == 1 ? std::string() : " p" + std::to_string(page))]
            = feedReply({{.id = "de" + std::to_string(page)}});
    m_feeds["us 100"] = feedReply({{.id = "u1", .rating = 2}});
    FakeHttpClient::Reply unavailable;
    unavailable.status = 503;
    m_feeds["us 100 p2"] = unavailable;
    m_feeds["us 100 p3"] = feedReply({{.id = "never"}});

    const auto results = collector().collect(m_now);

    EXPECT_EQ(results, (std::vector<NewReviewsResult>{{"App 100", true, 11, (10 * 5 + 2) / 11.0}}));
    std::vector<std::string> requests;
    for (const std::string& event : m_events)
        if (!event.starts_with("pause"))
            requests.push_back(event);
    EXPECT_EQ(requests,
              (std::vector<std::string>{"de 100", "de 100 p2", "de 100 p3", "de 100 p4", "de 100 p5", "de 100 p6",
                                        "de 100 p7", "de 100 p8", "de 100 p9", "de 100 p10", "us 100", "us 100 p2"}));
    EXPECT_EQ(storedIDs().size(), 11u);
    EXPECT_EQ(storedIDs().back(), "us u1");
}

// A feed page of about `bytes` holding nothing but new reviews of about a kilobyte each, written
// out directly so the generator itself holds no more than the page.
std::string fullPage(int page, std::size_t bytes)
{
    const std::string text(800, 'x');
    std::string body = R"({"feed":{"entry":[)";
    for (int i = 0; body.size() < bytes; ++i)
        body += (i ? "," : "") + R"({"id":{"label":")"s + std::to_string(page) + "-" + std::to_string(i)
            + R"("},"author":{"name":{"label":"Sam"}},"title":{"label":"Nice"},"content":{"label":")" + text
            + R"("},"updated":{"label":"2024-05-01T10:00:00Z"},"im:rating":{"label":"4"}})";
    return body + "]}}";
}

// A feed whose pages are all full and new: the pages of one storefront share one budget, so the
// read ends before ten pages of the transport's largest reply, with what it stored kept.
TEST_F(ReviewCollectorTest, AFeedOfEndlessFullPagesEndsAtTheBudget)
{
    addApp(100, true, {"us"});
    constexpr std::size_t kPageBytes = 6u << 20;
    std::vector<std::size_t> served;
    m_http->setHandler([&](const FakeHttpClient::Request&) {
        FakeHttpClient::Reply reply;
        reply.body = fullPage(static_cast<int>(served.size()) + 1, kPageBytes);
        served.push_back(reply.body.size());
        return reply;
    });

    const test::HeapMeter meter;
    const auto results = collector().collect(m_now);
    const std::size_t peak = meter.peakBytes();

    // Pages are asked for until the one that takes the total past the budget.
    ASSERT_GE(served.size(), 2u);
    EXPECT_LT(served.size(), 10u);
    const std::size_t kept = std::accumulate(served.begin(), served.end() - 1, std::size_t{0});
    EXPECT_LE(kept, PagedReadBudget::kDefaultBytes);
    EXPECT_GT(kept + served.back(), PagedReadBudget::kDefaultBytes);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(storedIDs().size(), static_cast<std::size_t>(results[0].newCount));
    EXPECT_EQ(storedIDs().back().substr(0, 5), "us " + std::to_string(served.size() - 1) + "-");
    // One page at a time is held (as served, in the transport and in the client, and its reviews),
    // never the pages read together.
    EXPECT_LT(peak, 5 * kPageBytes);
}

} // namespace
} // namespace ostrel
