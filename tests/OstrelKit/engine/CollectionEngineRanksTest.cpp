/*
 * Exercises CollectionEngine's rank collection and keyword discovery on the EngineTest fixture,
 * judging each run by its returned summary, the App Store requests the fake client recorded, the
 * preferences, the notifier and the journal of published states. Parameterized cases fix which
 * keywords each RankRequest kind checks and whether it records lastCollectionAt, including when
 * the collector throws. The concurrency tests block a fake search or lookup on a Gate, count
 * engine wait points through m_rankWaits and m_discoveryWaits, and only then open the gate. This
 * makes joiners, queued discoveries and the single in-flight run overlap in a known order.
 */
#include "OstrelKit/engine/CollectionEngine.h"

#include "OstrelKit/analysis/CompetitorAlert.h"
#include "OstrelKit/analysis/RankAlert.h"
#include "OstrelKit/store/AppVersion.h"
#include "tests/OstrelKit/engine/EngineTestSupport.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ostrel {

// Lets gtest print a summary in failure messages; being in namespace ostrel, argument-dependent
// lookup finds it.
void PrintTo(const CollectionSummary& summary, std::ostream* os)
{
    *os << "{succeeded " << summary.succeeded << ", failed " << summary.failed << "}";
}

namespace {

using namespace enginetest;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

// --- Which keywords each kind of request checks, and whether it records the run ---

struct RequestKind {
    // Also becomes the case's test name through the lambda passed to INSTANTIATE_TEST_SUITE_P.
    std::string name;
    RankRequest request;
    int checked;                          // keywords searched
    std::vector<std::string> included;    // among them
    std::vector<std::string> excluded;    // not among them
    // True when the kind must leave lastCollectionAt at kStart, false when it must stay unset.
    bool writesLastCollectionAt;
};

// Prints only the name, so a failing case is identified by its kind.
void PrintTo(const RequestKind& kind, std::ostream* os)
{
    *os << kind.name;
}

// Every case runs against the same 23 keywords from SetUp: fresh, never, 20 stale and frisch.
class RankRequestKinds : public EngineTest, public testing::WithParamInterface<RequestKind> {
protected:
    // An own app with a keyword checked a minute ago, one never checked and 20 last checked 21 hours
    // ago in "us", and one checked a minute ago in "de"; the competitor has none.
    void SetUp() override
    {
        app = addApp(100, "Sleep Lab", true);
        addApp(200, "Rival", false);
        addSnapshot(addKeyword(app, "fresh"), 4, kStart - 1min);
        addKeyword(app, "never");
        // All 20 stale snapshots share one time, so which one the hourly cap drops comes from the
        // engine's tie order; the cases expect stale 20 to be left out.
        for (int i = 1; i <= 20; ++i)
            addSnapshot(addKeyword(app, fmt::format("stale {:02}", i)), 9, kStart - 21h);
        addSnapshot(addKeyword(app, "frisch", "de"), 2, kStart - 1min);
        // Every search gets an empty reply, which still counts as a successful check.
        serveAppStore();
    }

    TrackedApp app;
};

TEST_P(RankRequestKinds, PickTheCollectorModeAndRecordOnlyUncappedFullRuns)
{
    const RequestKind& kind = GetParam();
    CollectionEngine& engine = makeEngine();

    const CollectionSummary summary = engine.collectRanks(kind.request);

    const std::vector<std::string> terms = searchedTerms();
    EXPECT_EQ(summary, (CollectionSummary{kind.checked, 0}));
    // The number of distinct terms must equal the success count, so each success is a different
    // keyword.
    EXPECT_EQ(static_cast<int>(std::set(terms.begin(), terms.end()).size()), kind.checked);
    for (const std::string& term : kind.included)
        EXPECT_THAT(terms, Contains(term));
    for (const std::string& term : kind.excluded)
        EXPECT_THAT(terms, Not(Contains(term)));
    // Recording kinds store kStart from the fake clock; the others leave the key absent, as
    // nothing sets it beforehand.
    EXPECT_EQ(m_preferences->dateValue(preference_key::lastCollectionAt),
              kind.writesLastCollectionAt ? std::optional(kStart) : std::nullopt);
    // The returned summary is also the one the engine publishes as its last.
    EXPECT_EQ(engine.state().lastRankSummary, summary);
}

TEST_P(RankRequestKinds, CountAThrowingCollectorAsOneFailedCheckAndStillRecordFullRuns)
{
    const RequestKind& kind = GetParam();
    // The collector's read of the keywords fails before anything is requested.
    m_db.write([](Database& d) { d.execute("ALTER TABLE keyword RENAME TO keywordGone"); });
    CollectionEngine& engine = makeEngine();

    EXPECT_EQ(engine.collectRanks(kind.request), (CollectionSummary{0, 1}));

    EXPECT_TRUE(searchedTerms().empty());
    // Even a failed run records its time for the kinds that record full runs.
    EXPECT_EQ(m_preferences->dateValue(preference_key::lastCollectionAt),
              kind.writesLastCollectionAt ? std::optional(kStart) : std::nullopt);
    // Here {0, 1} is published even for newKeywords, unlike the empty {0, 0} missing-only run
    // further down, which keeps the previous summary.
    EXPECT_EQ(engine.state().lastRankSummary, (CollectionSummary{0, 1}));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RankRequestKinds,
    testing::Values(
        // Never checked first, then the oldest: the cap leaves one stale keyword out.
        RequestKind{"hourly", RankRequest::hourly(), 20, {"never", "stale 01"}, {"fresh", "frisch", "stale 20"}, false},
        RequestKind{"refreshNow", RankRequest::refreshNow(), 21, {"never", "stale 20"}, {"fresh", "frisch"}, true},
        RequestKind{"tableRefresh", RankRequest::tableRefresh(1, "us"), 22, {"fresh", "never", "stale 20"}, {"frisch"}, true},
        RequestKind{"newKeywords", RankRequest::newKeywords(), 1, {"never"}, {"fresh", "stale 01"}, false}),
    [](const testing::TestParamInfo<RequestKind>& row) { return row.param.name; });

// --- Single flight ---

class EngineRanks : public EngineTest {};

TEST_F(EngineRanks, RequestsDuringARunJoinItAndAllGetItsSummary)
{
    const TrackedApp app = addApp(100, "Sleep Lab", true);
    addKeyword(app, "alpha");
    Counter searches;
    Gate release;
    // The single alpha search counts itself and then blocks, holding the first run open while the
    // other requests arrive.
    serveAppStore({{"alpha", {{.trackId = 100}}}}, [&](const FakeHttpClient::Request& request) {
        if (termOf(request) == "alpha") {
            searches.hit();
            release.pass();
        }
    });
    CollectionEngine& engine = makeEngine();

    auto first = std::async(std::launch::async, [&] { return engine.collectRanks(RankRequest::refreshNow()); });
    // Waiting for the search makes sure the run has started, so the later requests can only join
    // it.
    ASSERT_TRUE(searches.waitFor(1));
    auto second = std::async(std::launch::async, [&] { return engine.collectRanks(RankRequest::tableRefresh(*app.id, "us")); });
    auto third = std::async(std::launch::async, [&] { return engine.collectRanks(RankRequest::hourly()); });
    ASSERT_TRUE(m_rankWaits.waitFor(3)); // the starter and both joiners wait for the one run
    // Opening only after three waits makes sure both joiners attached to the blocked run rather
    // than starting their own.
    release.open();

    const CollectionSummary expected{1, 0};
    EXPECT_EQ(first.get(), expected);
    EXPECT_EQ(second.get(), expected);
    EXPECT_EQ(third.get(), expected);
    // One search for three requests shows that one run served them all.
    EXPECT_EQ(searches.count(), 1);
    EXPECT_EQ(engine.state().lastRankSummary, expected);

    // "Collecting" from the first request until the last of the three returned, without a gap.
    std::vector<bool> collecting;
    // Collapses consecutive equal flags: true, true, false becomes true, false, while a drop
    // between joins would give true, false, true, false.
    for (const EngineState& state : m_journal.states())
        if (collecting.empty() || collecting.back() != state.isCollectingRanks)
            collecting.push_back(state.isCollectingRanks);
    EXPECT_THAT(collecting, ElementsAre(true, false));
}

TEST_F(EngineRanks, MissingOnlyRequestJoinsTheRunInFlightThenChecksKeywordsAddedMeanwhile)
{
    const TrackedApp app = addApp(100, "Sleep Lab", true);
    addKeyword(app, "alpha");
    addKeyword(app, "alpine");
    Counter searches;
    Gate release;
    // Only alpha blocks; alpine and later beta are answered at once.
    serveAppStore({}, [&](const FakeHttpClient::Request& request) {
        if (termOf(request) == "alpha") {
            searches.hit();
            release.pass();
        }
    });
    // The hourly caller started the run; it is held just after the run ended, before the flight
    // lets the run go.
    std::atomic<std::thread::id> starter;
    Gate letGo;
    // The fixture calls this hook for every wait point except the three it counts; the thread
    // check holds only the hourly starter, so the second pass's own end never blocks.
    m_onRankRunEnded = [&] {
        if (std::this_thread::get_id() == starter.load())
            letGo.pass();
    };
    CollectionEngine& engine = makeEngine();

    auto hourly = std::async(std::launch::async, [&] {
        // Set before collectRanks, so the hook already sees the id when the run ends.
        starter = std::this_thread::get_id();
        return engine.collectRanks(RankRequest::hourly());
    });
    ASSERT_TRUE(searches.waitFor(1));
    addKeyword(app, "beta"); // added by the user while the hourly run is in flight
    auto added = std::async(std::launch::async, [&] { return engine.collectRanks(RankRequest::newKeywords()); });
    // Two waits: the hourly starter's and the newKeywords joiner's.
    ASSERT_TRUE(m_rankWaits.waitFor(2));
    release.open();
    // The second pass comes to the flight while it still holds the ended run: it must not take
    // that run's result for its own.
    ASSERT_TRUE(m_rankWaits.waitFor(3));
    letGo.open();

    // The hourly run read its keywords before beta existed, so it checks only alpha and alpine.
    EXPECT_EQ(hourly.get(), (CollectionSummary{2, 0}));
    EXPECT_EQ(added.get(), (CollectionSummary{1, 0})); // the second pass: "beta"
    const std::vector<std::string> terms = searchedTerms();
    // Exactly one beta search: the joined run never saw it, and the second pass checked it.
    EXPECT_EQ(std::count(terms.begin(), terms.end(), "beta"), 1);
    const auto states = m_journal.states();
    // The second pass's {1, 0} was published at some point, whatever came after it.
    EXPECT_TRUE(std::any_of(states.begin(), states.end(), [](const EngineState& state) {
        return state.lastRankSummary == CollectionSummary{1, 0};
    }));
}

TEST_F(EngineRanks, AnEmptyMissingOnlyRunKeepsTheLastSummaryWhileAnEmptyHourlyRunPublishesIt)
{
    const TrackedApp app = addApp(100, "Sleep Lab", true);
    addKeyword(app, "alpha");
    serveAppStore();
    CollectionEngine& engine = makeEngine();

    // alpha now has a check at kStart, so neither later request finds it due.
    ASSERT_EQ(engine.collectRanks(RankRequest::tableRefresh(*app.id, "us")), (CollectionSummary{1, 0}));

    // No keyword lacks a check, so the missing-only run is empty and the published {1, 0} stays.
    EXPECT_EQ(engine.collectRanks(RankRequest::newKeywords()), (CollectionSummary{0, 0}));
    EXPECT_EQ(engine.state().lastRankSummary, (CollectionSummary{1, 0}));

    // The hourly run is just as empty, yet it replaces the last summary with {0, 0}.
    EXPECT_EQ(engine.collectRanks(RankRequest::hourly()), (CollectionSummary{0, 0}));
    EXPECT_EQ(engine.state().lastRankSummary, (CollectionSummary{0, 0}));
}

TEST_F(EngineRanks, CommunitySwitchIsReadAtEveryRun)
{
    const TrackedApp app = addApp(100, "Sleep Lab", true);
    addKeyword(app, "alpha");
    serveAppStore({{"alpha", {{.trackId = 100}}}});
    // Community requests are only possible with an endpoint; the fixture's default has none.
    CollectionEngine& engine = makeEngine([](EngineDependencies& deps) { deps.endpoints.community = kCommunity; });
    // Counts requests to the community host so far; the difference around one run is what that run
    // sent.
    const auto communityRequests = [&] {
        const auto requests = m_http->requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const auto& request) { return request.url.host() == kCommunity.host(); });
    };

    struct Row {
        std::optional<bool> enabled;
        long sent;
    };
    // Absent counts as on; off takes effect at the next run, and so does on again.
    for (const Row row : {Row{std::nullopt, 1}, Row{false, 0}, Row{true, 1}}) {
        SCOPED_TRACE(row.enabled ? (*row.enabled ? "on" : "off") : "absent");
        // An absent row leaves the preference unset, so the first run finds no stored value.
        if (row.enabled)
            m_preferences->setBool(preference_key::communityEnabled, *row.enabled);
        const long before = communityRequests();
        // One engine serves every row, so only a read of the switch at each run can make the rows
        // differ.
        engine.collectRanks(RankRequest::tableRefresh(*app.id, "us"));
        EXPECT_EQ(communityRequests() - before, row.sent);
    }
}

TEST_F(EngineRanks, RankAndCompetitorEventsOfTheRunAreNotified)
{
    const TrackedApp mine = addApp(100, "Sleep Lab", true);
    const TrackedApp rival = addApp(300, "Rival", false);
    const Keyword keyword = addKeyword(mine, "white noise");
    addSnapshot(keyword, 15, kStart - 1h);
    m_db.write([&](Database& d) {
        // With 1.0 known, the 1.1 in the search reply counts as a newly shipped version.
        AppVersion known{.appID = *rival.id, .version = "1.0", .releaseDate = kStart - 240h};
        insert(d, known);
    });
    // Rank is the position in the reply: rival 300 is 1, 901 is 2 and Sleep Lab is 3, so 15
    // becomes 3 and enters the top ten.
    serveAppStore({{"white noise",
                    {{.trackId = 300, .version = "1.1", .currentVersionReleaseDate = "2024-05-31T08:00:00Z"},
                     {.trackId = 901},
                     {.trackId = 100}}}});
    CollectionEngine& engine = makeEngine();

    engine.collectRanks(RankRequest::tableRefresh(*mine.id, "us"));

    const RankAlert entered{.appName = "Sleep Lab", .keyword = "white noise", .storefront = "us",
                            .previousRank = 15, .newRank = 3, .kind = RankAlert::Kind::enteredTop10};
    const CompetitorAlert shipped{.competitorName = "Rival", .keyword = std::nullopt, .storefront = std::nullopt,
                                  .kind = CompetitorAlert::ShippedVersion{"1.1"}};
    // The rank notification comes before the competitor one, and each uses its alert's message.
    EXPECT_THAT(m_notifier->posted(),
                ElementsAre(NotificationText{"Keyword rank changed: Sleep Lab", entered.message()},
                            NotificationText{"Competitor activity", shipped.message()}));
}

// The watermarks are read before the run; without them the alerts would cover every keyword's
// last two checks and every version however old. So a run whose read failed alerts on nothing,
// and still checks its keywords.
TEST_F(EngineRanks, ARunWhoseWatermarksCouldNotBeReadAlertsOnNothing)
{
    const TrackedApp mine = addApp(100, "Sleep Lab", true);
    const TrackedApp rival = addApp(300, "Rival", false);
    addSnapshot(addKeyword(mine, "white noise"), 15, kStart - 1h);
    // A move into the top ten and a version, both of last week.
    const Keyword other = addKeyword(mine, "bruit blanc", "fr");
    // fr lies outside the us refresh, so these snapshots could only yield an alert from a scan
    // without a watermark.
    addSnapshot(other, 15, kStart - 192h);
    addSnapshot(other, 3, kStart - 168h);
    m_db.write([&](Database& d) {
        AppVersion known{.appID = *rival.id, .version = "1.0", .releaseDate = kStart - 240h};
        insert(d, known);
        // The version watermark's table is gone while the run starts, and back before it stores.
        d.execute("ALTER TABLE appVersion RENAME TO appVersionAway");
    });
    bool restored = false;
    serveAppStore(
        {{"white noise",
          {{.trackId = 300, .version = "1.1", .currentVersionReleaseDate = "2024-05-31T08:00:00Z"}, {.trackId = 100}}}},
        [&](const FakeHttpClient::Request&) {
            // std::exchange restores the table on the first request only, after the watermark read
            // has failed and before anything is stored.
            if (!std::exchange(restored, true))
                m_db.write([](Database& d) { d.execute("ALTER TABLE appVersionAway RENAME TO appVersion"); });
        });
    CollectionEngine& engine = makeEngine();

    // Only white noise is in the app's us table, so there is one success.
    EXPECT_EQ(engine.collectRanks(RankRequest::tableRefresh(*mine.id, "us")), (CollectionSummary{1, 0}));

    EXPECT_TRUE(restored);
    // Two versions, the stored 1.0 and the new 1.1, show the run still stored what it found.
    EXPECT_EQ(m_db.read([](Database& d) { return fetchCount<AppVersion>(d); }), 2);
    // White noise moved from 15 to 2 and the rival shipped 1.1, yet nothing is posted.
    EXPECT_THAT(m_notifier->posted(), testing::IsEmpty());
}

// --- Keyword discovery ---

class EngineDiscovery : public EngineTest {
protected:
    // An entry shows a discovery in progress; a summary shows its outcome.
    static bool hasEntry(const EngineState& state, std::int64_t appID) { return state.discovery.contains(appID); }
    static bool hasSummary(const EngineState& state, std::int64_t appID)
    {
        return state.discoverySummary.contains(appID);
    }

    // Index of the first request matching, or -1.
    long firstRequest(const std::function<bool(const FakeHttpClient::Request&)>& matches) const
    {
        const auto requests = m_http->requests();
        const auto it = std::find_if(requests.begin(), requests.end(), matches);
        // Indexes follow the order in which the fake client recorded requests.
        return it == requests.end() ? -1 : it - requests.begin();
    }
    long lastRequest(const std::function<bool(const FakeHttpClient::Request&)>& matches) const
    {
        const auto requests = m_http->requests();
        const auto it = std::find_if(requests.rbegin(), requests.rend(), matches);
        // Turns the reverse iterator into a forward index: with 5 requests and the last match at
        // index 3, rend - it is 4, and minus 1 gives 3.
        return it == requests.rend() ? -1 : static_cast<long>(requests.rend() - it) - 1;
    }
    // Matches a lookup whose id query item equals the App Store ID; a request without that item
    // never matches.
    static std::function<bool(const FakeHttpClient::Request&)> lookupOf(std::int64_t appStoreID)
    {
        return [appStoreID](const FakeHttpClient::Request& request) {
            for (const auto& [name, value] : request.url.queryItems())
                if (isLookup(request) && name == "id" && value == std::to_string(appStoreID))
                    return true;
            return false;
        };
    }
};

TEST_F(EngineDiscovery, WaitsForTheRankRunInFlight)
{
    const TrackedApp app = addApp(100, "Sleep Lab", true);
    addKeyword(app, "alpha");
    Counter searches;
    Gate release;
    serveAppStore({}, [&](const FakeHttpClient::Request& request) {
        if (termOf(request) == "alpha") {
            searches.hit();
            release.pass();
        }
    }, {{.trackId = 100}});
    CollectionEngine& engine = makeEngine();

    auto run = std::async(std::launch::async, [&] { return engine.collectRanks(RankRequest::refreshNow()); });
    ASSERT_TRUE(searches.waitFor(1));
    // Returns at once while the run is still blocked; the discovery itself waits at the rank-run
    // point.
    engine.discoverKeywords(app);
    ASSERT_TRUE(m_rankWaits.waitFor(2)); // the run's own caller, then the discovery
    // No lookup yet: the held run keeps the discovery from sending anything.
    EXPECT_EQ(firstRequest(lookupOf(100)), -1);
    release.open();

    run.get();
    ASSERT_TRUE(m_journal.waitFor([&](const EngineState& state) { return hasSummary(state, *app.id); }));
    // The lookup comes after the run's alpha search.
    EXPECT_GT(firstRequest(lookupOf(100)), firstRequest([](const auto& r) { return termOf(r) == "alpha"; }));
}

TEST_F(EngineDiscovery, RankRequestWaitsForTheDiscoveryAndNoEntryOutlivesIt)
{
    const TrackedApp app = addApp(100, "Sleep Lab", true);
    const TrackedApp other = addApp(200, "Other", true);
    addKeyword(other, "alpha");
    Gate release;
    // Every lookup blocks, keeping the discovery in flight until the gate opens.
    serveAppStore({}, [&](const FakeHttpClient::Request& request) {
        if (isLookup(request))
            release.pass();
    }, {{.trackId = 100}});
    CollectionEngine& engine = makeEngine();

    engine.discoverKeywords(app);
    // Waiting for the entry makes sure the discovery runs before the rank request arrives.
    ASSERT_TRUE(m_journal.waitFor([&](const EngineState& state) { return hasEntry(state, *app.id); }));
    auto run = std::async(std::launch::async, [&] { return engine.collectRanks(RankRequest::refreshNow()); });
    // The rank request is waiting behind the discovery chain and has not searched alpha.
    ASSERT_TRUE(m_discoveryWaits.waitFor(1));
    EXPECT_THAT(searchedTerms(), Not(Contains("alpha")));
    release.open();

    EXPECT_EQ(run.get(), (CollectionSummary{1, 0}));
    // Every discovery search precedes the run's alpha search.
    EXPECT_GT(firstRequest([](const auto& r) { return termOf(r) == "alpha"; }),
              lastRequest([](const auto& r) { return !termOf(r).empty() && termOf(r) != "alpha"; }));

    // Progress, then the outcome; once the outcome is out no state brings the entry back.
    const auto states = m_journal.states();
    const auto outcome = std::find_if(states.begin(), states.end(),
                                      [&](const EngineState& state) { return hasSummary(state, *app.id); });
    ASSERT_NE(outcome, states.end());
    EXPECT_TRUE(std::any_of(states.begin(), outcome, [&](const EngineState& state) {
        // Before the outcome, a progress entry with a known candidate total was published.
        return hasEntry(state, *app.id) && state.discovery.at(*app.id).total > 0;
    }));
    EXPECT_TRUE(std::none_of(outcome, states.end(), [&](const EngineState& state) { return hasEntry(state, *app.id); }));
    const std::int64_t found = m_db.read([&](Database& d) {
        return *d.fetchOne<std::int64_t>("SELECT COUNT(*) FROM keyword WHERE appID = ?", *app.id);
    });
    EXPECT_GT(found, 0);
    // The outcome's found count matches the keywords stored for the app.
    EXPECT_EQ(outcome->discoverySummary.at(*app.id).found, found);
    // With discoverySummaryShownFor at zero, the outcome is dropped right away and both maps end
    // empty.
    EXPECT_TRUE(m_journal.waitFor([&](const EngineState& state) {
        return state.discovery.empty() && state.discoverySummary.empty();
    }));
}

TEST_F(EngineDiscovery, RunOneAfterAnotherInRequestOrderAndDropDuplicates)
{
    const TrackedApp first = addApp(100, "Alpha", true);
    const TrackedApp second = addApp(200, "Beta", true);
    Gate release;
    // Makes the user's add happen on the first alpha search only, not on the later retry.
    std::atomic<bool> addedMeanwhile = false;
    serveAppStore({}, [&](const FakeHttpClient::Request& request) {
        // Only the first app's lookup blocks; the second's passes once its turn comes.
        if (lookupOf(100)(request))
            release.pass();
        // The user adds the first app's candidate while its discovery runs: storing it fails.
        if (termOf(request) == "alpha" && !addedMeanwhile.exchange(true))
            addKeyword(first, "alpha");
    }, {{.trackId = 100}, {.trackId = 200}});
    CollectionEngine& engine = makeEngine();

    engine.discoverKeywords(first);
    engine.discoverKeywords(second);
    engine.discoverKeywords(first); // queued or running already: dropped
    ASSERT_TRUE(m_discoveryWaits.waitFor(1)); // the second waits for the first
    release.open();

    ASSERT_TRUE(m_journal.waitFor([&](const EngineState& state) { return hasSummary(state, *second.id); }));
    EXPECT_TRUE(m_journal.waitFor([](const EngineState& state) { return state.discovery.empty(); }));
    const auto states = m_journal.states();
    // The first discovery failed, and a failed one publishes no summary.
    EXPECT_TRUE(std::none_of(states.begin(), states.end(),
                             [&](const EngineState& state) { return hasSummary(state, *first.id); }));
    // The second app's lookup follows the first app's last alpha search, so the two ran one after
    // the other.
    EXPECT_GT(firstRequest(lookupOf(200)), lastRequest([](const auto& r) { return termOf(r) == "alpha"; }));

    // A failed discovery leaves nothing behind: asking again starts a new one.
    engine.discoverKeywords(first);
    EXPECT_TRUE(m_journal.waitFor([&](const EngineState& state) { return hasSummary(state, *first.id); }));
    const auto requests = m_http->requests();
    // Two lookups of app 100: one from the failed run and one from the retry; the dropped
    // duplicate sent none.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), lookupOf(100)), 2);
}

TEST_F(EngineDiscovery, SearchesTheMarketHoldingMostOfTheAppsKeywords)
{
    const TrackedApp german = addApp(100, "Schlaf", true);
    addKeyword(german, "ruhe", "de");
    addKeyword(german, "schlaf app", "de");
    // Two of the app's three keywords are in de, so de is the market it uses.
    addKeyword(german, "sleep", "us");
    const TrackedApp fresh = addApp(200, "Fresh", true);
    serveAppStore();
    CollectionEngine& engine = makeEngine();

    engine.discoverKeywords(german);
    engine.discoverKeywords(fresh);
    // fresh was queued after german, so fresh's summary means both lookups were already sent.
    ASSERT_TRUE(m_journal.waitFor([&](const EngineState& state) { return hasSummary(state, *fresh.id); }));

    // Returns the country query item of the app's first lookup, or empty if there is none.
    const auto countryOfLookup = [&](std::int64_t appStoreID) {
        for (const auto& request : m_http->requests())
            if (lookupOf(appStoreID)(request))
                for (const auto& [name, value] : request.url.queryItems())
                    if (name == "country")
                        return value;
        return std::string();
    };
    EXPECT_EQ(countryOfLookup(100), "de");
    EXPECT_EQ(countryOfLookup(200), "us"); // no keywords yet
}

} // namespace
} // namespace ostrel
