#pragma once

#include "OstrelKit/base/DateTime.h"

#include <chrono>
#include <optional>

namespace ostrel {

// The most keywords one scheduled (hourly) rank pass checks.
inline constexpr int scheduledRankCollectLimit = 20;

// True when no run happened yet or strictly more than minInterval passed since it.
bool shouldCollect(std::optional<TimePoint> lastRun, TimePoint now, std::chrono::system_clock::duration minInterval);

} // namespace ostrel
