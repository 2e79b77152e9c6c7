#pragma once

// The statements behind todayTotals and dailySeries (analysis/DailyTotals.h), here so that tests
// can ask SQLite how it plans them: each must seek its rows by app and day, never read a whole
// table of Search Ads rows or revenue.
namespace ostrel::detail {

// The ads statements' columns, in this order: campaignID, day, keywordText, spend, installs.

// One day of every own app, on the index keywordMetricDay_windowFigures (appID, day, orgID, …,
// campaignID). CROSS JOIN keeps the few tracked apps as the outer loop, so each own app's day is
// sought; with the ads rows outside, SQLite would read all of them, every day's. Parameters: day,
// orgID (NULL: every organisation).
inline constexpr const char* kTodayAdsSQL = "SELECT m.campaignID, m.day, m.keywordText, m.spend, m.installs\n"
                                            "FROM trackedApp a CROSS JOIN keywordMetricDay m\n"
                                            "ON m.appID = a.id AND m.day = :day\n"
                                            "WHERE a.isMine AND (:orgID IS NULL OR m.orgID = :orgID)";

// One day's revenue of every own app, sought the same way on revenueDay (appID, day). Parameter:
// day.
inline constexpr const char* kTodayRevenueSQL = "SELECT r.revenue\n"
                                                "FROM trackedApp a CROSS JOIN revenueDay r\n"
                                                "ON r.appID = a.id AND r.day = :day\n"
                                                "WHERE a.isMine";

// One app's rows of consecutive days, on keywordMetricDay_windowFigures: with an organisation, each
// day's range is sought with it (the days walked one by one, each the smallest after the last), so
// the other organisations' entries are never stepped over. Parameters by first appearance: appID,
// first day, last day (, orgID).
inline constexpr const char* kSeriesAdsOfOrgSQL
    = "WITH RECURSIVE seriesDay(day) AS (\n"
      "SELECT MIN(day) FROM keywordMetricDay WHERE appID = :appID AND day BETWEEN :first AND :last\n"
      "UNION ALL\n"
      "SELECT (SELECT MIN(day) FROM keywordMetricDay WHERE appID = :appID AND day > seriesDay.day AND day <= :last)\n"
      "FROM seriesDay WHERE seriesDay.day IS NOT NULL)\n"
      "SELECT m.campaignID, m.day, m.keywordText, m.spend, m.installs\n"
      "FROM seriesDay JOIN keywordMetricDay m\n"
      "ON m.appID = :appID AND m.day = seriesDay.day AND m.orgID = :orgID";
inline constexpr const char* kSeriesAdsSQL
    = "SELECT campaignID, day, keywordText, spend, installs FROM keywordMetricDay\n"
      "WHERE appID = :appID AND day BETWEEN :first AND :last";

// One app's revenue of consecutive days. Parameters: appID, first day, last day.
inline constexpr const char* kSeriesRevenueSQL
    = "SELECT day, revenue FROM revenueDay WHERE appID = ? AND day BETWEEN ? AND ?";

} // namespace ostrel::detail
