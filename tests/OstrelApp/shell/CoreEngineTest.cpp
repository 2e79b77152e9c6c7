/*
 * Checks the engine against recording passes and in-memory stores, watching the states, signals
 * and notifications it gives back. The Fixture builds engine dependencies around a database, an
 * event hub and a RecordingPasses object that the test keeps a handle to, so counts and flags
 * written by engine threads can be read afterwards. Each test builds its own Fixture and engine.
 * The tests cover the order in which published states arrive, the routing of application events
 * once start() has run, a shutdown that stops and joins every job, and escaped verdict text sent
 * to a notification server that takes markup.
 */
#include "OstrelApp/shell/CoreEngine.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelApp/shell/FreedesktopNotifier.h"
#include "OstrelKit/engine/InMemoryPreferences.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/OstrelApp/support/NotificationServer.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/Prerequisites.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>

using namespace ostrel;
using namespace ostrel::app;
using namespace std::chrono_literals;

namespace {

// Passes that count their calls; the Search Ads pass of Refresh Now can be made to publish a run of
// states or to block until the engine stops.
class RecordingPasses : public CollectionPasses {
public:
    // Publishes actionable = 1, 2, … publishCount, one updateState each, so the order test can
    // check the sequence. With blockUntilStopped it then parks until the host's stop token fires.
    void collectNowASA(PassHost& host) override
    {
        for (int i = 1; i <= publishCount; ++i)
            host.updateState([i](EngineState& state) { state.actionable = i; });
        if (blockUntilStopped) {
            // Set before waiting so the test knows the pass is running before it destroys the
            // engine. A promise can be set only once, so this branch may run at most once per
            // fixture.
            entered.set_value();
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            // The predicate is never true, so this stop-token overload returns only once a stop is
            // requested.
            wake.wait(lock, host.stopToken(), [] { return false; });
            // Read after waking, so the test can tell that the pass left because of the stop.
            leftAfterStop = host.stopToken().stop_requested();
        }
    }
    void collectASANow(PassHost&) override { ++asaNow; }
    void collectRevenueNow(PassHost&) override { ++revenueNow; }

    // Set by the test before the engine runs and read on the engine's thread without a lock.
    int publishCount = 0;
    bool blockUntilStopped = false;
    std::promise<void> entered;
    // These are atomics because engine threads write them while the test thread reads them.
    std::atomic<bool> leftAfterStop = false;
    std::atomic<int> asaNow = 0;
    std::atomic<int> revenueNow = 0;
};

// Declared before any engine in a test, so the database, passes and events outlive the engine and
// stay readable after it is destroyed.
struct Fixture {
    AppDatabase db = AppDatabase::inMemory();
    std::shared_ptr<RecordingPasses> passes = std::make_shared<RecordingPasses>();
    AppEvents events;

    // Each call makes a fresh fake HTTP client, secret store and preferences. All of them share
    // this fixture's database and passes.
    EngineDependencies dependencies(std::shared_ptr<Notifier> notifier = nullptr)
    {
        struct Silent : Notifier {
            void post(const std::string&, const std::string&) override {}
        };
        EngineDependencies deps{.db = db};
        auto http = std::make_shared<ostrel::test::FakeHttpClient>();
        // The factory hands out the same captured fake on every call.
        deps.http = [http] { return std::static_pointer_cast<HttpClient>(http); };
        deps.secrets = std::make_shared<InMemorySecretStore>();
        deps.preferences = std::make_shared<InMemoryPreferences>();
        deps.notifier = notifier ? std::move(notifier) : std::make_shared<Silent>();
        deps.pacing = EnginePacing{0ms, 0ms, 0ms, 0ns, std::chrono::hours(1), std::chrono::hours(1)};
        deps.passes = passes;
        deps.log = [](const std::string&) {};
        return deps;
    }
};

} // namespace

class CoreEngineTest : public QObject {
    Q_OBJECT
private slots:
    // 200 states are published from a single pass. The slot must see them on the GUI thread and in
    // order.
    void statesArriveOnTheGuiThreadInPublicationOrder()
    {
        Fixture fx;
        fx.passes->publishCount = 200;
        CoreEngine engine(fx.dependencies(), &fx.events);
        std::vector<int> seen;
        bool onGuiThread = true;
        connect(&engine, &Engine::stateChanged, this, [&] {
            onGuiThread = onGuiThread && QThread::currentThread() == thread();
            // state() is read when the slot runs, not when the signal was sent, so the same value
            // can be seen more than once.
            seen.push_back(engine.state().actionable);
        });
        QSignalSpy finished(&engine, &Engine::collectNowFinished);

        engine.collectNow();
        QVERIFY(finished.wait());
        QVERIFY(onGuiThread);
        // Other states of the refresh (rank run, verdict watch) come before and after with 0.
        std::vector<int> published;
        // Drops zeros from other refresh states and repeats in a row. For example, seen 0,1,1,2,0
        // gives 1,2.
        for (const int value : seen)
            if (value != 0 && (published.empty() || published.back() != value))
                published.push_back(value);
        std::vector<int> expected(200);
        // The expected list holds 1..200.
        std::iota(expected.begin(), expected.end(), 1);
        QVERIFY(published == expected);
        // Announced after the state the refresh left behind.
        QVERIFY(!engine.state().isCollectingRanks);
        QVERIFY(engine.state().lastRankSummary.has_value());
        // A single finish signal, checked after the final state is in place, shows the signal
        // follows that state.
        QCOMPARE(finished.size(), 1);
    }

    void applicationEventsReachTheEngineOnceStarted()
    {
        Fixture fx;
        CoreEngine engine(fx.dependencies(), &fx.events);
        // Before start() the engine ignores them.
        emit fx.events.tessikASACredentialsChanged();
        emit fx.events.tessikRevenueCatProjectChanged();
        engine.start();
        // A second start() must not wire the events twice, or one event would count twice.
        engine.start();
        emit fx.events.tessikRevenueCatProjectChanged();
        QTRY_COMPARE(fx.passes->revenueNow.load(), 1);
        emit fx.events.tessikASACredentialsChanged();
        QTRY_COMPARE(fx.passes->asaNow.load(), 1);
        // Commands go the same way.
        engine.collectRevenueNow();
        engine.collectASANow();
        QTRY_COMPARE(fx.passes->revenueNow.load(), 2);
        QTRY_COMPARE(fx.passes->asaNow.load(), 2);
    }

    // The pass blocks until it is stopped. Destroying the engine must both request the stop and
    // wait for the thread.
    void goingAwayStopsAndWaitsForEveryJob()
    {
        Fixture fx;
        fx.passes->blockUntilStopped = true;
        auto engine = std::make_unique<CoreEngine>(fx.dependencies(), &fx.events);
        QSignalSpy states(engine.get(), &Engine::stateChanged);
        engine->start();
        engine->collectNow();
        // Makes sure the job is really inside the pass before the engine goes.
        fx.passes->entered.get_future().wait();

        // Must return only after the blocked pass has woken and its thread has ended.
        engine.reset();
        QVERIFY(fx.passes->leftAfterStop);
        // Nothing of the engine holds the passes any more: every thread has ended.
        QCOMPARE(fx.passes.use_count(), 1L);
        // Events after the engine went reach nobody.
        emit fx.events.tessikASACredentialsChanged();
        // Still 0, because no event reached a pass before or after destruction.
        QCOMPARE(fx.passes->asaNow.load(), 0);
    }

    void verdictNotificationsReachAMarkupServerEscaped()
    {
        // Skipped unless the private bus is set up, so the fake server never claims the name on a
        // real desktop session.
        OSTREL_QTEST_NEEDS(qEnvironmentVariableIsSet("OSTREL_PRIVATE_SESSION_BUS"),
                           "the private session bus of scripts/with-keyring");
        // This server advertises body-markup, so the notifier must escape &, < and > in the body.
        ostrel::app::test::ServerOnBus bus({QStringLiteral("body"), QStringLiteral("body-markup")});
        QVERIFY(bus.claim());

        Fixture fx;
        // Markup characters in the app name show that the name is escaped too, not only the
        // keyword.
        TrackedApp app{std::nullopt, 42, "Focus & Flow <Beta>", true, std::nullopt, std::nullopt};
        fx.db.write([&](Database& db) { insert(db, app); });
        EngineDependencies deps = fx.dependencies(std::make_shared<FreedesktopNotifier>());
        // Always reports one change, so collectNow sends exactly one notification.
        deps.verdictWatch.verdictFlips = [](Database&, std::int64_t, TimePoint) {
            return std::vector<VerdictChange>{{"A&B <Pro>", std::nullopt, "Bid opportunity"}};
        };
        CoreEngine engine(std::move(deps), &fx.events);

        engine.collectNow();
        QTRY_COMPARE(bus.server->calls().size(), 1);
        const QVariantList arguments = bus.server->calls().first().arguments;
        // Notify arguments in order are app name, replaces id, icon, summary, body, actions, hints
        // and timeout.
        QCOMPARE(arguments[0].toString(), QStringLiteral("Tessik"));
        QCOMPARE(arguments[3].toString(), QStringLiteral("Keyword verdict changed"));
        // The body is app name, colon, the keyword in curly quotes, an arrow and the verdict, with
        // only &, < and > escaped.
        QCOMPARE(
            arguments[4].toString(),
            QStringLiteral("Focus &amp; Flow &lt;Beta&gt;: \u201CA&amp;B &lt;Pro&gt;\u201D \u2192 Bid opportunity"));
    }
};

QTEST_GUILESS_MAIN(CoreEngineTest)
#include "CoreEngineTest.moc"
