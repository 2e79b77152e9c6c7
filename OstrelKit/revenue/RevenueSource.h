#pragma once

#include "OstrelKit/base/Decimal.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// One UTC day of an app's revenue.
struct DailyRevenue {
    std::string day;              // "yyyy-MM-dd"
    Decimal revenue;              // exact
    std::int64_t payingUsers = 0; // whole paying users; 0 when the source has no figure

    bool operator==(const DailyRevenue&) const = default;
};

// Where the revenue collector gets daily revenue from, without knowing the service.
class RevenueSource {
public:
    virtual ~RevenueSource() = default;

    // The days of one app between two day texts, both included. Blocks; throws the source's
    // errors and CancellationError when `stop` is requested.
    virtual std::vector<DailyRevenue> dailyRevenue(const std::optional<std::string>& bundleID,
                                                   const std::string& startDate, const std::string& endDate,
                                                   std::stop_token stop = {})
        = 0;
};

} // namespace ostrel
