/*
 * Turns the search-term reports of an app's campaigns into SearchTermDay rows and upserts them.
 * collectReports hands the context's campaign ids to at most kMaxConcurrentCampaigns worker
 * threads, which take them one at a time under a mutex. Each worker runs collectCampaign: fetch
 * one report, make records (one per daily point for a range, the totals filed under the start date
 * for a single day), then persist them in one database write. The first failure stops every worker
 * through one shared stop source and is rethrown once all have joined. Otherwise the sum of rows
 * written is returned.
 */
#include "OstrelKit/collect/SearchTermMiner.h"

#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/base/Decimal.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/collect/ASAWriteGuard.h"
#include "OstrelKit/secrets/SecretStore.h"
#include "OstrelKit/store/Record.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace ostrel {

namespace {

// The lower-cased term of a row that names one, else nothing.
std::optional<std::string> termOf(const ReportRow& row)
{
    // Rows without metadata or without search-term text name no term, and neither does a term that
    // lowercases to empty text.
    if (!row.metadata || !row.metadata->searchTermText)
        return std::nullopt;
    std::string term = lowercased(*row.metadata->searchTermText);
    if (term.empty())
        return std::nullopt;
    return term;
}

// A record from one set of figures, or nothing without a tap.
std::optional<SearchTermDay> record(std::int64_t appID, std::int64_t campaignID, std::int64_t orgID,
                                    const ReportMetadata& metadata, const std::string& term, const std::string& day,
                                    const SpendRow& figures)
{
    // Missing, zero or negative taps make no record, so installs or spend without a tap are
    // dropped. A missing country is stored as "us", missing installs as 0, and missing spend as a
    // default Decimal's text.
    if (!figures.taps || *figures.taps <= 0)
        return std::nullopt;
    return SearchTermDay{
        .appID = appID,
        .campaignID = campaignID,
        .text = term,
        .storefront = metadata.countryOrRegion ? lowercased(*metadata.countryOrRegion) : "us",
        .day = day,
        .taps = *figures.taps,
        .installs = figures.installs.value_or(0),
        .spend = figures.localSpend ? figures.localSpend->decimal().toString() : Decimal().toString(),
        .orgID = orgID,
    };
}

// Each row's total is filed under `day`, the report's start date. Rows without a total are
// skipped.
std::vector<SearchTermDay> recordsFromTotals(std::int64_t appID, std::int64_t campaignID, std::int64_t orgID,
                                             const std::string& day, const std::vector<ReportRow>& rows)
{
    std::vector<SearchTermDay> records;
    for (const ReportRow& row : rows) {
        const auto term = termOf(row);
        if (!term || !row.total)
            continue;
        if (auto made = record(appID, campaignID, orgID, *row.metadata, *term, day, *row.total))
            records.push_back(std::move(*made));
    }
    return records;
}

// Each daily point gives its own record under that point's day, so a row covering three days with
// taps on two of them yields two records.
std::vector<SearchTermDay> recordsFromDailyPoints(std::int64_t appID, std::int64_t campaignID, std::int64_t orgID,
                                                  const std::vector<ReportRow>& rows)
{
    std::vector<SearchTermDay> records;
    for (const ReportRow& row : rows) {
        const auto term = termOf(row);
        if (!term)
            continue;
        for (const ReportRow::DailyPoint& point : row.dailyPoints())
            if (auto made = record(appID, campaignID, orgID, *row.metadata, *term, point.day, point.total))
                records.push_back(std::move(*made));
    }
    return records;
}

} // namespace

SearchTermMiner::SearchTermMiner(ASACollectorContext context) : m_context(std::move(context))
{
}

std::int64_t SearchTermMiner::collect(std::int64_t appID, const std::string& from, const std::string& to,
                                      std::stop_token stop)
{
    // Only a range longer than one day asks for daily points; when from equals to, this is the
    // single-day overload.
    return collectReports(appID, from, to, from != to, std::move(stop));
}

std::int64_t SearchTermMiner::collect(std::int64_t appID, const std::string& date, std::stop_token stop)
{
    return collectReports(appID, date, date, false, std::move(stop));
}

std::int64_t SearchTermMiner::collectReports(std::int64_t appID, const std::string& startDate,
                                             const std::string& endDate, bool useDailyPoints,
                                             std::stop_token stop) const
{
    // With no campaigns, no thread starts and the client is never asked.
    if (m_context.campaignIDs.empty())
        return 0;

    // One source stops every worker: the caller's stop request and a worker's failure both go
    // through it.
    std::stop_source cancelAll;
    // If `stop` is already requested, the callback runs at once, so every worker sees a stopped
    // token from its first campaign.
    const std::stop_callback forwardStop(stop, [&cancelAll] { cancelAll.request_stop(); });

    std::mutex mutex;
    std::size_t next = 0;
    std::int64_t total = 0;
    std::exception_ptr failure;

    const auto work = [&] {
        const std::stop_token token = cancelAll.get_token();
        for (;;) {
            std::int64_t campaignID = 0;
            {
                const std::lock_guard lock(mutex);
                // This is checked under the lock before taking an id: once a worker has failed, no
                // further campaign starts, and `next` gives each id to exactly one worker.
                if (failure || next == m_context.campaignIDs.size())
                    return;
                campaignID = m_context.campaignIDs[next++];
            }
            try {
                const std::int64_t stored
                    = collectCampaign(appID, campaignID, startDate, endDate, useDailyPoints, token);
                const std::lock_guard lock(mutex);
                total += stored;
            } catch (...) {
                {
                    const std::lock_guard lock(mutex);
                    // Only the first exception is kept. Later ones, often cancellations caused by
                    // that first stop request, are dropped.
                    if (!failure)
                        failure = std::current_exception();
                }
                cancelAll.request_stop();
                return;
            }
        }
    };

    {
        // The worker count is capped by the number of campaigns; with two campaigns, at most two
        // threads start whatever the cap.
        const std::size_t count = std::min(kMaxConcurrentCampaigns, m_context.campaignIDs.size());
        std::vector<std::jthread> workers;
        workers.reserve(count);
        try {
            for (std::size_t i = 0; i < count; ++i)
                workers.emplace_back(work);
        } catch (...) {
            // The workers already running are stopped and joined as `workers` goes.
            cancelAll.request_stop();
            throw;
        }
    } // joins every worker

    // The exception is rethrown only after every worker has joined. Rows that other campaigns
    // already wrote stay stored, and `total` is not returned.
    if (failure)
        std::rethrow_exception(failure);
    return total;
}

std::int64_t SearchTermMiner::collectCampaign(std::int64_t appID, std::int64_t campaignID,
                                              const std::string& startDate, const std::string& endDate,
                                              bool useDailyPoints, const std::stop_token& stop) const
{
    throwIfStopped(stop);

    std::vector<ReportRow> rows;
    try {
        rows = m_context.client->searchTermsReport(campaignID, startDate, endDate, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // A failed report costs this campaign's rows only, unless the pass was stopped meanwhile.
        throwIfStopped(stop);
        return 0;
    }

    std::vector<SearchTermDay> records = useDailyPoints
        ? recordsFromDailyPoints(appID, campaignID, m_context.orgID, rows)
        : recordsFromTotals(appID, campaignID, m_context.orgID, startDate, rows);
    try {
        // Unlike a failed report, a failed write is rethrown and so ends the whole pass for every
        // campaign.
        return persist(records, m_context.orgID);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // A write that fails while a stop is requested is reported as a cancellation rather than
        // as its own error.
        throwIfStopped(stop);
        throw;
    }
}

std::int64_t SearchTermMiner::persist(std::vector<SearchTermDay>& records, std::int64_t stampedOrgID) const
{
    if (records.empty())
        return 0;
    return m_context.db.write([&](Database& db) -> std::int64_t {
        // The check runs inside the write, against the org id the records were made with. When the
        // stored org does not allow the write, nothing is written and 0 is counted.
        if (!asaStoredOrgAllowsWrite(m_context.secrets.get(), stampedOrgID))
            return 0;
        for (SearchTermDay& record : records)
            upsert(db, record, {"orgID", "appID", "campaignID", "text", "storefront", "day"});
        return static_cast<std::int64_t>(records.size());
    });
}

} // namespace ostrel
