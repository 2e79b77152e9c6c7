/*
 * Checks RankCollector runs: for each selected keyword one App Store search, then a write of a
 * rank snapshot for every tracked app, app versions seen in the results, and the keyword's
 * difficulty. The fixture stores apps and keywords in an in-memory database and answers searches
 * through a FakeHttpClient whose replies or handler decide success, failure, cancellation, and
 * side effects during a request. Parameterized suites cover the pause between keywords and stop
 * requests, and how difficulty comes from the rating counts of the first ten results. The
 * remaining tests cover concurrent writes during a search, the optional community client,
 * duplicate versions, and records removed mid-run.
 */
#include "OstrelKit/collect/RankCollector.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/collect/AppVersions.h"
#include "OstrelKit/store/AppVersion.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/OstrelKit/collect/RankTestSupport.h"
#include "tests/support/FakeHttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpClient;
using test::Hit;
using test::searchReply;

// Base URLs for the search and community clients; requests only go to the fake transport.
const Url kAppStore("https://itunes.example.test");
const Url kCommunity("https://pulse.example.test");

// Long enough that a run which paused where it must not would never finish.
constexpr auto kForever = std::chrono::hours(24);

class RankCollectorTest : public testing::Test {
protected:
    TrackedApp addApp(std::int64_t appStoreID, bool isMine)
    {
        TrackedApp app{.appStoreID = appStoreID, .name = "App " + std::to_string(appStoreID), .isMine = isMine};
        m_db.write([&](Database& db) { insert(db, app); });
        return app;
    }

    Keyword addKeyword(std::int64_t appID, std::string text, std::optional<int> difficulty = std::nullopt)
    {
        Keyword keyword{.appID = appID, .text = std::move(text), .storefront = "us", .difficulty = difficulty};
        m_db.write([&](Database& db) { insert(db, keyword); });
        return keyword;
    }

    // The delay is the pause between keywords; the optional PulseClient adds a community post per
    // search.
    RankCollector collector(std::chrono::steady_clock::duration delay = 0s,
                            std::optional<PulseClient> pulse = std::nullopt) const
    {
        return RankCollector(m_db, ITunesClient(m_http, kAppStore), delay, std::move(pulse));
    }

    std::vector<RankSnapshot> snapshotsOf(const Keyword& keyword) const
    {
        return m_db.read([&](Database& db) {
            // Ordered by appID, so for apps added own-then-competitor the own app's snapshot comes
            // first.
            return Query<RankSnapshot>().filter("keywordID = ?", *keyword.id).order("appID").fetchAll(db);
        });
    }

    std::optional<int> storedDifficulty(const Keyword& keyword) const
    {
        return m_db.read([&](Database& db) { return fetchOne<Keyword>(db, *keyword.id)->difficulty; });
    }

    std::vector<std::string> searchedTerms() const
    {
        std::vector<std::string> terms;
        // Keeps only the "term" item of each request, in the order the requests were sent.
        for (const auto& request : m_http->requests())
            for (const auto& [key, value] : request.url.queryItems())
                if (key == "term")
                    terms.push_back(value);
        return terms;
    }

    AppDatabase m_db = AppDatabase::inMemory();
    std::shared_ptr<FakeHttpClient> m_http = std::make_shared<FakeHttpClient>();
    // Carries milliseconds, so an equality check on fetchedAt also shows they survive the store.
    const TimePoint m_now = makeUTC(2024, 3, 9, 14, 5, 7, 250);
};

TEST_F(RankCollectorTest, NothingToCheckSendsNoRequest)
{
    // A day's delay would hang the test if any run paused, and none does with nothing to search.
    const RankCollector rankCollector = collector(kForever);
    EXPECT_EQ(rankCollector.collectAll(m_now), CollectionSummary{});

    // Apps but no keywords.
    addApp(100, true);
    EXPECT_EQ(rankCollector.collectAll(m_now), CollectionSummary{});
    EXPECT_EQ(rankCollector.collectMissing(m_now), CollectionSummary{});
    EXPECT_EQ(rankCollector.collectStale(m_now, 0s), CollectionSummary{});
    EXPECT_EQ(m_http->requestCount(), 0u);
}

TEST_F(RankCollectorTest, OneSearchGivesEveryTrackedAppASnapshotAtTheRunsTime)
{
    const TrackedApp own = addApp(100, true);
    const TrackedApp competitor = addApp(200, false);
    const Keyword keyword = addKeyword(*own.id, "habit tracker");
    // The competitor at 7 and again at 9; the own app absent. Rating counts 10…100 → median 60 → 3.
    std::vector<Hit> hits;
    for (std::int64_t i = 1; i <= 10; ++i)
        hits.push_back({.trackId = i == 7 || i == 9 ? 200 : 900 + i, .userRatingCount = i * 10});
    m_http->reply(searchReply(hits));

    // A single keyword never pauses: with a day's delay the run still ends.
    EXPECT_EQ(collector(kForever).collectAll(m_now), (CollectionSummary{1, 0}));

    const auto requests = m_http->requests();
    ASSERT_EQ(requests.size(), 1u);
    // The term and storefront come from the keyword; media, entity and the 200-result limit are
    // fixed by the collector.
    const QueryItems expectedQuery{{"term", "habit tracker"}, {"country", "us"}, {"media", "software"},
                                   {"entity", "software"}, {"limit", "200"}};
    EXPECT_EQ(requests[0].url.queryItems(), expectedQuery);

    // The own app's snapshot has no rank, and the competitor's rank is its first position, 7, not
    // 9.
    EXPECT_EQ(snapshotsOf(keyword),
              (std::vector<RankSnapshot>{{.id = 1, .keywordID = *keyword.id, .appID = *own.id, .fetchedAt = m_now},
                                         {.id = 2, .keywordID = *keyword.id, .appID = *competitor.id, .rank = 7,
                                          .fetchedAt = m_now}}));
    EXPECT_EQ(storedDifficulty(keyword), 3);
}

// Three keywords of one app; the transport can fail a search, cancel it, or request stop while
// answering it. The delay is 0: a pause with stop requested still ends the run at once, so
// whether a pause came shows without timing.
struct RunCase {
    // Used as the test name suffix and by PrintTo.
    const char* name;
    int stopDuring = 0;       // 1-based search during which stop is requested
    int unavailable = 0;      // search answered with 503
    int cancelled = 0;        // search that fails with CancellationError
    bool throws = false;      // the run ends with CancellationError
    std::size_t searches = 0; // searches sent
    // Only compared when the run does not throw.
    CollectionSummary summary{};
    // One entry per keyword, in the order "one", "two", "three".
    std::vector<bool> stored; // which keywords got snapshots
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RankRun : public RankCollectorTest, public testing::WithParamInterface<RunCase> {};

TEST_P(RankRun, PausesBetweenKeywordsAndCountsFailuresPerKeyword)
{
    const RunCase& c = GetParam();
    const TrackedApp own = addApp(100, true);
    addApp(200, false);
    const std::vector<Keyword> keywords{addKeyword(*own.id, "one"), addKeyword(*own.id, "two"),
                                        addKeyword(*own.id, "three")};

    std::stop_source stopSource;
    // Counts searches across calls of the handler, so each case can act on the nth search.
    std::atomic<int> searches = 0;
    m_http->setHandler([&](const FakeHttpClient::Request&) {
        const int n = ++searches;
        FakeHttpClient::Reply reply;
        // The competitor (200) is first and the own app (100) second, so stored ranks are 1 and 2.
        reply.body = searchReply({{.trackId = 200}, {.trackId = 100}});
        if (n == c.unavailable)
            reply.status = 503;
        if (n == c.cancelled)
            reply.error = std::make_exception_ptr(CancellationError());
        if (n == c.stopDuring)
            reply.onRequest = [&] { stopSource.request_stop(); };
        return reply;
    });

    // A stop seen at a pause makes the whole run throw; no summary is returned for it.
    if (c.throws)
        EXPECT_THROW(collector().collectAll(m_now, stopSource.get_token()), CancellationError);
    else
        EXPECT_EQ(collector().collectAll(m_now, stopSource.get_token()), c.summary);

    EXPECT_EQ(m_http->requestCount(), c.searches);
    const std::vector<std::string> terms{"one", "two", "three"};
    // The searches sent are always the first c.searches keywords in order, so a stop or failure
    // never skips ahead.
    EXPECT_EQ(searchedTerms(), std::vector<std::string>(terms.begin(), terms.begin() + static_cast<long>(c.searches)));
    for (const auto& request : m_http->requests())
        EXPECT_EQ(request.stop, stopSource.get_token()) << "the run's token reaches the transport";
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        const auto snapshots = snapshotsOf(keywords[i]);
        if (!c.stored[i]) {
            EXPECT_TRUE(snapshots.empty()) << keywords[i].text;
            continue;
        }
        // Two tracked apps, so a stored keyword has exactly two snapshots, own app first.
        ASSERT_EQ(snapshots.size(), 2u) << keywords[i].text;
        EXPECT_EQ(snapshots[0].rank, 2);
        EXPECT_EQ(snapshots[1].rank, 1);
        for (const RankSnapshot& snapshot : snapshots)
            EXPECT_EQ(snapshot.fetchedAt, m_now) << "every snapshot carries the run's start time";
    }
}

// A 503 only fails that keyword. A stop requested during a search ends the run at the pause that
// follows it, even after a failed search. After the last keyword there is no pause, so a stop
// there returns normally. A CancellationError from the transport itself counts as one failed
// keyword rather than ending the run.
INSTANTIATE_TEST_SUITE_P(
    Cases, RankRun,
    testing::Values(
        RunCase{.name = "AllSucceed", .searches = 3, .summary = {3, 0}, .stored = {true, true, true}},
        RunCase{.name = "UnavailableSecondSearch", .unavailable = 2, .searches = 3, .summary = {2, 1},
                .stored = {true, false, true}},
        RunCase{.name = "StopDuringFirstSearchEndsTheRunAtTheNextPause", .stopDuring = 1, .throws = true,
                .searches = 1, .stored = {true, false, false}},
        RunCase{.name = "AFailedSearchIsStillFollowedByThePause", .stopDuring = 2, .unavailable = 2, .throws = true,
                .searches = 2, .stored = {true, false, false}},
        RunCase{.name = "NoPauseAfterTheLastKeyword", .stopDuring = 3, .searches = 3, .summary = {3, 0},
                .stored = {true, true, true}},
        RunCase{.name = "ACancelledLastSearchCountsAsFailed", .stopDuring = 3, .cancelled = 3, .searches = 3,
                .summary = {2, 1}, .stored = {true, true, false}}),
    [](const testing::TestParamInfo<RunCase>& param) { return std::string(param.param.name); });

// hits is the search reply; stored seeds the keyword's difficulty before the run.
struct DifficultyCase {
    const char* name;
    std::vector<Hit> hits;
    std::optional<int> stored;   // difficulty before the run
    std::optional<int> expected; // after it
};

void PrintTo(const DifficultyCase& c, std::ostream* os) { *os << c.name; }

std::vector<Hit> withoutCounts(int n)
{
    std::vector<Hit> hits;
    for (int i = 0; i < n; ++i)
        hits.push_back({.trackId = 900 + i});
    return hits;
}

std::vector<Hit> withCounts(std::vector<std::optional<std::int64_t>> counts)
{
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < counts.size(); ++i)
        hits.push_back({.trackId = 900 + static_cast<std::int64_t>(i), .userRatingCount = counts[i]});
    return hits;
}

class KeywordDifficulty : public RankCollectorTest, public testing::WithParamInterface<DifficultyCase> {};

TEST_P(KeywordDifficulty, ComesFromTheCountsOfTheFirstTenResults)
{
    const DifficultyCase& c = GetParam();
    const TrackedApp own = addApp(100, true);
    addApp(200, false);
    const Keyword keyword = addKeyword(*own.id, "notes", c.stored);
    // No hit is app 100 or 200, so both snapshots have no rank and only the difficulty is under
    // test.
    m_http->reply(searchReply(c.hits));

    // A search with no usable count still succeeds and stores both snapshots.
    EXPECT_EQ(collector().collectAll(m_now), (CollectionSummary{1, 0}));
    EXPECT_EQ(storedDifficulty(keyword), c.expected);
    const auto snapshots = snapshotsOf(keyword);
    ASSERT_EQ(snapshots.size(), 2u);
    for (const RankSnapshot& snapshot : snapshots)
        EXPECT_EQ(snapshot.rank, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordDifficulty,
    testing::Values(
        DifficultyCase{"NoResultsKeepTheStoredDifficulty", {}, 6, 6},
        DifficultyCase{"NoResultsLeaveAnAbsentDifficultyAbsent", {}, std::nullopt, std::nullopt},
        DifficultyCase{"NoCountAmongTheFirstTenKeepsTheStoredDifficulty",
                       [] {
                           // Ten results without counts, then an 11th with a large count that must
                           // not be used.
                           auto hits = withoutCounts(10);
                           hits.push_back({.trackId = 999, .userRatingCount = 1'000'000});
                           return hits;
                       }(),
                       4, 4},
        DifficultyCase{"ResultsWithoutACountAreSkippedNotReplaced", withCounts({1000, std::nullopt, 30, 20}), 9, 3},
        DifficultyCase{"OnlyTheFirstTenCount",
                       [] {
                           // Ten zero counts, then ten large ones that must not raise the result.
                           auto hits = withCounts({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
                           for (int i = 0; i < 10; ++i)
                               hits.push_back({.trackId = 990 + i, .userRatingCount = 1'000'000});
                           return hits;
                       }(),
                       9, 1}),
    [](const testing::TestParamInfo<DifficultyCase>& param) { return std::string(param.param.name); });

TEST_F(RankCollectorTest, OnlyTheDifficultyColumnIsWrittenOverWhatOthersStoredDuringTheSearch)
{
    const TrackedApp own = addApp(100, true);
    const Keyword keyword = addKeyword(*own.id, "notes", 9);
    // While the search is in flight, another writer sets three other columns of the same keyword.
    m_http->enqueue(test::replyWith(200, searchReply({{.trackId = 100, .userRatingCount = 1000}}), [&] {
        m_db.write([&](Database& db) {
            db.execute("UPDATE keyword SET popularity = 4, relevance = 5, lastVerdict = 'money_pit' WHERE id = ?",
                       *keyword.id);
        });
    }));

    EXPECT_EQ(collector().collectAll(m_now), (CollectionSummary{1, 0}));
    Keyword expected = keyword;
    expected.difficulty = 5;
    expected.popularity = 4;
    expected.relevance = 5;
    expected.lastVerdict = "money_pit";
    // Those three columns survive and only difficulty changes (9 to 5). So the write does not put
    // back the whole keyword row read before the search.
    EXPECT_EQ(m_db.read([&](Database& db) { return fetchOne<Keyword>(db, *keyword.id); }), expected);
}

TEST_F(RankCollectorTest, AnUnreachableCommunityChangesNothingAndIsAskedBeforeTheWrite)
{
    const TrackedApp own = addApp(100, true);
    const std::vector<Keyword> keywords{addKeyword(*own.id, "one"), addKeyword(*own.id, "two")};
    m_http->setHandler([](const FakeHttpClient::Request&) {
        return test::replyWith(200, searchReply({{.trackId = 100}}));
    });

    // A separate fake transport for the community client, failing every post with a transport
    // error.
    auto community = std::make_shared<FakeHttpClient>();
    std::vector<std::size_t> snapshotsWhenShared;
    community->setHandler([&](const FakeHttpClient::Request&) {
        FakeHttpClient::Reply reply;
        reply.error = std::make_exception_ptr(TransportError("Could not connect to the server."));
        // Records how many snapshots are stored at the moment each post goes out.
        reply.onRequest = [&] {
            snapshotsWhenShared.push_back(
                static_cast<std::size_t>(m_db.read([](Database& db) { return fetchCount<RankSnapshot>(db); })));
        };
        return reply;
    });

    // The failed posts do not fail the keywords: both count as succeeded.
    EXPECT_EQ(collector(0s, PulseClient(community, kCommunity)).collectAll(m_now), (CollectionSummary{2, 0}));
    // Counts 0 then 1 show each keyword's post goes out before its own snapshot is written. The
    // one tracked app gives one snapshot per keyword.
    EXPECT_EQ(snapshotsWhenShared, (std::vector<std::size_t>{0, 1}));
    for (const Keyword& keyword : keywords)
        EXPECT_EQ(snapshotsOf(keyword).size(), 1u);
    const auto posts = community->requests();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].url.path(), "/v1/observations");
}

TEST_F(RankCollectorTest, AVersionSeenForTwoKeywordsIsStoredOnce)
{
    const TrackedApp own = addApp(100, true);
    const TrackedApp competitor = addApp(200, false);
    addKeyword(*own.id, "one");
    addKeyword(*own.id, "two");
    // Both keywords get the same results: versions for both tracked apps and one for untracked app
    // 300.
    m_http->setHandler([](const FakeHttpClient::Request&) {
        return test::replyWith(
            200, searchReply({
                     {.trackId = 100, .version = "2.1", .currentVersionReleaseDate = "2024-03-01T10:00:00Z"},
                     {.trackId = 300, .version = "9.0", .currentVersionReleaseDate = "2024-03-02T10:00:00Z"},
                     {.trackId = 200, .version = "5.0", .currentVersionReleaseDate = "2024-02-01T08:30:00Z"},
                 }));
    });

    EXPECT_EQ(collector().collectAll(m_now), (CollectionSummary{2, 0}));
    m_db.read([&](Database& db) {
        // Two rows: the same version seen in two searches is stored once, and app 300's is not
        // stored.
        EXPECT_EQ(fetchCount<AppVersion>(db), 2);
        EXPECT_EQ(appVersions(db, *own.id),
                  (std::vector<AppVersion>{{1, *own.id, "2.1", makeUTC(2024, 3, 1, 10)}}));
        EXPECT_EQ(appVersions(db, *competitor.id),
                  (std::vector<AppVersion>{{2, *competitor.id, "5.0", makeUTC(2024, 2, 1, 8, 30)}}));
    });
}

TEST_F(RankCollectorTest, AnAppRemovedDuringTheRunFailsEveryLaterWriteAsAWhole)
{
    const TrackedApp own = addApp(100, true);
    const TrackedApp competitor = addApp(200, false);
    const std::vector<Keyword> keywords{addKeyword(*own.id, "one", 5), addKeyword(*own.id, "two", 5)};
    int searches = 0;
    // The first search deletes the competitor while it is in flight.
    m_http->setHandler([&](const FakeHttpClient::Request&) {
        FakeHttpClient::Reply reply;
        reply.body = searchReply({{.trackId = 100, .userRatingCount = 1'000'000, .version = "2.1",
                                   .currentVersionReleaseDate = "2024-03-01T10:00:00Z"}});
        if (++searches == 1)
            reply.onRequest = [&] { m_db.write([&](Database& db) { deleteRecord<TrackedApp>(db, *competitor.id); }); };
        return reply;
    });

    // The own app's snapshot goes in before the removed app's fails; nothing of it may stay.
    EXPECT_EQ(collector().collectAll(m_now), (CollectionSummary{0, 2}));
    EXPECT_EQ(m_http->requestCount(), 2u);
    for (const Keyword& keyword : keywords) {
        EXPECT_TRUE(snapshotsOf(keyword).empty());
        // Difficulty stays 5 despite the million-count result, and no version is kept: every part
        // of each write rolled back.
        EXPECT_EQ(storedDifficulty(keyword), 5);
    }
    EXPECT_EQ(m_db.read([](Database& db) { return fetchCount<AppVersion>(db); }), 0);
}

TEST_F(RankCollectorTest, AKeywordRemovedDuringItsSearchFailsAndTheRunGoesOn)
{
    const TrackedApp own = addApp(100, true);
    const std::vector<Keyword> keywords{addKeyword(*own.id, "one"), addKeyword(*own.id, "two")};
    // The first search deletes its own keyword, so writing its result fails.
    m_http->enqueue(test::replyWith(200, searchReply({{.trackId = 100}}), [&] {
        m_db.write([&](Database& db) { deleteRecord<Keyword>(db, *keywords[0].id); });
    }));
    m_http->reply(searchReply({{.trackId = 100}}));

    // The failure is per keyword: the second keyword is still searched and stored.
    EXPECT_EQ(collector().collectAll(m_now), (CollectionSummary{1, 1}));
    EXPECT_EQ(snapshotsOf(keywords[1]).size(), 1u);
    EXPECT_EQ(m_db.read([](Database& db) { return fetchCount<RankSnapshot>(db); }), 1);
}

TEST_F(RankCollectorTest, AReplyThatDoesNotDecodeCountsAsFailed)
{
    const TrackedApp own = addApp(100, true);
    const std::vector<Keyword> keywords{addKeyword(*own.id, "one"), addKeyword(*own.id, "two")};
    // Replies are used in order, so this undecodable one goes to "one" and the next to "two".
    m_http->reply(R"({"results": [{"trackId": 100}]})"); // no trackName
    m_http->reply(searchReply({{.trackId = 100}}));

    // A reply that cannot be decoded fails only its keyword and stores nothing for it.
    EXPECT_EQ(collector().collectAll(m_now), (CollectionSummary{1, 1}));
    EXPECT_TRUE(snapshotsOf(keywords[0]).empty());
    EXPECT_EQ(snapshotsOf(keywords[1]).size(), 1u);
}

} // namespace
} // namespace ostrel
