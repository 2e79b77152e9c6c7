/*
 * Hands each CollectionPasses entry point to one of three pass objects held by value: the three
 * Search Ads calls to m_searchAds, the revenue prompt and passes to m_revenue, and the review run
 * to m_reviews. It adds no logic of its own, so each call keeps the blocking and no-throw rules
 * its pass's header states.
 */
#pragma once

#include "OstrelKit/engine/CollectionPasses.h"
#include "OstrelKit/engine/RevenuePass.h"
#include "OstrelKit/engine/ReviewPass.h"
#include "OstrelKit/engine/SearchAdsPass.h"

#include <string>

namespace ostrel {

// The engine's real Search Ads, revenue and review passes, over the outside services the host
// lends them: EngineDependencies::passes = std::make_shared<ServicePasses>().
class ServicePasses final : public CollectionPasses {
public:
    void collectDueASA(PassHost& host, TimePoint now) override { m_searchAds.collectDueASA(host, now); }
    void collectNowASA(PassHost& host) override { m_searchAds.collectNowASA(host); }
    void collectASANow(PassHost& host) override { m_searchAds.collectASANow(host); }
    void refreshRevenueCatProjectPrompt(PassHost& host) override { m_revenue.refreshRevenueCatProjectPrompt(host); }
    // The bool goes back unchanged: false tells the engine not to record the run, so the next
    // cycle tries again.
    bool collectRevenue(PassHost& host, const std::string& apiKey) override
    {
        return m_revenue.collectRevenue(host, apiKey);
    }
    void collectRevenueNow(PassHost& host) override { m_revenue.collectRevenueNow(host); }
    void runReviewCollection(PassHost& host, TimePoint now) override { m_reviews.runReviewCollection(host, now); }

private:
    // None of the three pass classes has data members and all their methods are const, so these
    // hold no state between calls.
    SearchAdsPass m_searchAds;
    RevenuePass m_revenue;
    ReviewPass m_reviews;
};

} // namespace ostrel
