#include "OstrelApp/shell/CoreEngine.h"

#include "OstrelApp/shell/AppEvents.h"
#include "OstrelKit/engine/CollectionEngine.h"

#include <QMetaObject>

namespace ostrel::app {

CoreEngine::CoreEngine(EngineDependencies dependencies, AppEvents* events, QObject* parent) : Engine(parent)
{
    // The sink runs on engine threads, one change at a time; queued calls to one receiver keep the
    // order they were posted in. The core is shut down before this object goes, so no call is
    // posted to a destroyed receiver.
    m_core = std::make_unique<CollectionEngine>(std::move(dependencies), [this](EngineState state) {
        QMetaObject::invokeMethod(
            this, [this, state = std::move(state)]() mutable { publish(std::move(state)); }, Qt::QueuedConnection);
    });
    // Two overlapping refreshes are possible (the engine decides what they share); more wait.
    m_refreshes.setMaxThreadCount(4);
    m_refreshes.setExpiryTimeout(30000);

    if (events) {
        connect(events, &AppEvents::tessikASACredentialsChanged, this, [this] {
            if (!m_shutDown)
                m_core->receive(EngineEvent::tessikASACredentialsChanged);
        });
        connect(events, &AppEvents::tessikRevenueCatProjectChanged, this, [this] {
            if (!m_shutDown)
                m_core->receive(EngineEvent::tessikRevenueCatProjectChanged);
        });
    }
}

CoreEngine::~CoreEngine()
{
    shutdown();
}

void CoreEngine::shutdown()
{
    if (m_shutDown.exchange(true))
        return;
    // The core first: a refresh running on this object's threads then ends at once.
    m_core->shutdown();
    m_refreshes.waitForDone();
}

void CoreEngine::start()
{
    if (!m_shutDown)
        m_core->start();
}

void CoreEngine::discoverKeywords(const TrackedApp& app)
{
    if (!m_shutDown)
        m_core->discoverKeywords(app);
}

void CoreEngine::collectRanks(const RankRequest& request)
{
    if (!m_shutDown)
        m_core->requestRanks(request);
}

void CoreEngine::collectASANow()
{
    if (!m_shutDown)
        m_core->requestASANow();
}

void CoreEngine::collectRevenueNow()
{
    if (!m_shutDown)
        m_core->requestRevenueNow();
}

void CoreEngine::collectNow()
{
    if (m_shutDown)
        return;
    m_refreshes.start([this] {
        if (!m_shutDown)
            m_core->collectNow();
        // After the state changes collectNow() published, since it published them before returning.
        QMetaObject::invokeMethod(
            this, [this] { emit collectNowFinished(); }, Qt::QueuedConnection);
    });
}

} // namespace ostrel::app
