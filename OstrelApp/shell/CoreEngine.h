#pragma once

#include "OstrelApp/shell/Engine.h"
#include "OstrelKit/engine/EngineDependencies.h"

#include <QThreadPool>

#include <atomic>
#include <memory>

namespace ostrel {
class CollectionEngine;
}

namespace ostrel::app {

class AppEvents;

// The program's engine: the core collection engine behind the views' Engine. Every state the core
// publishes reaches this object's thread as a queued call, in publication order; commands go to the
// core's non-blocking entry points; the application's two events reach the core's receive().
//
// Destroying it (or shutdown()) stops the core and waits for every thread it and this object run,
// so it must go before the database closes. Lives on the GUI thread.
class CoreEngine final : public Engine {
    Q_OBJECT
public:
    // Builds the core engine (which makes the stored Search Ads organisation the selected one);
    // nothing runs until start(). `events` may be null (no events then). Throws
    // std::invalid_argument when a collaborator is missing.
    CoreEngine(EngineDependencies dependencies, AppEvents* events, QObject* parent = nullptr);
    ~CoreEngine() override;

    void start() override;
    void discoverKeywords(const TrackedApp& app) override;
    void collectRanks(const RankRequest& request) override;
    void collectASANow() override;
    void collectNow() override;
    void collectRevenueNow() override;

    // Stops the loop and every job and waits for them; later commands are ignored. Idempotent.
    void shutdown();

private:
    std::unique_ptr<CollectionEngine> m_core;
    // Refresh Now runs the core's blocking collectNow() here, so that its end can be announced.
    QThreadPool m_refreshes;
    std::atomic<bool> m_shutDown = false;
};

} // namespace ostrel::app
