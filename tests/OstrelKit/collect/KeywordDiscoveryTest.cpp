/*
 * Drives keyword discovery against one scripted fake transport that plays the App Store lookup,
 * completion hints, search and the pulse service, and checks which candidates it searches, what it
 * writes and how it stops. Candidates come from the listing name's words and adjacent word pairs,
 * its genres and its completions, all lowercased. Texts the app already tracks in the same
 * storefront are skipped. Every request and progress call is logged in order so tests can compare
 * sequences, and each search that finds the app yields one keyword row plus one rank snapshot at
 * `now`. Stop requests and write errors are checked both before and during the search loop.
 */
#include "OstrelKit/collect/KeywordDiscovery.h"

#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/support/FakeHttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ostrel {

// Lets gtest print a result in failed expectations as its checked and found counts.
void PrintTo(const DiscoveryResult& result, std::ostream* os)
{
    *os << "{checked " << result.checked << ", found " << result.found << "}";
}

namespace {

using namespace std::chrono_literals;
using test::FakeHttpClient;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Pair;
using Texts = std::vector<std::string>;
using Reply = FakeHttpClient::Reply;

// The tracked app's store id; kOtherAppStoreID fills the search results ahead of it.
constexpr std::int64_t kAppStoreID = 111;
constexpr std::int64_t kOtherAppStoreID = 999;
// Requests to this host are answered as pulse sharing.
const Url kPulseURL{"https://pulse.test"};

// Builds a search results body with one entry per id, in the given order, so an id's index plus
// one is its position.
std::string resultsJSON(const std::vector<std::int64_t>& ids)
{
    nlohmann::json results = nlohmann::json::array();
    for (std::int64_t id : ids)
        results.push_back({{"trackId", id}, {"trackName", "App " + std::to_string(id)}});
    return nlohmann::json{{"results", results}}.dump();
}

// Wraps each term as one hints dict with a term key, inside a plist body.
std::string hintsPlist(const Texts& terms)
{
    std::string body = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>hints</key><array>)";
    for (const std::string& term : terms)
        body += "<dict><key>term</key><string>" + term + "</string></dict>";
    return body + "</array></dict></plist>";
}

Reply okReply(std::string body)
{
    Reply reply;
    reply.body = std::move(body);
    return reply;
}

// A reply whose transfer fails with a TransportError instead of carrying a status.
Reply failure()
{
    Reply reply;
    reply.error = std::make_exception_ptr(TransportError("The network connection was lost."));
    return reply;
}

// A reply with only a status and no body, used for missing hints and for failing pulse or lookup
// replies.
Reply statusReply(int status)
{
    Reply reply;
    reply.status = status;
    return reply;
}

template<class Case>
std::string labelOf(const testing::TestParamInfo<Case>& info)
{
    return info.param.label;
}

// Returns the first value of the named query item, or an empty string when the item is absent.
std::string queryValue(const Url& url, const std::string& name)
{
    for (const auto& [key, value] : url.queryItems())
        if (key == name)
            return value;
    return {};
}

// A scripted App Store (lookup, completions, search) and community service on one fake transport.
// Every request is logged as "<kind>:<term>" next to the progress calls, so tests can check order.
class KeywordDiscoveryTest : public testing::Test {
protected:
    // Saves the app so it has an id, then routes every request of the fake transport to answer().
    KeywordDiscoveryTest()
    {
        app = TrackedApp{.appStoreID = kAppStoreID, .name = "Garden Planner"};
        db.write([&](Database& d) { insert(d, app); });
        http->setHandler([this](const FakeHttpClient::Request& request) { return answer(request); });
    }

    // Logs each request before choosing its reply, so scripted failures still show up in the order
    // log. A request to any other host fails the test.
    Reply answer(const FakeHttpClient::Request& request)
    {
        const std::string host = request.url.host();
        const std::string path = request.url.path();
        if (host == "itunes.apple.com" && path == "/lookup") {
            log("lookup");
            // A scripted lookup reply replaces the listing built from listingName and genres.
            if (lookupReply)
                return *lookupReply;
            nlohmann::json result{{"trackId", kAppStoreID}, {"trackName", listingName}};
            if (!genres.empty())
                result["genres"] = genres;
            return okReply(nlohmann::json{{"results", {result}}}.dump());
        }
        if (host == "itunes.apple.com" && path == "/search") {
            const std::string term = queryValue(request.url, "term");
            log("search:" + term);
            // The hook runs before a reply is picked, so a test can stop or write in the middle of
            // a search.
            if (const auto hook = onSearch.find(term); hook != onSearch.end())
                hook->second();
            if (const auto it = searchReplies.find(term); it != searchReplies.end())
                return it->second;
            // A position p gives p - 1 results of the other app and then this app. For p = 3 the
            // ids are 999, 999, 111.
            if (const auto it = positions.find(term); it != positions.end()) {
                std::vector<std::int64_t> ids(static_cast<std::size_t>(it->second - 1), kOtherAppStoreID);
                ids.push_back(kAppStoreID);
                return okReply(resultsJSON(ids));
            }
            // By default the search succeeds but the app is not among the results.
            return okReply(resultsJSON({kOtherAppStoreID}));
        }
        if (host == "search.itunes.apple.com") {
            const std::string term = queryValue(request.url, "term");
            log("hints:" + term);
            if (onHints)
                onHints();
            if (const auto it = hints.find(term); it != hints.end())
                return okReply(hintsPlist(it->second));
            // Terms without scripted hints get a 404.
            return statusReply(404);
        }
        if (host == kPulseURL.host()) {
            // The logged term is the body's keyword field, or empty when the body has none.
            const auto body = nlohmann::json::parse(request.body.value_or("{}"));
            log("pulse:" + body.value("keyword", std::string()));
            return pulseReply;
        }
        ADD_FAILURE() << "unexpected request";
        return failure();
    }

    void log(std::string entry)
    {
        std::lock_guard lock(logMutex);
        events.push_back(std::move(entry));
    }

    // The logged entries of one kind, without their prefix.
    Texts logged(const std::string& kind)
    {
        std::lock_guard lock(logMutex);
        Texts texts;
        for (const std::string& entry : events)
            if (entry.starts_with(kind + ":"))
                texts.push_back(entry.substr(kind.size() + 1));
        return texts;
    }

    // Builds discovery with the given pause between searches. Pulse sharing is added only when
    // asked, and the sleep can be replaced to record pauses.
    KeywordDiscovery discovery(std::chrono::steady_clock::duration delay = 0ms, bool withPulse = false,
                               StoppableSleep sleep = bootClockSleepUnlessStopped)
    {
        std::optional<PulseClient> pulse;
        if (withPulse)
            pulse = PulseClient(http, kPulseURL);
        return KeywordDiscovery(db, ITunesClient(http), delay, pulse, ServiceEndpoints{}.searchHints, std::move(sleep));
    }

    // Adds a keyword to the app directly, so discovery sees it as already tracked.
    void track(const std::string& text, const std::string& storefront = "us")
    {
        db.write([&](Database& d) {
            Keyword keyword{.appID = *app.id, .text = text, .storefront = storefront};
            insert(d, keyword);
        });
    }

    std::vector<Keyword> keywords()
    {
        return db.read([](Database& d) { return fetchAll<Keyword>(d); });
    }

    std::vector<RankSnapshot> snapshots()
    {
        return db.read([](Database& d) { return fetchAll<RankSnapshot>(d); });
    }

    AppDatabase db = AppDatabase::inMemory();
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    TrackedApp app;
    // Carries milliseconds, so the snapshot equality below also covers the sub-second part of
    // fetchedAt.
    const TimePoint now = makeUTC(2024, 5, 6, 7, 8, 9) + 123ms;

    // The script. By default the listing is "Garden Planner Pro" (candidates: garden, planner, pro,
    // garden planner, planner pro), completions fail and the app is in no search result.
    std::string listingName = "Garden Planner Pro";
    std::vector<std::string> genres;
    std::optional<Reply> lookupReply;
    std::map<std::string, Texts> hints;
    std::map<std::string, int> positions; // term → the app's 1-based position in its results
    // A reply scripted here wins over positions for that term.
    std::map<std::string, Reply> searchReplies;
    // Hooks run on the search for their term, before its reply.
    std::map<std::string, std::function<void()>> onSearch;
    // Runs on every hints request, before its reply.
    std::function<void()> onHints;
    Reply pulseReply;

    std::mutex logMutex;
    Texts events;
};

TEST_F(KeywordDiscoveryTest, AppWithoutIdSendsNothing)
{
    const TrackedApp unsaved{.appStoreID = kAppStoreID, .name = "Garden Planner"};

    // An app without an id gets both counts zero, and not one request is sent.
    EXPECT_EQ(discovery().discover(unsaved, "us", now), (DiscoveryResult{0, 0}));
    EXPECT_EQ(http->requestCount(), 0u);
}

TEST_F(KeywordDiscoveryTest, WritesAKeywordAndOneSnapshotPerHitAndReportsProgressBeforeEachSearch)
{
    // The default listing gives five candidates, and the app ranks first for two of them: 5
    // checked, 2 found.
    positions = {{"planner", 1}, {"garden planner", 1}};
    pulseReply = statusReply(500); // sharing fails every time; discovery does not care
    std::vector<std::pair<int, int>> progress;

    const auto result = discovery(0ms, true).discover(app, "us", now, [&](int current, int total) {
        progress.emplace_back(current, total);
        log("progress:" + std::to_string(current) + "/" + std::to_string(total));
    });

    EXPECT_EQ(result, (DiscoveryResult{5, 2}));
    EXPECT_THAT(progress, ElementsAre(std::pair(1, 5), std::pair(2, 5), std::pair(3, 5), std::pair(4, 5),
                                      std::pair(5, 5)));
    // Without lookup and hints, what is left is the search loop. Each progress call comes before
    // its search, and every search that got a reply is shared, even when the app was not in it.
    Texts searchPhase;
    for (const std::string& event : events)
        if (!event.starts_with("lookup") && !event.starts_with("hints:"))
            searchPhase.push_back(event);
    EXPECT_THAT(searchPhase,
                ElementsAre("progress:1/5", "search:garden", "pulse:garden", "progress:2/5", "search:planner",
                            "pulse:planner", "progress:3/5", "search:pro", "pulse:pro", "progress:4/5",
                            "search:garden planner", "pulse:garden planner", "progress:5/5",
                            "search:planner pro", "pulse:planner pro"));

    const auto rows = keywords();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Keyword{.id = rows[0].id, .appID = *app.id, .text = "planner", .storefront = "us"}));
    EXPECT_EQ(rows[1], (Keyword{.id = rows[1].id, .appID = *app.id, .text = "garden planner", .storefront = "us"}));
    const auto written = snapshots();
    ASSERT_EQ(written.size(), 2u);
    // Each snapshot points at its keyword row, has rank 1 and carries the `now` passed in.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(written[i], (RankSnapshot{.id = written[i].id, .keywordID = *rows[i].id, .appID = *app.id,
                                            .rank = 1, .fetchedAt = now}));
    }
}

struct LookupCase {
    const char* label;
    friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.label; }
    Reply reply;
};

class LookupFallbackTest : public KeywordDiscoveryTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(LookupFallbackTest, UsesTheStoredNameWhenTheLookupGivesNothing)
{
    // None of these replies yields a listing, so the stored name "Garden Planner" gives garden,
    // planner and garden planner. Every hints request gets a 404, so 3 are checked.
    lookupReply = GetParam().reply;

    EXPECT_EQ(discovery().discover(app, "us", now), (DiscoveryResult{3, 0}));
    EXPECT_THAT(logged("search"), ElementsAre("garden", "planner", "garden planner"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LookupFallbackTest,
                         testing::Values(LookupCase{"TransportFailure", failure()},
                                         LookupCase{"BadStatus", statusReply(503)},
                                         LookupCase{"Undecodable", okReply("<html>")},
                                         LookupCase{"NoResult", okReply(resultsJSON({}))}),
                         labelOf<LookupCase>);

// Which widened candidates count as tracked: the app's own keywords in the same storefront,
// letter case included, with composed and decomposed accents alike.
struct TrackedCase {
    const char* label;
    friend void PrintTo(const TrackedCase& c, std::ostream* os) { *os << c.label; }
    std::vector<std::pair<std::string, std::string>> tracked; // text, storefront
    Texts searched;
};

class TrackedTextsTest : public KeywordDiscoveryTest, public testing::WithParamInterface<TrackedCase> {};

TEST_P(TrackedTextsTest, SearchesOnlyUntrackedCandidates)
{
    // The genre and the hint for planner add two lowercased candidates to the three from the name.
    listingName = "Caf\u00e9 Planner";
    genres = {"Food & Drink"};
    hints = {{"planner", {"Planner App"}}};
    for (const auto& [text, storefront] : GetParam().tracked)
        track(text, storefront);

    const auto result = discovery().discover(app, "us", now);

    EXPECT_THAT(logged("search"), ElementsAreArray(GetParam().searched));
    // No case has a hit, so checked equals the number of searches.
    EXPECT_EQ(result, (DiscoveryResult{static_cast<int>(GetParam().searched.size()), 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackedTextsTest,
    testing::Values(
        TrackedCase{"NothingTracked", {}, {"caf\u00e9", "planner", "caf\u00e9 planner", "food & drink", "planner app"}},
        TrackedCase{"AllTrackedSomeDecomposed",
                    {{"cafe\u0301", "us"},
                     {"planner", "us"},
                     {"cafe\u0301 planner", "us"},
                     {"food & drink", "us"},
                     {"planner app", "us"}},
                    {}},
        TrackedCase{"OtherCaseOrStorefrontDoesNotCount",
                    {{"Planner", "us"}, {"caf\u00e9", "gb"}, {"food & drink", "us"}},
                    {"caf\u00e9", "planner", "caf\u00e9 planner", "planner app"}}),
    labelOf<TrackedCase>);

TEST_F(KeywordDiscoveryTest, AsksCompletionsForTheFirstEightCandidatesTrackedOrNot)
{
    // Ten words, but hints are asked only for the first eight candidates, tracked alpha and bravo
    // included.
    listingName = "Alpha Bravo Charlie Delta Echo Foxtrot Golf Hotel India Juliet";
    // The hint bravo is already tracked and adds nothing. Alpha Pro becomes the new candidate
    // alpha pro, which is searched last.
    hints = {{"alpha", {"Alpha Pro", "bravo"}}};
    positions = {{"alpha pro", 3}};
    track("alpha");
    track("bravo");

    const auto result = discovery().discover(app, "us", now);

    EXPECT_THAT(logged("hints"),
                ElementsAre("alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"));
    // Eight untracked words, nine adjacent pairs, then the hint make 18 searches. Only alpha pro,
    // at position 3, is a hit.
    const Texts searched{"charlie",       "delta",       "echo",         "foxtrot",      "golf",
                         "hotel",         "india",       "juliet",       "alpha bravo",  "bravo charlie",
                         "charlie delta", "delta echo",  "echo foxtrot", "foxtrot golf", "golf hotel",
                         "hotel india",   "india juliet", "alpha pro"};
    EXPECT_THAT(logged("search"), ElementsAreArray(searched));
    EXPECT_EQ(result, (DiscoveryResult{18, 1}));
    const auto written = snapshots();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].rank, 3);
    EXPECT_EQ(keywords().back().text, "alpha pro");
}

TEST_F(KeywordDiscoveryTest, FailedSearchesArePassedOverButCounted)
{
    // pro fails in transport and planner pro returns a non-numeric trackId. Both still count as
    // checked but have no hit.
    searchReplies = {{"pro", failure()}, {"planner pro", okReply(R"({"results": [{"trackId": "x"}]})")}};
    positions = {{"garden planner", 1}};

    const auto result = discovery(0ms, true).discover(app, "us", now);

    EXPECT_EQ(result, (DiscoveryResult{5, 1}));
    // Nothing to share from a failed search.
    EXPECT_THAT(logged("pulse"), ElementsAre("garden", "planner", "garden planner"));
    ASSERT_EQ(keywords().size(), 1u);
    EXPECT_EQ(keywords()[0].text, "garden planner");
}

TEST_F(KeywordDiscoveryTest, StopBeforeTheFourthSearchThrowsAndKeepsEarlierFinds)
{
    std::stop_source stop;
    // The stop comes while pro is being searched. Its hit at position 2 is still written, and
    // discovery throws before a fourth progress call.
    positions = {{"garden", 1}, {"pro", 2}};
    onSearch["pro"] = [&] { stop.request_stop(); };
    std::vector<int> progress;

    EXPECT_THROW(discovery().discover(app, "us", now, [&](int current, int) { progress.push_back(current); },
                                      stop.get_token()),
                 CancellationError);

    EXPECT_THAT(logged("search"), ElementsAre("garden", "planner", "pro"));
    EXPECT_THAT(progress, ElementsAre(1, 2, 3));
    const auto rows = keywords();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "garden");
    EXPECT_EQ(rows[1].text, "pro");
    EXPECT_EQ(snapshots().size(), 2u);
}

TEST_F(KeywordDiscoveryTest, StopWakesThePauseBetweenSearches)
{
    // One candidate and one completion: a single 0.4 s completion pause before the searches.
    listingName = "Garden";
    // The one-hour pause stands between the two searches, garden and garden tools, so the stop has
    // to cut that pause short.
    hints = {{"garden", {"garden tools"}}};
    std::stop_source stop;
    std::latch firstSearch(1);
    onSearch["garden"] = [&] { firstSearch.count_down(); };
    std::exception_ptr thrown;

    std::thread worker([&] {
        try {
            discovery(1h).discover(app, "us", now, {}, stop.get_token());
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    // Stops only once the first search has begun, so the stop lands during it or after it.
    firstSearch.wait();
    stop.request_stop();
    worker.join();

    // The worker's exception is kept and rethrown here so its type can be checked on the test
    // thread.
    ASSERT_TRUE(thrown);
    EXPECT_THROW(std::rethrow_exception(thrown), CancellationError);
    EXPECT_THAT(logged("search"), ElementsAre("garden"));
}

struct EarlyStopCase {
    const char* label;
    friend void PrintTo(const EarlyStopCase& c, std::ostream* os) { *os << c.label; }
    bool inLookup; // else in the first completion request
};

class EarlyStopTest : public KeywordDiscoveryTest, public testing::WithParamInterface<EarlyStopCase> {};

TEST_P(EarlyStopTest, StopBeforeTheSearchLoopReturnsNothingCheckedWithoutError)
{
    std::stop_source stop;
    listingName = "Garden Planner"; // three candidates
    if (GetParam().inLookup) {
        const nlohmann::json listing{{"trackId", kAppStoreID}, {"trackName", listingName}};
        Reply lookup = okReply(nlohmann::json{{"results", {listing}}}.dump());
        // The stop fires as the lookup request is made, before any hints are asked.
        lookup.onRequest = [&] { stop.request_stop(); };
        lookupReply = lookup;
    } else {
        onHints = [&] { stop.request_stop(); };
    }

    // Each pause as (milliseconds, whether its stop was requested); a stopped pause ends at once.
    std::vector<std::pair<std::int64_t, bool>> pauses;
    // Returns true only while no stop is requested.
    const auto recordPause = [&](std::chrono::nanoseconds duration, const std::stop_token& token) {
        pauses.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count(),
                            token.stop_requested());
        return !token.stop_requested();
    };
    const auto result = discovery(1h, false, recordPause).discover(app, "us", now, {}, stop.get_token());

    // A stop before the first search returns an empty result instead of throwing, unlike a stop
    // inside the loop.
    EXPECT_EQ(result, (DiscoveryResult{0, 0}));
    EXPECT_TRUE(logged("search").empty());
    // Three completion requests, each with its 0.4 s pause, and the stop reaches every pause, so
    // none of them is waited out.
    EXPECT_EQ(logged("hints").size(), 3u);
    EXPECT_THAT(pauses, ElementsAre(Pair(400, true), Pair(400, true), Pair(400, true)));
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyStopTest,
                         testing::Values(EarlyStopCase{"DuringLookup", true}, EarlyStopCase{"DuringHints", false}),
                         labelOf<EarlyStopCase>);

TEST_F(KeywordDiscoveryTest, KeywordAddedMeanwhileEndsDiscoveryWithTheWriteError)
{
    // Three would-be hits. The test tracks garden planner itself during that search, so
    // discovery's own insert of it breaks uniqueness.
    positions = {{"planner", 1}, {"garden planner", 1}, {"planner pro", 1}};
    onSearch["garden planner"] = [&] { track("garden planner"); };

    try {
        discovery().discover(app, "us", now);
        FAIL() << "expected the write to fail";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.isUniqueViolation());
    }

    // The error ends the run, so planner pro is never searched.
    EXPECT_THAT(logged("search"), ElementsAre("garden", "planner", "pro", "garden planner"));
    const auto rows = keywords();
    ASSERT_EQ(rows.size(), 2u);
    // This row is the test's own insert, not one that discovery wrote.
    EXPECT_EQ(rows[0].text, "planner");
    EXPECT_EQ(rows[1].text, "garden planner");
    // Only the snapshot of the earlier find; the failed write left nothing behind.
    const auto written = snapshots();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].keywordID, *rows[0].id);
}

} // namespace

} // namespace ostrel
