#include "OstrelKit/analysis/DailyTotals.h"

#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/RevenueDay.h"

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace ostrel {

namespace {

struct CampaignDayTotals {
    Decimal spend;
    std::int64_t installs = 0;
};

// Spend and installs per day, a campaign's rollup row standing in for its keyword rows of the
// same day (their sum may miss spend that Apple reports only for the campaign as a whole).
std::map<std::string, CampaignDayTotals> totalsByDayPreferringCampaignRollup(const std::vector<KeywordMetricDay>& rows)
{
    std::set<std::pair<std::int64_t, std::string>> rolledUp;
    for (const KeywordMetricDay& row : rows)
        if (row.keywordText == KeywordMetricDay::campaignRollup)
            rolledUp.emplace(row.campaignID, row.day);

    std::map<std::string, CampaignDayTotals> totals;
    for (const KeywordMetricDay& row : rows) {
        const bool isRollup = row.keywordText == KeywordMetricDay::campaignRollup;
        if (!isRollup && rolledUp.contains({row.campaignID, row.day}))
            continue;
        CampaignDayTotals& day = totals[row.day];
        day.spend = day.spend + row.spendDecimal();
        day.installs += row.installs;
    }
    return totals;
}

} // namespace

DayTotals todayTotals(Database& db, const std::string& day)
{
    const std::optional<std::int64_t> orgID = selectedASAOrgID(db);
    const std::vector<KeywordMetricDay> adsRows = db.fetchAll<KeywordMetricDay>(
        "SELECT m.* FROM keywordMetricDay m\n"
        "JOIN trackedApp a ON a.id = m.appID\n"
        "WHERE m.day = :day AND a.isMine\n"
        "AND (:orgID IS NULL OR m.orgID = :orgID)",
        day, orgID);
    const std::vector<RevenueDay> revenueRows = db.fetchAll<RevenueDay>(
        "SELECT r.* FROM revenueDay r\n"
        "JOIN trackedApp a ON a.id = r.appID\n"
        "WHERE r.day = :day AND a.isMine",
        day);

    DayTotals totals;
    const auto ads = totalsByDayPreferringCampaignRollup(adsRows);
    if (const auto spent = ads.find(day); spent != ads.end())
        totals.spend = spent->second.spend;
    for (const RevenueDay& row : revenueRows)
        totals.revenue = totals.revenue + row.revenueDecimal();
    return totals;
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
    const std::vector<KeywordMetricDay> adsRows = orgID
        ? db.fetchAll<KeywordMetricDay>(
              "SELECT * FROM keywordMetricDay WHERE orgID = ? AND appID = ? AND day BETWEEN ? AND ?", *orgID, appID,
              dayList.front(), dayList.back())
        : db.fetchAll<KeywordMetricDay>("SELECT * FROM keywordMetricDay WHERE appID = ? AND day BETWEEN ? AND ?",
                                        appID, dayList.front(), dayList.back());
    const std::vector<RevenueDay> revenueRows = db.fetchAll<RevenueDay>(
        "SELECT * FROM revenueDay WHERE appID = ? AND day BETWEEN ? AND ?", appID, dayList.front(), dayList.back());

    const auto ads = totalsByDayPreferringCampaignRollup(adsRows);
    std::map<std::string, Decimal> revenueByDay;
    for (const RevenueDay& row : revenueRows) {
        Decimal& sum = revenueByDay[row.day];
        sum = sum + row.revenueDecimal();
    }

    std::vector<DayPoint> points;
    points.reserve(dayList.size());
    for (std::string& day : dayList) {
        DayPoint point;
        if (const auto spent = ads.find(day); spent != ads.end()) {
            point.spend = spent->second.spend;
            point.installs = spent->second.installs;
        }
        if (const auto earned = revenueByDay.find(day); earned != revenueByDay.end())
            point.revenue = earned->second;
        point.day = std::move(day);
        points.push_back(std::move(point));
    }
    return points;
}

} // namespace ostrel
