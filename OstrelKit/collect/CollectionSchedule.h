#pragma once

#include "OstrelKit/base/DateTime.h"

#include <optional>

namespace ostrel {

// The most keywords one scheduled (hourly) rank pass checks.
inline constexpr int scheduledRankCollectLimit = 20;

// True when no run happened yet or strictly more than minInterval seconds passed since it.
bool shouldCollect(std::optional<TimePoint> lastRun, TimePoint now, double minInterval);

} // namespace ostrel
