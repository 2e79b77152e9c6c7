#pragma once

#include "OstrelKit/collect/ASACollectorContext.h"
#include "OstrelKit/store/SearchTermDay.h"

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// Collects the search terms customers typed before tapping the ads of one app's campaigns into
// "searchTermDay": one row per campaign, term, storefront and UTC day with taps, installs and
// spend. Only rows with at least one tap are stored.
class SearchTermMiner {
public:
    static constexpr std::size_t kMaxConcurrentCampaigns = 4;

    // {db, client, campaignIDs, orgID, secrets}: `orgID` is stamped on every row and compared by
    // the organisation guard; `secrets` may be null, and then writes are not guarded.
    explicit SearchTermMiner(ASACollectorContext context);

    // Mines the days `from` … `to` ("yyyy-MM-dd") of every campaign and returns the number of rows
    // stored. A range uses each report row's daily points; `from` equal to `to` uses the rows'
    // totals, filed under `from`.
    //
    // At most four campaigns are mined at once, each on its own worker with its own request and
    // write transaction; campaigns are taken in list order. A failed report request costs only that
    // campaign's rows and is not reported. A storing error stops the others and, once every worker
    // has finished, is thrown; rows stored before stay. A stop request ends the collection with
    // CancellationError: before the next campaign, and in place of a failed step's error. When the
    // stored credentials do not name `orgID` at write time, a campaign stores nothing (0).
    std::int64_t collect(std::int64_t appID, const std::string& from, const std::string& to,
                         std::stop_token stop = {});

    // The same for one day, from the report rows' totals.
    std::int64_t collect(std::int64_t appID, const std::string& date, std::stop_token stop = {});

private:
    std::int64_t collectReports(std::int64_t appID, const std::string& startDate, const std::string& endDate,
                                bool useDailyPoints, std::stop_token stop) const;
    std::int64_t collectCampaign(std::int64_t appID, std::int64_t campaignID, const std::string& startDate,
                                 const std::string& endDate, bool useDailyPoints, const std::stop_token& stop) const;
    std::int64_t persist(std::vector<SearchTermDay>& records, std::int64_t stampedOrgID) const;

    ASACollectorContext m_context;
};

} // namespace ostrel
