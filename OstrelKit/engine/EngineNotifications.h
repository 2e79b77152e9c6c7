#pragma once

#include "OstrelKit/analysis/CompetitorAlert.h"
#include "OstrelKit/analysis/RankAlert.h"
#include "OstrelKit/collect/NewReviewsResult.h"

#include <string>
#include <vector>

namespace ostrel {

// The title and body of one local notification. The body's lines are joined by "\n", without one
// at the end.
struct NotificationText {
    std::string title;
    std::string body;
    bool operator==(const NotificationText&) const = default;
};

// One notification for a list of events of one kind. Only the first four events get a body line;
// the rest count in the title. Numbers never follow the process locale. Callers pass at least one
// event.
NotificationText verdictChangesNotification(const std::vector<std::string>& lines);
NotificationText rankAlertsNotification(const std::vector<RankAlert>& alerts);
NotificationText competitorAlertsNotification(const std::vector<CompetitorAlert>& alerts);
// The title counts reviews (the sum of newCount), not apps.
NotificationText newReviewsNotification(const std::vector<NewReviewsResult>& results);

} // namespace ostrel
