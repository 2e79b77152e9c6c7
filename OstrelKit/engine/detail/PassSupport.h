#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/engine/CollectionPasses.h"

#include <exception>
#include <string>
#include <string_view>

namespace ostrel::detail {

// What the Search Ads, revenue and review passes share.

// The user-facing description of a failure: an error's own sentence.
std::string errorDescription(const std::exception_ptr& error);

// Stores `time` under an interval date, unless the engine is shutting down: work cut short by
// shutdown must not count as done. A failing write is dropped (the next cycle simply runs again).
void recordRun(PassHost& host, std::string_view key, TimePoint time);

} // namespace ostrel::detail
