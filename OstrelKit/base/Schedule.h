#pragma once

#include "OstrelKit/base/DateTime.h"

#include <optional>
#include <string_view>

namespace ostrel {

// The most keywords one scheduled (hourly) rank pass checks.
inline constexpr int scheduledRankCollectLimit = 20;

// Dotted version comparison: components split at ".", empty ones dropped, each read as a signed
// 64-bit decimal (anything else counts as 0), missing positions count as 0.
bool isVersion(std::string_view version, std::string_view newerThan);

// True when no run happened yet or strictly more than minInterval seconds passed since it.
bool shouldCollect(std::optional<TimePoint> lastRun, TimePoint now, double minInterval);

} // namespace ostrel
