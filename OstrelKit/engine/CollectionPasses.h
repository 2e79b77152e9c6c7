#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/collect/ASACollectionGate.h"
#include "OstrelKit/collect/NewReviewsResult.h"
#include "OstrelKit/engine/Clock.h"
#include "OstrelKit/engine/EngineState.h"
#include "OstrelKit/engine/Preferences.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "OstrelKit/secrets/SecretStore.h"
#include "OstrelKit/store/AppDatabase.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// Pauses that pace outside services and the engine's own waits. Tests set them to zero.
struct EnginePacing {
    std::chrono::steady_clock::duration rankSearchDelay = std::chrono::milliseconds(3500);
    std::chrono::steady_clock::duration discoverySearchDelay = std::chrono::milliseconds(3500);
    std::chrono::steady_clock::duration reviewRequestDelay = std::chrono::milliseconds(1500);
    // How long a finished discovery's outcome stays published.
    std::chrono::nanoseconds discoverySummaryShownFor = std::chrono::seconds(10);
    // The pause between the end of one hourly cycle and the start of the next.
    std::chrono::nanoseconds cycleInterval = std::chrono::hours(1);
    // A cycle or Refresh Now still running after this long is logged, so that a stall shows.
    std::chrono::steady_clock::duration stallWarningAfter = std::chrono::minutes(30);
};

// What the engine lends its Search Ads, revenue and review passes. Every member may be used from
// any thread while the pass runs.
class PassHost {
public:
    virtual const AppDatabase& database() const = 0;
    // A new transport for one client.
    virtual std::shared_ptr<HttpClient> transport() const = 0;
    virtual SecretStore& secrets() const = 0;
    virtual Preferences& preferences() const = 0;
    virtual const Clock& clock() const = 0;
    virtual const ServiceEndpoints& endpoints() const = 0;
    virtual const EnginePacing& pacing() const = 0;
    // Requested when the engine shuts down: passes end as soon as they can.
    virtual std::stop_token stopToken() const = 0;
    // The per-organisation gate every Search Ads pass goes through.
    virtual ASACollectionGate& asaGate() = 0;
    virtual EngineState state() const = 0;
    // Changes the published state in one step; the new value is published when it differs.
    virtual void updateState(const std::function<void(EngineState&)>& change) = 0;
    // Posts the new-reviews notification (callers pass at least one result).
    virtual void notifyReviews(const std::vector<NewReviewsResult>& results) = 0;

protected:
    ~PassHost() = default;
};

// The Search Ads, revenue and review passes of the hourly cycle and of Refresh Now. Each runs on
// an engine thread, blocks until done and never throws (an escaping exception is dropped). The
// defaults do nothing: without real passes only ranks, discovery and the verdict watch run.
class CollectionPasses {
public:
    virtual ~CollectionPasses() = default;

    // The hourly cycle's Search Ads pass, with the cycle's time; runs beside the rank run.
    virtual void collectDueASA(PassHost&, TimePoint /*now*/) {}
    // Refresh Now's Search Ads pass; runs beside the rank run.
    virtual void collectNowASA(PassHost&) {}
    // The keyword table's refresh and the credentials-changed event.
    virtual void collectASANow(PassHost&) {}
    // Keeps the published project prompt current; the hourly cycle runs it before revenue.
    virtual void refreshRevenueCatProjectPrompt(PassHost&) {}
    // One revenue pass with the stored key; true when the caller should record the run.
    virtual bool collectRevenue(PassHost&, const std::string& /*apiKey*/) { return false; }
    // The project-changed event.
    virtual void collectRevenueNow(PassHost&) {}
    // One review pass; it records its own date.
    virtual void runReviewCollection(PassHost&, TimePoint /*now*/) {}
};

} // namespace ostrel
