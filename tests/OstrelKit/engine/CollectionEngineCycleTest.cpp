/*
 * Drives the collection engine through its cycles with scripted passes, a settable clock and a
 * cycle sleep that the test releases step by step. EngineCycle checks which passes each cycle
 * runs, and how Refresh Now and events join or follow a running cycle. EngineWatchdog checks the
 * verdict watch over own apps. EngineLifetime checks what construction, start, quit and
 * destruction do to the keyring, the first cycle and running work. Passes record their calls into
 * a shared list, where "sleep" marks each pause between cycles.
 */
#include "OstrelKit/engine/CollectionEngine.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "tests/OstrelKit/engine/EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using namespace enginetest;
using testing::ElementsAre;
using testing::IsEmpty;
using Calls = std::vector<std::string>;

class EngineCycle : public EngineTest {
protected:
    // The passes' calls, one list per ended cycle (a cycle ends where its pause begins).
    std::vector<Calls> callsByCycle() const
    {
        // Starts with one open list; each "sleep" closes it and opens the next. For example,
        // entries a, sleep, b, sleep, c give {a} and {b} once the running {c} is dropped.
        std::vector<Calls> cycles(1);
        for (const std::string& call : m_passes->calls.entries()) {
            if (call == "sleep")
                cycles.emplace_back();
            else
                cycles.back().push_back(call);
        }
        cycles.pop_back(); // the cycle still running
        return cycles;
    }

    // Lets the current pause end at `now` and waits for the next cycle to end.
    void nextCycleAt(TimePoint now)
    {
        // The count is read before the release so the wait asks for exactly one more pause. The
        // clock is set first so the released cycle reads the new time.
        const int ended = m_cycle.sleeps();
        m_clock->set(now);
        m_cycle.releaseOne();
        ASSERT_TRUE(m_cycle.waitForSleeps(ended + 1));
    }
};

// With both dates at kStart and the clock exactly 72000 s later, the first cycle runs neither
// revenue nor reviews. One second later both run and record that time.
TEST_F(EngineCycle, IntervalGatedPassesRunOnlyWhenStrictlyMoreThan72000SecondsPassed)
{
    m_secrets->saveRevenueCatKey("sk_test");
    m_preferences->setDate(preference_key::lastRevenueCollectionAt, kStart);
    m_preferences->setDate(preference_key::lastReviewCollectionAt, kStart);
    const TimePoint exactly = kStart + 72000s;
    const TimePoint justAfter = exactly + 1s;
    m_clock->set(exactly);
    CollectionEngine& engine = makeEngine();

    engine.start();
    ASSERT_TRUE(m_cycle.waitForSleeps(1));
    nextCycleAt(justAfter);
    EXPECT_EQ(m_preferences->dateValue(preference_key::lastRevenueCollectionAt), justAfter);

    // A date in the future (the clock went back) counts as recent.
    const TimePoint later = justAfter + 1h;
    // The stored date is an hour past the clock, so revenue is not due. Reviews, last run only an
    // hour earlier, are not due either.
    m_preferences->setDate(preference_key::lastRevenueCollectionAt, later + 1h);
    nextCycleAt(later);

    // A revenue pass that asks for a project pick leaves the date for the next cycle to try again.
    m_preferences->remove(preference_key::lastRevenueCollectionAt);
    // A missing date makes revenue due, so it runs in the fourth cycle. With revenueRecords off it
    // leaves the date unset, as the check below shows.
    m_passes->revenueRecords = false;
    nextCycleAt(later + 1min);
    EXPECT_EQ(m_preferences->dateValue(preference_key::lastRevenueCollectionAt), std::nullopt);

    // Without a key revenue is skipped.
    m_secrets->deleteRevenueCatKey();
    nextCycleAt(later + 2min);

    // dueASA and prompt run in every cycle; revenue runs only in the second and fourth, and
    // reviews only in the second, even though no revenue date is stored in the fifth.
    EXPECT_THAT(callsByCycle(), ElementsAre(Calls{"dueASA", "prompt"},
                                            Calls{"dueASA", "prompt", "revenue sk_test", "reviews"},
                                            Calls{"dueASA", "prompt"},
                                            Calls{"dueASA", "prompt", "revenue sk_test"},
                                            Calls{"dueASA", "prompt"}));
    EXPECT_EQ(m_preferences->dateValue(preference_key::lastReviewCollectionAt), justAfter);
    // None of these cycles wrote a log line.
    EXPECT_THAT(m_logLines.entries(), IsEmpty());
}

// Refresh Now arrives while the cycle's rank search is blocked. It waits on that same run instead
// of searching again, then runs its own passes.
TEST_F(EngineCycle, RefreshNowDuringACycleJoinsItsRankRunThenRunsRevenueAndReviewsRegardless)
{
    const TrackedApp app = addApp(100, "Sleep Lab", true);
    addKeyword(app, "alpha");
    m_secrets->saveRevenueCatKey("sk_test");
    m_preferences->setDate(preference_key::lastRevenueCollectionAt, kStart - 1h);
    m_preferences->setDate(preference_key::lastReviewCollectionAt, kStart - 1h);
    Counter searches;
    Gate release;
    // The "alpha" search blocks in release.pass() until release.open(), which holds the cycle
    // inside its rank run while Refresh Now arrives.
    serveAppStore({}, [&](const FakeHttpClient::Request& request) {
        if (termOf(request) == "alpha") {
            searches.hit();
            release.pass();
        }
    });
    Counter watchdogs;
    CollectionEngine& engine = makeEngine([&](EngineDependencies& deps) {
        deps.verdictWatch.actionableCount = [&](Database&, std::int64_t, TimePoint) {
            watchdogs.hit();
            return 0;
        };
    });

    engine.start();
    ASSERT_TRUE(searches.waitFor(1));
    auto refresh = std::async(std::launch::async, [&] { engine.collectNow(); });
    ASSERT_TRUE(m_rankWaits.waitFor(2)); // the cycle's run, and Refresh Now joining it
    release.open();
    refresh.get();
    ASSERT_TRUE(m_cycle.waitForSleeps(1));

    // A single search in total shows that Refresh Now shared the cycle's rank run.
    EXPECT_EQ(searches.count(), 1);
    // Revenue was last collected an hour before kStart, short of the interval, so this single run
    // and its date of kStart come from Refresh Now rather than the cycle.
    EXPECT_EQ(m_passes->calls.occurrences("revenue sk_test"), 1);
    EXPECT_EQ(m_passes->calls.occurrences("reviews"), 1);
    EXPECT_EQ(m_passes->calls.occurrences("nowASA"), 1);
    EXPECT_TRUE(m_passes->calls.inOrder("nowASA", "revenue sk_test"));
    EXPECT_TRUE(m_passes->calls.inOrder("revenue sk_test", "reviews"));
    EXPECT_EQ(m_preferences->dateValue(preference_key::lastRevenueCollectionAt), kStart);
    // The cycle's verdict watch and the one Refresh Now leaves behind.
    EXPECT_TRUE(watchdogs.waitFor(2));
}

// Events received before start are dropped, a second start adds no loop, and events after start
// each run their pass once.
TEST_F(EngineCycle, StartingTwiceRunsOneLoopAndEventsAreHeardOnlyOnceStarted)
{
    Counter heard;
    m_passes->hooks["asaNow"] = [&](PassHost& host) {
        host.updateState([](EngineState& state) { state.lastASAError = "Apple Ads returned no campaigns for this org."; });
        heard.hit();
    };
    m_passes->hooks["revenueNow"] = [&](PassHost&) { heard.hit(); };
    CollectionEngine& engine = makeEngine();

    // The engine is not started yet, so this event must not run asaNow.
    engine.receive(EngineEvent::tessikASACredentialsChanged);
    engine.start();
    engine.start();
    ASSERT_TRUE(m_cycle.waitForSleeps(1));
    engine.receive(EngineEvent::tessikASACredentialsChanged);
    engine.receive(EngineEvent::tessikRevenueCatProjectChanged);
    ASSERT_TRUE(heard.waitFor(2));
    engine.shutdown(); // everything started has ended

    EXPECT_EQ(m_passes->calls.occurrences("dueASA"), 1);
    EXPECT_EQ(m_passes->calls.occurrences("asaNow"), 1);
    EXPECT_EQ(m_passes->calls.occurrences("revenueNow"), 1);
    EXPECT_EQ(m_cycle.sleeps(), 1);
    // The error a pass writes through updateState is still in the engine's state after shutdown.
    EXPECT_EQ(engine.state().lastASAError, "Apple Ads returned no campaigns for this org.");
    EXPECT_EQ(eventName(EngineEvent::tessikASACredentialsChanged), "tessikASACredentialsChanged");
    EXPECT_EQ(eventName(EngineEvent::tessikRevenueCatProjectChanged), "tessikRevenueCatProjectChanged");
}

TEST_F(EngineCycle, ACycleStillRunningAfterTheLimitIsLoggedNeverShown)
{
    // The first pass blocks until a log line arrives, so with a zero limit the stall warning must
    // be written while the cycle is still running.
    m_passes->hooks["dueASA"] = [&](PassHost&) { ASSERT_TRUE(m_logged.waitFor(1)); };
    CollectionEngine& engine = makeEngine([](EngineDependencies& deps) { deps.pacing.stallWarningAfter = 0s; });

    engine.start();
    ASSERT_TRUE(m_cycle.waitForSleeps(1));

    EXPECT_THAT(m_logLines.entries(), ElementsAre("The hourly collection cycle still running after 0 minutes",
                                                "The hourly collection cycle finished after 0 minutes"));
    // The stall is only logged: no published state carries it as an error.
    for (const EngineState& state : m_journal.states()) {
        EXPECT_EQ(state.lastASAError, std::nullopt);
        EXPECT_EQ(state.lastRevenueError, std::nullopt);
    }
}

// --- Verdict watch ---

class EngineWatchdog : public EngineTest {
protected:
    // Sleep Lab and Noise Pro are own apps (third argument true); Rival is not, so the watch
    // should never ask about it.
    void SetUp() override
    {
        sleepLab = addApp(100, "Sleep Lab", true);
        rival = addApp(200, "Rival", false);
        noisePro = addApp(300, "Noise Pro", true);
    }

    TrackedApp sleepLab, rival, noisePro;
};

TEST_F(EngineWatchdog, ListsChangesOfEveryOwnAppInOneNotificationAndPublishesTheActionableTotal)
{
    // Records which apps the watch asks about, in order.
    std::vector<std::int64_t> asked;
    CollectionEngine& engine = makeEngine([&](EngineDependencies& deps) {
        deps.verdictWatch.verdictFlips = [&](Database&, std::int64_t appID, TimePoint now) {
            EXPECT_EQ(now, kStart);
            asked.push_back(appID);
            if (appID == *sleepLab.id)
                return std::vector<VerdictChange>{{"sleep sounds", "ok", "Bid opportunity"},
                                                  {"white noise", "money_pit", "Losing money"}};
            return std::vector<VerdictChange>{{"rain", "ok", "Double down"}};
        };
        deps.verdictWatch.actionableCount = [&](Database&, std::int64_t appID, TimePoint) {
            return appID == *sleepLab.id ? 2 : 3;
        };
    });

    engine.watchdog();

    // Rival is never asked, and the actionable total is 2 + 3.
    EXPECT_THAT(asked, ElementsAre(*sleepLab.id, *noisePro.id));
    EXPECT_EQ(engine.state().actionable, 5);
    // Three changes give a plural title and one line per change: app name, quoted keyword and new
    // label. The middle field of each change does not appear in the text.
    EXPECT_THAT(m_notifier->posted(),
                ElementsAre(NotificationText{"3 keyword verdicts changed",
                                             "Sleep Lab: \u201Csleep sounds\u201D \u2192 Bid opportunity\n"
                                             "Sleep Lab: \u201Cwhite noise\u201D \u2192 Losing money\n"
                                             "Noise Pro: \u201Crain\u201D \u2192 Double down"}));
}

TEST_F(EngineWatchdog, AFailingAppIsSkippedAndTheTotalIsStillPublished)
{
    CollectionEngine& engine = makeEngine([&](EngineDependencies& deps) {
        // Sleep Lab's check fails after writing and Noise Pro's count fails; each failure drops
        // only that app's share.
        deps.verdictWatch.verdictFlips = [&](Database& d, std::int64_t appID, TimePoint) {
            if (appID == *sleepLab.id) {
                // Rolled back with the failing write.
                d.execute("UPDATE keyword SET lastVerdict = 'ok'");
                throw std::runtime_error("disk I/O error");
            }
            return std::vector<VerdictChange>{{"rain", "ok", "Money pit"}};
        };
        deps.verdictWatch.actionableCount = [&](Database&, std::int64_t appID, TimePoint) {
            if (appID == *noisePro.id)
                throw std::runtime_error("disk I/O error");
            return 2;
        };
    });
    addKeyword(sleepLab, "sleep sounds");

    engine.watchdog();

    // Only Sleep Lab's count of 2 is summed, since Noise Pro's count threw.
    EXPECT_EQ(engine.state().actionable, 2);
    // A single change gets the singular title.
    EXPECT_THAT(m_notifier->posted(),
                ElementsAre(NotificationText{"Keyword verdict changed", "Noise Pro: \u201Crain\u201D \u2192 Money pit"}));
    // No keyword has a stored verdict, so the failing app's write did not persist.
    EXPECT_EQ(m_db.read([](Database& d) {
        return *d.fetchOne<std::int64_t>("SELECT COUNT(*) FROM keyword WHERE lastVerdict IS NOT NULL");
    }), 0);

    // Without own apps nothing needs action any more.
    m_db.write([](Database& d) { d.execute("DELETE FROM trackedApp WHERE isMine = 1"); });
    engine.watchdog();
    EXPECT_EQ(engine.state().actionable, 0);
    // Still only the notification from the first run: a run with nothing changed posts nothing.
    EXPECT_EQ(m_notifier->posted().size(), 1u);
}

TEST_F(EngineWatchdog, ByDefaultStoresTheVerdictsTheAnalysisGives)
{
    CollectionEngine& engine = makeEngine([](EngineDependencies&) {});
    addKeyword(sleepLab, "sleep sounds");

    engine.watchdog();

    // A keyword never checked is still collecting: stored quietly, nothing to act on.
    EXPECT_EQ(m_db.read([](Database& d) { return d.fetchOne<std::string>("SELECT lastVerdict FROM keyword"); }),
              "collecting");
    EXPECT_EQ(engine.state().actionable, 0);
    EXPECT_TRUE(m_notifier->posted().empty());
}

// --- Construction and shutdown ---

class FailingSecretStore : public SecretStore {
public:
    // Every call throws, the way a locked keyring reports failure.
    void set(const std::string&, const std::string&) override { throw Error("The keyring is locked."); }
    std::optional<std::string> get(const std::string&) override { throw Error("The keyring is locked."); }
    void remove(const std::string&) override { throw Error("The keyring is locked."); }
};

// Counts the calls that reach the keyring.
class CountingSecretStore : public SecretStore {
public:
    explicit CountingSecretStore(std::shared_ptr<SecretStore> inner) : m_inner(std::move(inner)) {}
    void set(const std::string& value, const std::string& key) override
    {
        ++calls;
        m_inner->set(value, key);
    }
    std::optional<std::string> get(const std::string& key) override
    {
        ++calls;
        return m_inner->get(key);
    }
    void remove(const std::string& key) override
    {
        ++calls;
        m_inner->remove(key);
    }

    // Atomic because the engine's own thread makes these calls while the test reads the count.
    std::atomic<int> calls = 0;

private:
    std::shared_ptr<SecretStore> m_inner;
};

class EngineLifetime : public EngineTest {};

// The program builds its engine on the GUI thread, which must not wait for a keyring prompt: the
// stored organisation is selected by the started engine, before its first cycle.
TEST_F(EngineLifetime, StoredCredentialsSelectTheirOrganisationOnceStartedBeforeAnyPass)
{
    m_secrets->saveCredentials(ASACredentials{.orgID = 4242, .clientID = "c", .teamID = "t", .keyID = "k",
                                            .privateKeyPEM = "pem"});
    const auto counting = std::make_shared<CountingSecretStore>(m_secrets);
    std::optional<std::int64_t> selectedAtFirstPass;
    m_passes->hooks["dueASA"]
        = [&](PassHost&) { selectedAtFirstPass = m_db.read([](Database& d) { return selectedASAOrgID(d); }); };
    CollectionEngine& engine = makeEngine([&](EngineDependencies& deps) { deps.secrets = counting; });

    // Construction touched no keyring, selected no organisation, published no state and journalled
    // nothing.
    EXPECT_EQ(counting->calls.load(), 0);
    EXPECT_EQ(m_db.read([](Database& d) { return selectedASAOrgID(d); }), std::nullopt);
    EXPECT_EQ(engine.state(), EngineState{});
    EXPECT_THAT(m_journal.states(), IsEmpty());

    engine.start();
    ASSERT_TRUE(m_cycle.waitForSleeps(1));
    // The value was read inside the first pass, so the selection happened after start and before
    // any pass.
    EXPECT_EQ(selectedAtFirstPass, 4242);
}

TEST_F(EngineLifetime, AFailingSecretStoreLeavesTheEngineRunning)
{
    CollectionEngine& engine =
        makeEngine([](EngineDependencies& deps) { deps.secrets = std::make_shared<FailingSecretStore>(); });
    EXPECT_EQ(engine.state(), EngineState{});

    engine.start();
    ASSERT_TRUE(m_cycle.waitForSleeps(1));
    // The failing read leaves no organisation selected, yet the first cycle still runs its passes.
    EXPECT_EQ(m_db.read([](Database& d) { return selectedASAOrgID(d); }), std::nullopt);
    EXPECT_THAT(m_passes->calls.entries(), testing::Contains("dueASA"));
}

// The program's quit stops its transfers and abandons its keyring calls while the engine still
// runs; the engine stops in that same moment, before anyone waits for it, so no pass goes on past
// work they cut short, and the cycle starts nothing more.
TEST_F(EngineLifetime, TheProgramsQuitStopsTheEngineAtThatMoment)
{
    std::stop_source quitting;
    std::stop_token passStop;
    Counter entered;
    m_passes->hooks["dueASA"] = [&](PassHost& host) {
        passStop = host.stopToken();
        entered.hit();
        // Blocks until the engine stops the pass, so only the quit can end it.
        gatetest::waitForStop(host.stopToken());
    };
    makeEngine([&](EngineDependencies& deps) { deps.quit = quitting.get_token(); }).start();
    ASSERT_TRUE(entered.waitFor(1));
    EXPECT_FALSE(passStop.stop_requested());

    quitting.request_stop();

    // Checked right after request_stop with no wait, so the pass's token is stopped within that
    // same call.
    EXPECT_TRUE(passStop.stop_requested());
    ASSERT_TRUE(m_cycle.waitForSleeps(1));
    const auto calls = m_passes->calls.entries();
    // After the stopped pass, the cycle ends without starting the passes that would follow it.
    EXPECT_THAT(calls, testing::Not(testing::Contains("prompt")));
    EXPECT_THAT(calls, testing::Not(testing::Contains("reviews")));
}

TEST_F(EngineLifetime, DestroyingTheEngineEndsTheHourlySleep)
{
    Counter reviewed;
    m_passes->hooks["reviews"] = [&](PassHost&) { reviewed.hit(); };
    // A real sleep replaces the test's releasable one, so after its first cycle the engine sits in
    // its hour-long pause.
    makeEngine([](EngineDependencies& deps) { deps.cycleSleep = bootClockSleepUnlessStopped; }).start();
    ASSERT_TRUE(reviewed.waitFor(1)); // the first cycle's last pass; then the hour's sleep

    auto destroyed = std::async(std::launch::async, [&] { m_engine.reset(); });
    // Ending soon shows that destruction woke the sleep instead of waiting it out.
    EXPECT_TRUE(gatetest::endsSoon(destroyed));
}

TEST_F(EngineLifetime, DestroyingTheEngineStopsRunningAndQueuedWorkAndWaitsForIt)
{
    const TrackedApp app = addApp(100, "Sleep Lab", true);
    addKeyword(app, "alpha");
    const TrackedApp other = addApp(200, "Other", true);
    Counter searches;
    serveAppStore({}, [&](const FakeHttpClient::Request& request) {
        if (termOf(request) == "alpha") {
            searches.hit();
            // Holds the cycle's search open until its own request is stopped, so destruction has
            // running work it must stop.
            gatetest::waitForStop(request.stop);
        }
    });
    CollectionEngine& engine = makeEngine();
    engine.start();
    ASSERT_TRUE(searches.waitFor(1));
    // Queued behind the running cycle, together with a Refresh Now request.
    engine.discoverKeywords(other);
    engine.requestRefreshNow();

    auto destroyed = std::async(std::launch::async, [&] { m_engine.reset(); });
    ASSERT_TRUE(gatetest::endsSoon(destroyed));

    // The queued discovery never started.
    const auto requests = m_http->requests();
    // A discovery would have issued lookup requests; none reached the transport.
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [](const auto& r) { return isLookup(r); }));
}

} // namespace
} // namespace ostrel
