#pragma once

#include "OstrelApp/shell/Engine.h"

#include <vector>

namespace ostrel::app::test {

// An engine that records the commands it is given and publishes whatever state a test sets.
class FakeEngine : public Engine {
    Q_OBJECT
public:
    using Engine::Engine;

    void start() override { ++starts; }
    void discoverKeywords(const TrackedApp& app) override { discoveries.push_back(app); }
    void collectRanks(const RankRequest& request) override { rankRequests.push_back(request); }
    void collectASANow() override { ++asaNow; }
    void collectNow() override { ++refreshNow; }
    void collectRevenueNow() override { ++revenueNow; }

    // Publishes `state` as the engine would (stateChanged when it differs).
    void setState(EngineState state) { publish(std::move(state)); }

    int starts = 0;
    int asaNow = 0;
    int refreshNow = 0;
    int revenueNow = 0;
    std::vector<TrackedApp> discoveries;
    std::vector<RankRequest> rankRequests;
};

} // namespace ostrel::app::test
