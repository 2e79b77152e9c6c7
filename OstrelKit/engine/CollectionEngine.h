#pragma once

#include "OstrelKit/appstore/PulseClient.h"
#include "OstrelKit/collect/ASACollectionGate.h"
#include "OstrelKit/collect/CollectionFlight.h"
#include "OstrelKit/collect/CollectionSummary.h"
#include "OstrelKit/engine/CollectionPasses.h"
#include "OstrelKit/engine/EngineDependencies.h"
#include "OstrelKit/engine/EngineNotifications.h"
#include "OstrelKit/engine/EngineState.h"
#include "OstrelKit/engine/detail/EngineWorkers.h"
#include "OstrelKit/store/TrackedApp.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace ostrel {

// The two in-process events the engine listens to once started.
enum class EngineEvent {
    tessikASACredentialsChanged,    // an Apple Ads organisation was saved: collect Search Ads now
    tessikRevenueCatProjectChanged, // a RevenueCat project was saved, chosen or disconnected: revenue now
};

// The event's name as the application posts it, e.g. "tessikASACredentialsChanged".
std::string_view eventName(EngineEvent event);

// The background scheduler: collects ranks (one run at a time), discovers keywords (one app at a
// time), runs the hourly cycle and Refresh Now, watches verdicts and posts local notifications.
//
// Every change of the state is published as a whole copied value through the sink given at
// construction, one call at a time in the order the changes were made, and only when the value
// changed. The sink is called on engine threads; it must return quickly and must not call the
// engine's commands or entry points (state() is fine).
//
// Commands return at once and run their work on threads the engine owns. The blocking entry
// points run on the caller's thread; callers other than the engine itself must have returned from
// them before the engine is destroyed. Destroying the engine (or shutdown()) stops the hourly loop
// and every job, waits for all of them, and only then lets the database go.
class CollectionEngine final : private PassHost {
public:
    using Sink = std::function<void(EngineState)>;

    // Touches neither the keyring nor the database, so any thread may build it. Throws
    // std::invalid_argument when a required collaborator is missing.
    CollectionEngine(EngineDependencies dependencies, Sink sink);
    ~CollectionEngine();

    CollectionEngine(const CollectionEngine&) = delete;
    CollectionEngine& operator=(const CollectionEngine&) = delete;

    EngineState state() const override;

    // --- Commands (return at once) ---

    // Starts the hourly loop and begins listening to the events. Later calls do nothing. The loop
    // first makes the organisation of stored Search Ads credentials the selected one (a failing
    // secret read or database write is skipped), then runs its first cycle.
    void start();
    // Finds the keywords the app already ranks for, after every discovery asked for earlier and
    // never while a rank run is in flight. Dropped for an app without id and while a discovery for
    // the app is queued or running.
    void discoverKeywords(const TrackedApp& app);
    // One of the application's events; ignored until start().
    void receive(EngineEvent event);
    // collectRanks(), collectNow(), collectASANow(), collectRevenueNow() in the background.
    void requestRanks(RankRequest request);
    void requestRefreshNow();
    void requestASANow();
    void requestRevenueNow();

    // --- Blocking entry points ---

    // One rank run, shared with the run in flight if there is one (its own arguments are then not
    // used); waits for keyword discovery first. A missing-only request then makes a second
    // missing-only pass, so keywords added during a joined run are checked too.
    CollectionSummary collectRanks(const RankRequest& request);
    // "Refresh Now": ranks (every keyword older than 20 hours, no cap) beside Search Ads, then
    // revenue and reviews without their interval checks; then starts the verdict watch in the
    // background and returns without waiting for it.
    void collectNow();
    void collectASANow();
    void collectRevenueNow();
    // Recomputes the own apps' verdicts, publishes the number of keywords that need action, and
    // posts one notification for the changes.
    void watchdog();

    // Stops the loop and every job and waits for them. Later commands are ignored. Idempotent.
    void shutdown();

private:
    // Everything behind m_mutex.
    struct Guarded {
        EngineState state;
        int rankCollectCallers = 0;
        // The newest discovery job, kept after it ended; rank requests wait for it.
        std::shared_future<void> discoveryWork;
        // App id → the discovery run that owns its progress entry.
        std::map<std::int64_t, std::uint64_t> discoveryRuns;
        std::uint64_t lastDiscoveryRun = 0;
    };

    // One rank run's summary and which run it was.
    struct RankRun {
        CollectionSummary summary;
        std::uint64_t id = 0;
    };

    // PassHost
    const AppDatabase& database() const override { return m_deps.db; }
    std::shared_ptr<HttpClient> transport() const override { return m_deps.http(); }
    SecretStore& secrets() const override { return *m_deps.secrets; }
    Preferences& preferences() const override { return *m_deps.preferences; }
    const Clock& clock() const override { return *m_deps.clock; }
    const ServiceEndpoints& endpoints() const override { return m_deps.endpoints; }
    const EnginePacing& pacing() const override { return m_deps.pacing; }
    std::stop_token stopToken() const override { return m_stop.get_token(); }
    ASACollectionGate& asaGate() override { return m_asaGate; }
    void updateState(const std::function<void(EngineState&)>& change) override;
    void notifyReviews(const std::vector<NewReviewsResult>& results) override;

    void update(const std::function<void(Guarded&)>& change);
    bool spawn(std::function<void()> job);
    void observe(EngineWaitPoint point) const;

    void run();
    void collectDue(TimePoint now);
    RankRun runRanks(const RankRequest& request);
    CollectionSummary performRankCollection(const RankRequest& request);
    void runDiscovery(const TrackedApp& app, std::uint64_t run, const std::shared_future<void>& previous);
    std::string discoveryStorefront(std::int64_t appID) const;
    std::optional<PulseClient> pulseIfEnabled() const;
    std::optional<std::string> revenueCatKey() const;
    void post(const NotificationText& notification) const;

    EngineDependencies m_deps;
    const Sink m_sink;
    std::stop_source m_stop;
    // Requests m_stop when the program quits.
    std::optional<std::stop_callback<std::function<void()>>> m_stopOnQuit;
    CollectionFlight<RankRun> m_ranksFlight;
    std::atomic<std::uint64_t> m_rankRuns = 0;
    // The flight keeps a run that has ended until its starter has seen the end, and a request
    // arriving meanwhile joins that ended run. The highest run whose starter has let it go:
    std::mutex m_releaseMutex;
    std::condition_variable m_runReleased;
    std::uint64_t m_releasedRun = 0;
    ASACollectionGate m_asaGate;
    std::atomic<bool> m_started = false;

    mutable std::mutex m_mutex;
    Guarded m_guarded;
    // Held while a change is published, so the sink sees changes one at a time and in order.
    std::mutex m_publishMutex;

    // Last member: destroyed (joined) first, while everything the jobs use still exists.
    detail::EngineWorkers m_workers;
};

} // namespace ostrel
