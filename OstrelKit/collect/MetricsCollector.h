#pragma once

#include "OstrelKit/collect/ASACollectorContext.h"
#include "OstrelKit/collect/CollectionSummary.h"
#include "OstrelKit/searchads/ASAModels.h"
#include "OstrelKit/store/KeywordMetricDay.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

// Turns Search Ads reports into keywordMetricDay rows for one tracked app: per campaign, one row
// per keyword text, storefront and UTC day, and one campaign rollup row per campaign and day
// (KeywordMetricDay::campaignRollup, storefront "*"). Rows are upserted, so collecting a day again
// replaces its figures; two report rows with the same key end as the later one, never summed.
//
// Every write is guarded: with a secret store, the stored Search Ads credentials are read inside
// the write transaction and nothing is stored, without an error, when they are absent, cannot be
// read or name another organisation than orgID. Without a secret store writes are not guarded.
//
// Days are "yyyy-MM-dd" UTC texts, oldest first. Calls block, one request at a time, and may be
// repeated; the collector keeps no state between them. A failed request or write counts one
// failure and the call goes on. The only error thrown is CancellationError: once `stop` is
// requested a call stops before its next campaign (or before the campaign report) and after any
// failed step, whatever that step's error was. Rows already written stay.
class MetricsCollector {
public:
    // {db, client, campaignIDs, orgID, secrets}; secrets may be null (unguarded writes).
    explicit MetricsCollector(ASACollectorContext context);

    // Keyword rows for every campaign: when from equals to, exactly collect(appID, from, stop);
    // otherwise one row per daily point of the range. One success or failure per campaign.
    CollectionSummary collect(std::int64_t appID, const std::string& from, const std::string& to,
                              std::stop_token stop) const;
    // Keyword rows of one day, from the report rows' totals.
    CollectionSummary collect(std::int64_t appID, const std::string& date, std::stop_token stop) const;

    // Campaign rollup rows from one organisation-wide campaign report: when from equals to,
    // exactly collectCampaignDay(appID, from, stop); otherwise one row per campaign and daily point.
    // (1, 0) when written, (0, 0) when the guard refused, (0, 1) when the report or write failed.
    CollectionSummary collectCampaigns(std::int64_t appID, const std::string& from, const std::string& to,
                                       std::stop_token stop) const;
    // Campaign rollup rows of one day, from the report rows' totals.
    CollectionSummary collectCampaignDay(std::int64_t appID, const std::string& date, std::stop_token stop) const;

private:
    using TargetingIndex = std::unordered_map<std::string, TargetingKeyword>;

    // Keys the targeting keywords by their lower-cased text; the first of equal keys wins.
    static TargetingIndex targetingByText(const std::vector<TargetingKeyword>& keywords);

    CollectionSummary collectKeywords(std::int64_t appID, const std::string& from, const std::string& to,
                                      bool daily, std::stop_token stop) const;
    CollectionSummary collectRollups(std::int64_t appID, const std::string& from, const std::string& to, bool daily,
                                     std::stop_token stop) const;
    std::vector<KeywordMetricDay> keywordRows(std::int64_t appID, std::int64_t campaignID,
                                              const std::vector<ReportRow>& report, const TargetingIndex& targeting,
                                              const std::string& date, bool daily) const;

    // Stores the rows in one transaction under the guard: true when written (an empty list
    // included), false when the guard refused. Throws the database's error.
    bool writeMetrics(std::vector<KeywordMetricDay> rows) const;

    ASACollectorContext m_context;
};

} // namespace ostrel
