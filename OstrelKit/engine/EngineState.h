#pragma once

#include "OstrelKit/collect/CollectionSchedule.h"
#include "OstrelKit/collect/CollectionSummary.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace ostrel {

// A keyword discovery while it is queued or running: candidates checked so far of all to check.
struct DiscoveryProgress {
    int checked = 0;
    int total = 0;
    bool operator==(const DiscoveryProgress&) const = default;
};

// The outcome of a finished discovery, published for a short while.
struct DiscoveryOutcome {
    int found = 0;
    int checked = 0;
    bool operator==(const DiscoveryOutcome&) const = default;
};

// What the collection engine publishes for the views: one value, copied whole on every change.
struct EngineState {
    std::map<std::int64_t, DiscoveryProgress> discovery;        // tracked-app id → progress
    std::map<std::int64_t, DiscoveryOutcome> discoverySummary;  // tracked-app id → last outcome
    int actionable = 0;
    bool isCollectingRanks = false;
    std::optional<CollectionSummary> lastRankSummary;
    std::optional<std::string> lastASAError;
    std::optional<std::string> lastRevenueError;
    bool needsRevenueCatProjectPick = false;
    bool needsASAOrgPick = false;
    bool operator==(const EngineState&) const = default;
};

// The least time between two runs of an interval-gated pass (Search Ads, revenue, reviews), and the
// age past which the hourly run and Refresh Now check a keyword again: 20 hours.
inline constexpr std::chrono::seconds collectionInterval{72000};

// The five arguments of a rank run. With missingOnly the collector ignores the other four.
struct RankRequest {
    bool missingOnly = false;
    std::optional<std::chrono::seconds> staleOlderThan{}; // keywords without a snapshot newer than now − this
    std::optional<std::int64_t> appID{};
    std::optional<std::string> storefront{};
    std::optional<int> limit{};
    bool operator==(const RankRequest&) const = default;

    // The hourly cycle: the first 20 keywords (in the collector's order) not checked for 20 hours.
    static RankRequest hourly()
    {
        return {.staleOlderThan = collectionInterval, .limit = scheduledRankCollectLimit};
    }
    // "Refresh Now": every keyword not checked for 20 hours.
    static RankRequest refreshNow() { return {.staleOlderThan = collectionInterval}; }
    // The keyword table's refresh: every keyword of the app in the market, however recent.
    static RankRequest tableRefresh(std::int64_t appID, std::string storefront)
    {
        return {.appID = appID, .storefront = std::move(storefront)};
    }
    // After keywords were added: every keyword never checked, of any app.
    static RankRequest newKeywords() { return {.missingOnly = true}; }
};

} // namespace ostrel
