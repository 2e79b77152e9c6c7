#pragma once

#include "OstrelKit/engine/EngineState.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QObject>

namespace ostrel::app {

// The collection engine as the views see it: the latest published state, a signal when it changed,
// and the commands views may give. Commands return at once; their effects arrive as state changes
// and database observations. The running program backs it with the core engine; tests use a fake.
// Lives on the GUI thread.
class Engine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const EngineState& state() const { return m_state; }

    // Starts the hourly cycle (once; later calls do nothing).
    virtual void start() = 0;
    // Finds the keywords the app already ranks for; ignored without an id or while one runs for it.
    virtual void discoverKeywords(const TrackedApp& app) = 0;
    // One rank run through the engine's single flight; the summary lands in the state.
    virtual void collectRanks(const RankRequest& request) = 0;
    // Search Ads of the selected organisation now.
    virtual void collectASANow() = 0;
    // "Refresh Now": ranks, Search Ads, revenue and reviews, then the verdict watch.
    virtual void collectNow() = 0;
    // Revenue now (after a RevenueCat project was chosen).
    virtual void collectRevenueNow() = 0;

signals:
    // The state changed; state() holds the new value. Emitted in publication order.
    void stateChanged();
    // A collectNow() given here has returned, once per call, after the state changes it made (the
    // verdict watch it starts may still be running).
    void collectNowFinished();

protected:
    // Takes a new published value and announces it when it differs from the current one.
    void publish(EngineState state)
    {
        if (state == m_state)
            return;
        m_state = std::move(state);
        emit stateChanged();
    }

private:
    EngineState m_state;
};

} // namespace ostrel::app
