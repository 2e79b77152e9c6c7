#include "OstrelKit/analysis/DailyTotals.h"

#include "OstrelKit/analysis/detail/DailyTotalsStatements.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/RevenueDay.h"
#include "OstrelKit/store/StoredAmount.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

// The columns of the ads statements, in this order.
enum AdsColumn { kAdsCampaign, kAdsDay, kAdsText, kAdsSpend, kAdsInstalls };

// Spend and installs per day, a campaign's rollup row standing in for its keyword rows of the
// same day (their sum may miss spend that Apple reports only for the campaign as a whole). Both
// kinds are summed for every campaign and day while reading, and the rollup's sums are taken where
// one came; the sums are exact, so that is what leaving the keyword rows out gives.
class CampaignDayTotals {
public:
    // `days` in ascending order; rows of other days are passed over.
    explicit CampaignDayTotals(const std::vector<std::string>& days) : m_days(days) {}

    void read(Statement& statement)
    {
        while (statement.step()) {
            const std::optional<std::size_t> day = dayOf(statement.column<std::string_view>(kAdsDay));
            if (!day)
                continue;
            Sums& sums = sumsOf(statement.column<std::int64_t>(kAdsCampaign), *day);
            const bool isRollup = statement.column<std::string_view>(kAdsText) == KeywordMetricDay::campaignRollup;
            Sum& sum = isRollup ? sums.rollup : sums.keywords;
            sums.rolledUp = sums.rolledUp || isRollup;
            sum.spend += storedAmount(statement.column<std::string_view>(kAdsSpend), "spend");
            sum.installs += statement.column<std::int64_t>(kAdsInstalls);
        }
    }

    struct Total {
        Decimal spend;
        std::int64_t installs = 0;
    };

    // The day's spend and installs over all campaigns.
    Total total(std::size_t day) const
    {
        Total total;
        DecimalSum spend;
        for (const auto& [campaign, sumsByDay] : m_campaigns) {
            const std::optional<Sums>& sums = sumsByDay[day];
            if (!sums)
                continue;
            const Sum& counted = sums->rolledUp ? sums->rollup : sums->keywords;
            spend += counted.spend.total();
            total.installs += counted.installs;
        }
        total.spend = spend.total();
        return total;
    }

private:
    struct Sum {
        DecimalSum spend;
        std::int64_t installs = 0;
    };
    struct Sums {
        Sum keywords;
        Sum rollup;
        bool rolledUp = false;
    };

    std::optional<std::size_t> dayOf(std::string_view day)
    {
        // Rows mostly come day by day.
        if (m_lastDay < m_days.size() && m_days[m_lastDay] == day)
            return m_lastDay;
        const auto found = std::lower_bound(m_days.begin(), m_days.end(), day);
        if (found == m_days.end() || *found != day)
            return std::nullopt;
        m_lastDay = static_cast<std::size_t>(found - m_days.begin());
        return m_lastDay;
    }

    Sums& sumsOf(std::int64_t campaignID, std::size_t day)
    {
        // An app has a few campaigns.
        auto campaign = std::find_if(m_campaigns.begin(), m_campaigns.end(),
                                     [&](const auto& entry) { return entry.first == campaignID; });
        if (campaign == m_campaigns.end()) {
            m_campaigns.emplace_back(campaignID, std::vector<std::optional<Sums>>(m_days.size()));
            campaign = m_campaigns.end() - 1;
        }
        std::optional<Sums>& sums = campaign->second[day];
        if (!sums)
            sums.emplace();
        return *sums;
    }

    const std::vector<std::string>& m_days;
    std::size_t m_lastDay = 0;
    std::vector<std::pair<std::int64_t, std::vector<std::optional<Sums>>>> m_campaigns; // sums by day
};

} // namespace

DayTotals todayTotals(Database& db, const std::string& day)
{
    const std::optional<std::int64_t> orgID = selectedASAOrgID(db);
    Statement ads = db.prepare(detail::kTodayAdsSQL);
    ads.bindAll(day, orgID);
    const std::vector<std::string> days{day};
    CampaignDayTotals campaigns(days);
    campaigns.read(ads);

    DecimalSum revenue;
    Statement revenueRows = db.prepare(detail::kTodayRevenueSQL);
    revenueRows.bindAll(day);
    while (revenueRows.step())
        revenue += storedAmount(revenueRows.column<std::string_view>(0), "revenue");

    return DayTotals{.spend = campaigns.total(0).spend, .revenue = revenue.total()};
}

std::vector<DayPoint> dailySeries(Database& db, std::int64_t appID, int days, TimePoint now)
{
    if (days < 0)
        throw std::invalid_argument("dailySeries needs a number of days of at least 0");
    std::vector<std::string> dayList;
    dayList.reserve(static_cast<std::size_t>(days));
    for (int back = days - 1; back >= 0; --back)
        dayList.push_back(utcDaysAgo(back, now));
    if (dayList.empty())
        return {};

    // The days are consecutive, so the first and the last bound the rows to read.
    const std::optional<std::int64_t> orgID = selectedASAOrgID(db);
    Statement ads = db.prepare(orgID ? detail::kSeriesAdsOfOrgSQL : detail::kSeriesAdsSQL);
    if (orgID)
        ads.bindAll(appID, dayList.front(), dayList.back(), *orgID);
    else
        ads.bindAll(appID, dayList.front(), dayList.back());
    CampaignDayTotals campaigns(dayList);
    campaigns.read(ads);

    std::vector<DecimalSum> revenueByDay(dayList.size());
    Statement revenueRows = db.prepare(detail::kSeriesRevenueSQL);
    revenueRows.bindAll(appID, dayList.front(), dayList.back());
    while (revenueRows.step()) {
        const auto day = std::lower_bound(dayList.begin(), dayList.end(), revenueRows.column<std::string_view>(0));
        if (day != dayList.end() && *day == revenueRows.column<std::string_view>(0))
            revenueByDay[static_cast<std::size_t>(day - dayList.begin())]
                += storedAmount(revenueRows.column<std::string_view>(1), "revenue");
    }

    std::vector<DayPoint> points;
    points.reserve(dayList.size());
    for (std::size_t i = 0; i < dayList.size(); ++i) {
        const CampaignDayTotals::Total spent = campaigns.total(i);
        points.push_back(DayPoint{.day = std::move(dayList[i]),
                                  .spend = spent.spend,
                                  .revenue = revenueByDay[i].total(),
                                  .installs = spent.installs});
    }
    return points;
}

} // namespace ostrel
