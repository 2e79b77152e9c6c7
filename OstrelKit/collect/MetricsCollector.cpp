/*
 * Turns Search Ads reports into per-day metric rows for one app and writes them behind the
 * organisation guard. Keyword reports are fetched per campaign and joined with that campaign's
 * targeting keywords by normalised text to fill in ad status and suggested bid. Campaign reports
 * become one rollup row per campaign and day. A single date reads each row's total, and a range
 * reads its daily points. A failure counts in the summary, except a cancellation, which is
 * rethrown. Any failure while a stop is requested also becomes a cancellation.
 */
#include "OstrelKit/collect/MetricsCollector.h"

#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/collect/ASAWriteGuard.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace ostrel {

namespace {

// Figures of one report row or daily point; an absent total counts as nothing spent, tapped or
// installed.
struct Figures {
    // Spend is kept as decimal text, as the report's amount converts it; an absent spend is
    // written as "0".
    std::string spend = "0";
    std::int64_t taps = 0;
    std::int64_t installs = 0;
};

Figures figuresOf(const SpendRow* figures)
{
    // A row without a total gives all-zero figures, so the one-day path still writes a row for it.
    if (!figures)
        return {};
    return Figures{
        .spend = figures->localSpend ? figures->localSpend->decimal().toString() : "0",
        .taps = figures->taps.value_or(0),
        .installs = figures->installs.value_or(0),
    };
}

// Calls fn(day, figures) for the row's total on `date` (one-day call) or for each daily point
// (range); a range row without daily points gives nothing.
template<class F>
void forEachDay(const ReportRow& row, const std::string& date, bool daily, F&& fn)
{
    if (!daily) {
        // One-day call: the row's total is filed under the date the caller passed in.
        fn(date, figuresOf(row.total ? &*row.total : nullptr));
        return;
    }
    // Range call: one row per daily point, under the point's own day.
    for (const auto& point : row.dailyPoints())
        fn(point.day, figuresOf(&point.total));
}

// Keyword texts match whatever their letter case and Unicode composition.
std::string textKey(std::string_view text)
{
    // Lowercasing comes before NFC. An upper-case spelling and a decomposed-accent spelling of the
    // same word therefore give the same key.
    return nfc(lowercased(text));
}

// After a step failed: a requested stop wins over the step's own error.
void throwIfStoppedAfterFailure(const std::stop_token& stop)
{
    // Without a stop, the caller counts the failure as an ordinary failed item.
    if (stop.stop_requested())
        throw CancellationError();
}

} // namespace

MetricsCollector::MetricsCollector(ASACollectorContext context) : m_context(std::move(context))
{
}

CollectionSummary MetricsCollector::collect(std::int64_t appID, const std::string& from, const std::string& to,
                                            std::stop_token stop) const
{
    // Equal dates take the one-day path, which uses the report's totals instead of daily points.
    if (from == to)
        return collect(appID, from, stop);
    return collectKeywords(appID, from, to, true, stop);
}

CollectionSummary MetricsCollector::collect(std::int64_t appID, const std::string& date, std::stop_token stop) const
{
    return collectKeywords(appID, date, date, false, stop);
}

CollectionSummary MetricsCollector::collectCampaigns(std::int64_t appID, const std::string& from,
                                                     const std::string& to, std::stop_token stop) const
{
    if (from == to)
        return collectCampaignDay(appID, from, stop);
    return collectRollups(appID, from, to, true, stop);
}

CollectionSummary MetricsCollector::collectCampaignDay(std::int64_t appID, const std::string& date,
                                                       std::stop_token stop) const
{
    return collectRollups(appID, date, date, false, stop);
}

MetricsCollector::TargetingIndex MetricsCollector::targetingByText(const std::vector<TargetingKeyword>& keywords)
{
    TargetingIndex index;
    for (const TargetingKeyword& keyword : keywords) {
        // Targeting entries without text cannot be matched and are left out. When two entries
        // share a key, the first one stays, because try_emplace keeps an existing key.
        if (keyword.text)
            index.try_emplace(textKey(*keyword.text), keyword);
    }
    return index;
}

CollectionSummary MetricsCollector::collectKeywords(std::int64_t appID, const std::string& from,
                                                    const std::string& to, bool daily, std::stop_token stop) const
{
    CollectionSummary summary;
    for (const std::int64_t campaignID : m_context.campaignIDs) {
        // Checked before each campaign, so a stop starts no further reports.
        throwIfStopped(stop);
        try {
            const auto report = m_context.client->keywordReport(campaignID, from, to, stop);
            const auto targeting = targetingByText(m_context.client->targetingKeywords(campaignID, stop));
            // A campaign counts as succeeded only when the guard allowed the write. A refused
            // write counts neither as succeeded nor as failed.
            if (writeMetrics(keywordRows(appID, campaignID, report, targeting, from, daily)))
                ++summary.succeeded;
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
            throwIfStoppedAfterFailure(stop);
            // A failed request or write costs only this campaign; the next one is still tried.
            ++summary.failed;
        }
    }
    return summary;
}

std::vector<KeywordMetricDay> MetricsCollector::keywordRows(std::int64_t appID, std::int64_t campaignID,
                                                            const std::vector<ReportRow>& report,
                                                            const TargetingIndex& targeting, const std::string& date,
                                                            bool daily) const
{
    std::vector<KeywordMetricDay> rows;
    for (const ReportRow& reportRow : report) {
        // Rows without a keyword text cannot be joined or stored, so they are dropped.
        if (!reportRow.metadata || !reportRow.metadata->keyword)
            continue;
        const ReportMetadata& metadata = *reportRow.metadata;

        const auto found = targeting.find(textKey(*metadata.keyword));
        const TargetingKeyword* target = found == targeting.end() ? nullptr : &found->second;
        // An active ad needs the status ACTIVE, in any letter case, and a non-empty match type. An
        // unmatched keyword is never active.
        const bool activeAd = target && target->status && uppercased(*target->status) == "ACTIVE" && target->matchType
            && !target->matchType->empty();
        std::optional<std::string> suggestedBidMax;
        // The targeting keyword's own bid comes first; the report's recommended maximum is used
        // only when there is no bid.
        if (target && target->bidAmount)
            suggestedBidMax = target->bidAmount->amount;
        else if (reportRow.insights && reportRow.insights->bidRecommendation
                 && reportRow.insights->bidRecommendation->bidMax)
            suggestedBidMax = reportRow.insights->bidRecommendation->bidMax->amount;

        forEachDay(reportRow, date, daily, [&](const std::string& day, Figures figures) {
            // Storefront is the lowercased country code, or "us" when the report gives none.
            // keywordText keeps the report's spelling, not the normalised key.
            rows.push_back(KeywordMetricDay{
                .appID = appID,
                .campaignID = campaignID,
                .keywordText = *metadata.keyword,
                .storefront = metadata.countryOrRegion ? lowercased(*metadata.countryOrRegion) : "us",
                .day = day,
                .spend = std::move(figures.spend),
                .taps = figures.taps,
                .installs = figures.installs,
                .matchType = metadata.matchType,
                .activeAd = activeAd,
                .suggestedBidMax = suggestedBidMax,
                .orgID = m_context.orgID,
            });
        });
    }
    return rows;
}

CollectionSummary MetricsCollector::collectRollups(std::int64_t appID, const std::string& from, const std::string& to,
                                                   bool daily, std::stop_token stop) const
{
    throwIfStopped(stop);
    try {
        const auto report = m_context.client->campaignReport(from, to, stop);
        const std::vector<std::int64_t>& campaigns = m_context.campaignIDs;
        std::vector<KeywordMetricDay> rows;
        for (const ReportRow& reportRow : report) {
            if (!reportRow.metadata || !reportRow.metadata->campaignId)
                continue;
            const std::int64_t campaignID = *reportRow.metadata->campaignId;
            // Rows of campaigns outside this app's list are skipped, since the report request
            // names no campaign.
            if (std::find(campaigns.begin(), campaigns.end(), campaignID) == campaigns.end())
                continue;
            forEachDay(reportRow, from, daily, [&](const std::string& day, Figures figures) {
                // Rollup rows use the campaignRollup marker as keyword text and "*" as storefront,
                // stored as the same row type as keyword rows.
                rows.push_back(KeywordMetricDay{
                    .appID = appID,
                    .campaignID = campaignID,
                    .keywordText = std::string(KeywordMetricDay::campaignRollup),
                    .storefront = "*",
                    .day = day,
                    .spend = std::move(figures.spend),
                    .taps = figures.taps,
                    .installs = figures.installs,
                    .matchType = std::nullopt,
                    .activeAd = false,
                    .suggestedBidMax = std::nullopt,
                    .orgID = m_context.orgID,
                });
            });
        }
        // The whole report counts as one item: {1, 0} when written, {0, 0} when the guard refused,
        // and {0, 1} on failure.
        return writeMetrics(std::move(rows)) ? CollectionSummary{1, 0} : CollectionSummary{0, 0};
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        throwIfStoppedAfterFailure(stop);
        return CollectionSummary{0, 1};
    }
}

bool MetricsCollector::writeMetrics(std::vector<KeywordMetricDay> rows) const
{
    // The transaction returns the lambda's result: false when the guard refuses, true once every
    // row was upserted.
    return m_context.db.write([&](Database& db) {
        // Read again inside the transaction: a pass that outlived a switch of organisation must not
        // store its rows under the new one's credentials.
        if (!asaStoredOrgAllowsWrite(m_context.secrets.get(), m_context.orgID))
            return false;
        // Upserting lets a repeated collection of the same day replace rows with the same key
        // instead of failing.
        for (KeywordMetricDay& row : rows)
            upsert(db, row);
        return true;
    });
}

} // namespace ostrel
