/*
 * Builds the title and body of each local notification from a list of events of one kind. Every
 * builder picks a singular title for one item (for reviews, one review) and a counted title
 * otherwise, then lets bodyOf turn the first items into body lines. The functions share no state
 * and can be called from any thread.
 */
#include "OstrelKit/engine/EngineNotifications.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace ostrel {

namespace {

// Items past this count show only in the title's count: six rank alerts give four body lines under
// "6 keyword ranks changed".
constexpr std::size_t kBodyLines = 4;

// The first four items, one line each.
template <typename T, typename Line>
std::string bodyOf(const std::vector<T>& items, Line line)
{
    std::string body;
    // An empty list gives an empty body, and the loop never reads past the end of a short list.
    const std::size_t shown = std::min(items.size(), kBodyLines);
    for (std::size_t i = 0; i < shown; ++i) {
        // The separator goes before every line except the first, so the body never ends in a
        // newline.
        if (i > 0)
            body += '\n';
        body += line(items[i]);
    }
    return body;
}

} // namespace

// fmt formats numbers without the process locale unless asked to, so "4.5★" stays "4.5★" under a
// German desktop.

NotificationText verdictChangesNotification(const std::vector<std::string>& lines)
{
    // The lines arrive already written, so the lambda passes each one through unchanged.
    return {lines.size() == 1 ? std::string("Keyword verdict changed")
                              : fmt::format("{} keyword verdicts changed", lines.size()),
            bodyOf(lines, [](const std::string& line) { return line; })};
}

NotificationText rankAlertsNotification(const std::vector<RankAlert>& alerts)
{
    return {alerts.size() == 1 ? "Keyword rank changed: " + alerts.front().appName
                               : fmt::format("{} keyword ranks changed", alerts.size()),
            bodyOf(alerts, [](const RankAlert& alert) { return alert.message(); })};
}

NotificationText competitorAlertsNotification(const std::vector<CompetitorAlert>& alerts)
{
    return {alerts.size() == 1 ? std::string("Competitor activity")
                               : fmt::format("Competitor activity: {} events", alerts.size()),
            bodyOf(alerts, [](const CompetitorAlert& alert) { return alert.message(); })};
}

NotificationText newReviewsNotification(const std::vector<NewReviewsResult>& results)
{
    // The sum is over reviews rather than results, so two apps with one new review each get "2 new
    // App Store reviews".
    std::int64_t total = 0;
    for (const NewReviewsResult& result : results)
        total += result.newCount;
    return {total == 1 ? std::string("New App Store review") : fmt::format("{} new App Store reviews", total),
            bodyOf(results, [](const NewReviewsResult& result) {
                // {:.1f} rounds the average to one decimal: 4.46 becomes "4.5".
                return fmt::format("{}: {} new \u00B7 {:.1f}\u2605", result.appName, result.newCount,
                                   result.averageNewRating);
            })};
}

} // namespace ostrel
