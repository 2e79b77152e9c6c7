/*
 * Runs the background collection work: a repeating cycle on a worker thread, plus on-demand rank,
 * Search Ads, revenue and refresh requests queued as separate jobs through spawn, which refuses
 * work once m_stop is requested. Every change to the published state goes through update, which
 * hands the new EngineState to the sink only when it differs. Rank runs are shared through
 * m_ranksFlight and numbered, so a caller can tell whether it joined a run that had already ended.
 * Keyword discoveries are chained through a shared future that rank requests also wait on.
 * Failures of single passes, notifications and preference writes are dropped rather than
 * propagated.
 */
#include "OstrelKit/engine/CollectionEngine.h"

#include "OstrelKit/analysis/CompetitorAlert.h"
#include "OstrelKit/analysis/RankAlert.h"
#include "OstrelKit/appstore/ITunesClient.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/SystemLog.h"
#include "OstrelKit/collect/CollectionSchedule.h"
#include "OstrelKit/collect/KeywordDiscovery.h"
#include "OstrelKit/collect/RankCollector.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/Database.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace ostrel {

// Adapts stored flips for the watchdog: keyword text and previous verdict are moved out of each
// flip, and the new verdict is turned into its display label.
std::vector<VerdictChange> VerdictWatch::storedVerdictFlips(Database& db, std::int64_t appID, TimePoint now)
{
    std::vector<VerdictChange> changes;
    for (VerdictFlip& flip : ostrel::verdictFlips(db, appID, now))
        changes.push_back({std::move(flip.keywordText), std::move(flip.previous), std::string(label(flip.verdict))});
    return changes;
}

namespace {

using namespace std::chrono_literals;

// Handed to rankAlerts together with each run's snapshot watermark.
constexpr int kRankMoveThreshold = 10;
// Market used for discovery when the app has no keywords, when its top market is NULL, or when the
// read fails.
constexpr std::string_view kDefaultStorefront = "us";

// Runs a step whose failures the engine drops (a pass, a notification, a preference write).
template <typename F>
void absorb(F&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

// Logs a line when a cycle is still running after `limit`, and another when it ends, so that a
// stalled pass shows in the log. Measured on the steady clock: time asleep does not count.
class StallWatch {
public:
    // The watch thread starts in the initializer list after m_started is taken, so the deadline
    // counts from construction.
    StallWatch(std::string what, std::chrono::steady_clock::duration limit,
               std::function<void(const std::string&)> log)
        : m_what(std::move(what))
        , m_limit(limit)
        , m_log(std::move(log))
        , m_started(std::chrono::steady_clock::now())
        , m_thread([this](std::stop_token ended) { watch(ended); })
    {
    }

    ~StallWatch()
    {
        // Requesting stop wakes the watch thread before its deadline, so a cycle shorter than the
        // limit logs nothing; the join makes its write to m_reported visible here.
        m_thread.request_stop();
        m_thread.join();
        if (m_reported) {
            // Whole minutes, truncated: a cycle that ran 61.9 minutes logs 61.
            const auto took = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - m_started);
            absorb([&] { m_log(fmt::format("{} finished after {} minutes", m_what, took.count())); });
        }
    }

    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

private:
    void watch(const std::stop_token& ended)
    {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The predicate is always false, so spurious wakeups go back to waiting, and the call
        // returns false both at the deadline and on stop. The stop check tells the two apart; only
        // a deadline reached without a stop logs the warning.
        if (wake.wait_until(lock, ended, m_started + m_limit, [] { return false; }) || ended.stop_requested())
            return;
        m_reported = true;
        absorb([&] {
            // The limit is truncated the same way: a 90-second limit is reported as 1 minute.
            m_log(fmt::format("{} still running after {} minutes", m_what,
                              std::chrono::duration_cast<std::chrono::minutes>(m_limit).count()));
        });
    }

    const std::string m_what;
    const std::chrono::steady_clock::duration m_limit;
    const std::function<void(const std::string&)> m_log;
    const std::chrono::steady_clock::time_point m_started;
    bool m_reported = false; // written by the watch thread, read after it was joined
    std::jthread m_thread;   // last: starts once everything above is set
};

} // namespace

std::string_view eventName(EngineEvent event)
{
    switch (event) {
    case EngineEvent::tessikASACredentialsChanged:
        return "tessikASACredentialsChanged";
    case EngineEvent::tessikRevenueCatProjectChanged:
        return "tessikRevenueCatProjectChanged";
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return {};
}

CollectionEngine::CollectionEngine(EngineDependencies dependencies, Sink sink)
    : m_deps(std::move(dependencies))
    , m_sink(std::move(sink))
    , m_ranksFlight([observer = m_deps.waitObserver](CollectionFlight<RankRun>::WaitEvent event) {
        // The flight's two wait events become the start and end of a rank-run wait; without an
        // observer they are ignored.
        if (observer)
            observer(event == CollectionFlight<RankRun>::WaitEvent::Waiting ? EngineWaitPoint::rankRun
                                                                             : EngineWaitPoint::rankRunEnded);
    })
    , m_asaGate([observer = m_deps.waitObserver](ASACollectionGate::WaitEvent event) {
        // Only the start of an ASA wait is reported; the gate's other events go nowhere.
        if (observer && event == ASACollectionGate::WaitEvent::Waiting)
            observer(EngineWaitPoint::asaPass);
    })
{
    // log is the one collaborator that may be left empty; the others are checked here so that no
    // later call has to.
    if (!m_deps.http || !m_deps.secrets || !m_deps.preferences || !m_deps.notifier || !m_deps.clock
        || !m_deps.passes || !m_deps.cycleSleep)
        throw std::invalid_argument("CollectionEngine needs every collaborator");
    if (!m_deps.log)
        m_deps.log = systemLog;
    // Ties the quit signal to m_stop, so quitting has the effect of the first step of shutdown.
    m_stopOnQuit.emplace(m_deps.quit, std::function<void()>([this] { m_stop.request_stop(); }));
}

CollectionEngine::~CollectionEngine()
{
    shutdown();
}

void CollectionEngine::shutdown()
{
    // Stopping first makes spawn refuse new jobs and lets running passes see the stop before the
    // workers are closed.
    m_stop.request_stop();
    m_workers.close();
}

EngineState CollectionEngine::state() const
{
    std::lock_guard lock(m_mutex);
    return m_guarded.state;
}

void CollectionEngine::update(const std::function<void(Guarded&)>& change)
{
    // The publish lock is held through the sink call, so the sink receives states one at a time
    // and in the order they were made. m_mutex is released before that call, so state() never
    // waits on the sink.
    std::lock_guard publishing(m_publishMutex);
    std::optional<EngineState> changed;
    {
        std::lock_guard lock(m_mutex);
        const EngineState before = m_guarded.state;
        change(m_guarded);
        if (m_guarded.state != before)
            changed = m_guarded.state;
    }
    // A change that leaves the state equal publishes nothing, and a throwing sink does not undo
    // the change.
    if (changed && m_sink)
        absorb([&] { m_sink(std::move(*changed)); });
}

void CollectionEngine::updateState(const std::function<void(EngineState&)>& change)
{
    update([&](Guarded& guarded) { change(guarded.state); });
}

bool CollectionEngine::spawn(std::function<void()> job)
{
    // After a stop every job is dropped, and false tells the caller it will never run.
    if (m_stop.stop_requested())
        return false;
    return m_workers.spawn(std::move(job));
}

void CollectionEngine::observe(EngineWaitPoint point) const
{
    if (m_deps.waitObserver)
        m_deps.waitObserver(point);
}

void CollectionEngine::post(const NotificationText& notification) const
{
    absorb([&] { m_deps.notifier->post(notification.title, notification.body); });
}

void CollectionEngine::notifyReviews(const std::vector<NewReviewsResult>& results)
{
    if (!results.empty())
        post(newReviewsNotification(results));
}

// --- Commands ---

void CollectionEngine::start()
{
    // Only the first call starts the cycle; later calls return at once.
    if (m_started.exchange(true))
        return;
    spawn([this] {
        // The stored credentials' organisation is the one the user works with, before the first
        // cycle. Read here, not at construction: a keyring may take a password prompt to answer,
        // and whoever builds the engine (the GUI thread) must not wait for it.
        absorb([&] {
            if (const auto credentials = m_deps.secrets->loadCredentials())
                m_deps.db.write([&](Database& db) { selectASAOrg(db, credentials->orgID); });
        });
        // run loops until the stop, so this job keeps its worker until then.
        run();
    });
}

void CollectionEngine::receive(EngineEvent event)
{
    // Events that arrive before start are dropped, not queued.
    if (!m_started.load())
        return;
    switch (event) {
    case EngineEvent::tessikASACredentialsChanged:
        requestASANow();
        break;
    case EngineEvent::tessikRevenueCatProjectChanged:
        requestRevenueNow();
        break;
    }
}

void CollectionEngine::requestRanks(RankRequest request)
{
    spawn([this, request = std::move(request)] { collectRanks(request); });
}

void CollectionEngine::requestRefreshNow()
{
    spawn([this] { collectNow(); });
}

void CollectionEngine::requestASANow()
{
    spawn([this] { collectASANow(); });
}

void CollectionEngine::requestRevenueNow()
{
    spawn([this] { collectRevenueNow(); });
}

// --- Rank runs ---

CollectionSummary CollectionEngine::collectRanks(const RankRequest& request)
{
    std::shared_future<void> discovery;
    update([&](Guarded& guarded) {
        // A count, not a flag: with two overlapping callers it goes 2, then 1, and
        // isCollectingRanks is cleared only when it reaches 0.
        ++guarded.rankCollectCallers;
        guarded.state.isCollectingRanks = true;
        // Snapshotted together with the count, so a discovery accepted after this point is not
        // waited for.
        discovery = guarded.discoveryWork;
    });

    CollectionSummary result;
    bool publish = true;
    try {
        if (discovery.valid()) {
            observe(EngineWaitPoint::discoveryChain);
            discovery.wait();
        }
        const RankRun first = runRanks(request);
        result = first.summary;
        if (request.missingOnly) {
            // Keywords added while another caller's run was in flight were not in that run.
            RankRun second = runRanks(RankRequest::newKeywords());
            while (second.id == first.id) {
                // Joined the run that just ended: wait until it is let go, then ask again.
                std::unique_lock lock(m_releaseMutex);
                // The starter of a run raises m_releasedRun to its id once the flight has let the
                // run go, so this wait ends as soon as a fresh run can be started.
                m_runReleased.wait(lock, [&] { return m_releasedRun >= first.id; });
                lock.unlock();
                second = runRanks(RankRequest::newKeywords());
            }
            // A second run that touched any keyword is reported instead of the first; if neither
            // did anything, nothing is published.
            if (second.summary.succeeded != 0 || second.summary.failed != 0)
                result = second.summary;
            publish = result.succeeded != 0 || result.failed != 0;
        }
    } catch (...) {
        // Only a thread that could not be started lands here: the run did not happen.
        result = {0, 1};
        publish = true;
    }

    update([&](Guarded& guarded) {
        if (publish)
            guarded.state.lastRankSummary = result;
        if (--guarded.rankCollectCallers == 0)
            guarded.state.isCollectingRanks = false;
    });
    return result;
}

CollectionEngine::RankRun CollectionEngine::runRanks(const RankRequest& request)
{
    // Set by the operation only when this call started the run (read after the flight returns,
    // which orders it after the write).
    auto started = std::make_shared<bool>(false);
    // m_releasedRun is only raised, never lowered, so it stays monotonic when releases arrive out
    // of order; notify_all lets every waiter recheck against its own run id.
    const auto release = [&](std::uint64_t id) {
        {
            std::lock_guard lock(m_releaseMutex);
            m_releasedRun = std::max(m_releasedRun, id);
        }
        m_runReleased.notify_all();
    };
    try {
        RankRun run = m_ranksFlight.run([this, request, started] {
            *started = true;
            // Only the starter assigns an id, so every caller that joined this run gets the same
            // id back.
            const std::uint64_t id = ++m_rankRuns;
            return RankRun{performRankCollection(request), id};
        });
        // The starter returns only after the flight has let the run go.
        if (*started)
            release(run.id);
        return run;
    } catch (...) {
        // A starter whose run threw still releases it; otherwise missing-only callers waiting on
        // this run would block forever.
        if (*started)
            release(m_rankRuns.load());
        throw;
    }
}

CollectionSummary CollectionEngine::performRankCollection(const RankRequest& request)
{
    const std::stop_token stop = m_stop.get_token();
    // After a stop nothing is collected and a default summary is returned.
    if (stop.stop_requested())
        return {};
    // The rows recorded before the run: what the alerts afterwards leave out (ids only grow).
    // Unknown when they could not be read: the alerts of this run are then skipped, since they would
    // cover every keyword's last two checks and every version however old.
    struct Watermarks {
        std::int64_t version = 0;
        std::int64_t snapshot = 0;
    };
    std::optional<Watermarks> watermarks;
    absorb([&] {
        watermarks = m_deps.db.read([](Database& db) {
            return Watermarks{maxAppVersionID(db), maxRankSnapshotID(db)};
        });
    });

    const RankCollector collector(m_deps.db, ITunesClient(m_deps.http(), m_deps.endpoints.appStore),
                                  m_deps.pacing.rankSearchDelay, pulseIfEnabled());
    std::optional<std::int64_t> limit;
    // request.limit is copied into the collector's 64-bit form; an absent limit stays absent.
    if (request.limit)
        limit = *request.limit;
    CollectionSummary result;
    try {
        const TimePoint now = m_deps.clock->now();
        // missingOnly takes precedence over every filter. A request with no staleOlderThan, appID
        // or storefront is a full collection, and any one of the three makes it a stale
        // collection.
        if (request.missingOnly)
            result = collector.collectMissing(now, stop);
        else if (!request.staleOlderThan && !request.appID && !request.storefront)
            result = collector.collectAll(now, stop);
        else
            // Without a staleness threshold every keyword of the app or market qualifies.
            result = collector.collectStale(now, request.staleOlderThan.value_or(0s), request.appID,
                                            request.storefront, limit, stop);
    } catch (const CancellationError&) {
        // The engine is shutting down: nothing more is written or announced.
        return result;
    } catch (...) {
        // Any other failure is reported as zero succeeded and one failed.
        result = {0, 1};
    }

    // Only runs that are neither missing-only nor limited stamp lastCollectionAt, and they use the
    // time at the end of the run rather than its start.
    if (!request.missingOnly && !request.limit)
        absorb([&] { m_deps.preferences->setDate(preference_key::lastCollectionAt, m_deps.clock->now()); });

    if (!watermarks)
        return result;
    absorb([&] {
        const auto alerts
            = m_deps.db.read([&](Database& db) { return rankAlerts(db, watermarks->snapshot, kRankMoveThreshold); });
        if (!alerts.empty())
            post(rankAlertsNotification(alerts));
    });
    // Competitor alerts and new competitor versions are read separately, so one failing read still
    // lets the other through, and both go out in a single notification.
    std::vector<CompetitorAlert> competitor;
    absorb(
        [&] { competitor = m_deps.db.read([&](Database& db) { return competitorAlerts(db, watermarks->snapshot); }); });
    absorb([&] {
        const auto versions
            = m_deps.db.read([&](Database& db) { return newCompetitorVersions(db, watermarks->version); });
        competitor.insert(competitor.end(), versions.begin(), versions.end());
    });
    if (!competitor.empty())
        post(competitorAlertsNotification(competitor));
    return result;
}

std::optional<PulseClient> CollectionEngine::pulseIfEnabled() const
{
    // Absent or not a Boolean counts as on.
    if (m_deps.preferences->boolValue(preference_key::communityEnabled, true) == false)
        return std::nullopt;
    return makePulseClient(m_deps.http(), m_deps.endpoints);
}

// --- Keyword discovery ---

void CollectionEngine::discoverKeywords(const TrackedApp& app)
{
    // An app with no stored id cannot be discovered.
    if (!app.id || m_stop.stop_requested())
        return;
    const std::int64_t appID = *app.id;
    // Held through a shared_ptr because spawn takes a std::function, which must be copyable, while
    // a promise is not.
    auto finished = std::make_shared<std::promise<void>>();
    bool accepted = false;
    std::uint64_t run = 0;
    std::shared_future<void> previous;
    update([&](Guarded& guarded) {
        // One discovery per app at a time: a request for an app already in the map is dropped.
        if (guarded.state.discovery.contains(appID))
            return;
        accepted = true;
        guarded.state.discovery[appID] = {};
        run = ++guarded.lastDiscoveryRun;
        guarded.discoveryRuns[appID] = run;
        // This discovery becomes the new tail of the chain and receives the old tail to wait on,
        // so accepted discoveries run one after another in order.
        previous = std::exchange(guarded.discoveryWork, finished->get_future().share());
    });
    if (!accepted)
        return;

    const auto job = [this, app, run, previous, finished] {
        // Whatever happens, later discoveries and waiting rank requests go on.
        struct Finish {
            std::promise<void>& promise;
            // Set in a destructor, so the promise is fulfilled even when runDiscovery throws.
            ~Finish() { promise.set_value(); }
        } finish{*finished};
        runDiscovery(app, run, previous);
    };
    // A refused spawn undoes both entries and fulfils the promise, so nothing is left waiting on a
    // run that never starts.
    if (!spawn(job)) {
        update([&](Guarded& guarded) {
            guarded.state.discovery.erase(appID);
            guarded.discoveryRuns.erase(appID);
        });
        finished->set_value();
    }
}

void CollectionEngine::runDiscovery(const TrackedApp& app, std::uint64_t run,
                                    const std::shared_future<void>& previous)
{
    const std::int64_t appID = *app.id;
    const std::stop_token stop = m_stop.get_token();
    // Progress and the end of a run travel the same path, one after another on this thread; a
    // report for a run that no longer owns the app's entry is dropped, so no entry outlives its run.
    const auto ifCurrent = [&](const std::function<void(Guarded&)>& change) {
        update([&](Guarded& guarded) {
            const auto owner = guarded.discoveryRuns.find(appID);
            if (owner != guarded.discoveryRuns.end() && owner->second == run)
                change(guarded);
        });
    };
    const auto endRun = [&](Guarded& guarded) {
        guarded.state.discovery.erase(appID);
        guarded.discoveryRuns.erase(appID);
    };

    if (previous.valid()) {
        observe(EngineWaitPoint::discoveryChain);
        previous.wait();
    }
    // Discovery starts only once no rank run is in flight.
    m_ranksFlight.waitUntilIdle();

    std::optional<DiscoveryResult> result;
    if (!stop.stop_requested()) {
        try {
            const KeywordDiscovery discovery(m_deps.db, ITunesClient(m_deps.http(), m_deps.endpoints.appStore),
                                             m_deps.pacing.discoverySearchDelay, pulseIfEnabled(),
                                             m_deps.endpoints.searchHints);
            result = discovery.discover(
                app, discoveryStorefront(appID), m_deps.clock->now(),
                [&](int checked, int total) {
                    ifCurrent([&](Guarded& guarded) { guarded.state.discovery[appID] = {checked, total}; });
                },
                stop);
        } catch (...) {
            // A failed discovery publishes nothing; it can be asked for again at once.
        }
    }

    // A failure, or a stop before the search began, ends the run without a summary.
    if (!result) {
        ifCurrent(endRun);
        return;
    }
    ifCurrent([&](Guarded& guarded) {
        endRun(guarded);
        guarded.state.discoverySummary[appID] = {result->found, result->checked};
    });
    // The summary is shown for discoverySummaryShownFor and is then cleared.
    bootClockSleepUnlessStopped(m_deps.pacing.discoverySummaryShownFor, stop);
    update([&](Guarded& guarded) { guarded.state.discoverySummary.erase(appID); });
}

std::string CollectionEngine::discoveryStorefront(std::int64_t appID) const
{
    // The market holding most of the app's keywords, ties to the lower code.
    std::optional<std::string> storefront;
    absorb([&] {
        const auto rows = m_deps.db.read([&](Database& db) {
            // NULL storefronts group together and can win, and a NULL winner falls back to the
            // default. For example, us 3, gb 3, de 1 picks gb, the lower code of the tie.
            return db.fetchColumn<std::optional<std::string>>("SELECT storefront FROM keyword WHERE appID = ?\n"
                                                              "GROUP BY storefront ORDER BY COUNT(*) DESC, storefront LIMIT 1",
                                                              appID);
        });
        if (!rows.empty())
            storefront = rows.front();
    });
    return storefront.value_or(std::string(kDefaultStorefront));
}

// --- Cycle, Refresh Now, watchdog ---

void CollectionEngine::run()
{
    const std::stop_token stop = m_stop.get_token();
    while (!stop.stop_requested()) {
        {
            // The watch covers only the collection and the watchdog, so its finished line is
            // logged before the sleep.
            const StallWatch watch("The hourly collection cycle", m_deps.pacing.stallWarningAfter, m_deps.log);
            collectDue(m_deps.clock->now());
            watchdog();
        }
        // Cycles never overlap: the next one starts an interval after this one ended.
        m_deps.cycleSleep(m_deps.pacing.cycleInterval, stop);
    }
}

void CollectionEngine::collectDue(TimePoint now)
{
    {
        // Search Ads runs on its own thread alongside ranks. Leaving the block joins that thread,
        // so the later steps start only after both are done.
        std::jthread searchAds([this, now] { absorb([&] { m_deps.passes->collectDueASA(*this, now); }); });
        collectRanks(RankRequest::hourly());
    }
    // A stop during ranks or Search Ads skips the revenue and review passes.
    if (m_stop.stop_requested())
        return;

    absorb([&] { m_deps.passes->refreshRevenueCatProjectPrompt(*this); });

    // Revenue is due once collectionInterval has passed since its stamp. The stamp is written only
    // when collectRevenue returns true, and it carries the cycle's start time.
    if (shouldCollect(m_deps.preferences->dateValue(preference_key::lastRevenueCollectionAt), now,
                      collectionInterval)) {
        if (const auto key = revenueCatKey()) {
            bool record = false;
            absorb([&] { record = m_deps.passes->collectRevenue(*this, *key); });
            if (record)
                absorb([&] { m_deps.preferences->setDate(preference_key::lastRevenueCollectionAt, now); });
        }
    }

    // Reviews are gated by their own stamp, apart from the revenue one.
    if (shouldCollect(m_deps.preferences->dateValue(preference_key::lastReviewCollectionAt), now,
                      collectionInterval))
        absorb([&] { m_deps.passes->runReviewCollection(*this, now); });
}

void CollectionEngine::collectNow()
{
    {
        // Refresh Now skips the due checks. Revenue runs whenever a key is stored and reviews
        // always run, each given the clock's time when it runs rather than a shared start time.
        const StallWatch watch("Refresh Now", m_deps.pacing.stallWarningAfter, m_deps.log);
        {
            std::jthread searchAds([this] { absorb([&] { m_deps.passes->collectNowASA(*this); }); });
            collectRanks(RankRequest::refreshNow());
        }
        if (!m_stop.stop_requested()) {
            if (const auto key = revenueCatKey()) {
                bool record = false;
                absorb([&] { record = m_deps.passes->collectRevenue(*this, *key); });
                if (record)
                    absorb([&] {
                        m_deps.preferences->setDate(preference_key::lastRevenueCollectionAt, m_deps.clock->now());
                    });
            }
            absorb([&] { m_deps.passes->runReviewCollection(*this, m_deps.clock->now()); });
        }
    }
    // The watchdog is a separate job that starts after the watch has logged, so it does not count
    // toward the Refresh Now stall limit.
    spawn([this] { watchdog(); });
}

void CollectionEngine::collectASANow()
{
    absorb([&] { m_deps.passes->collectASANow(*this); });
}

void CollectionEngine::collectRevenueNow()
{
    absorb([&] { m_deps.passes->collectRevenueNow(*this); });
}

std::optional<std::string> CollectionEngine::revenueCatKey() const
{
    // A failed read counts as not connected.
    std::optional<std::string> key;
    absorb([&] { key = m_deps.secrets->loadRevenueCatKey(); });
    return key;
}

void CollectionEngine::watchdog()
{
    std::vector<TrackedApp> apps;
    absorb([&] {
        // Only the user's own apps are checked; a failed read leaves the list empty, and a count
        // of 0 is published.
        apps = m_deps.db.read([](Database& db) { return db.fetchAll<TrackedApp>("SELECT * FROM trackedApp WHERE isMine = 1"); });
    });

    std::vector<std::string> lines;
    int total = 0;
    for (const TrackedApp& app : apps) {
        if (!app.id)
            continue;
        std::vector<VerdictChange> changes;
        absorb([&] {
            // Each app's steps are absorbed one by one, so an app whose read fails adds no lines
            // and nothing to the total but does not stop the others.
            changes = m_deps.db.write(
                [&](Database& db) { return m_deps.verdictWatch.verdictFlips(db, *app.id, m_deps.clock->now()); });
        });
        for (const VerdictChange& change : changes)
            lines.push_back(app.name + ": \u201C" + change.keywordText + "\u201D \u2192 " + change.verdictLabel);
        absorb([&] {
            total += m_deps.db.read(
                [&](Database& db) { return m_deps.verdictWatch.actionableCount(db, *app.id, m_deps.clock->now()); });
        });
    }

    // The total is published on every pass, even when nothing flipped, so it falls as apps stop
    // being actionable.
    update([&](Guarded& guarded) { guarded.state.actionable = total; });
    if (!lines.empty())
        post(verdictChangesNotification(lines));
}

} // namespace ostrel
