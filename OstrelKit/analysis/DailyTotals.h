#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/base/Decimal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class Database;

// Search Ads spend and revenue of one UTC day.
struct DayTotals {
    Decimal spend;
    Decimal revenue;

    bool operator==(const DayTotals&) const = default;
};

// One day of an app's spend and revenue chart.
struct DayPoint {
    std::string day; // UTC "yyyy-MM-dd"
    Decimal spend;
    Decimal revenue;
    std::int64_t installs = 0;

    bool operator==(const DayPoint&) const = default;
};

// Both sums count ads spend by campaign and day: where a campaign's rollup row exists for the day
// (keyword text KeywordMetricDay::campaignRollup), it stands for the campaign's whole day and the
// keyword rows of that campaign and day are left out; otherwise the keyword rows add up. Only the
// selected Search Ads organisation's rows count, or every organisation's while none is selected.
// Amounts are read strictly (storedAmount): a text that is no number is a damaged row and throws
// DecodingError, never counting as 0. Both run inside the caller's read and throw its
// DatabaseError.

// Spend and revenue of every own app on `day`; competitors' rows never count.
DayTotals todayTotals(Database& db, const std::string& day);

// Exactly `days` points for one app, oldest first, the last being the UTC day of `now`; days
// without data are zeros. A negative `days` throws std::invalid_argument.
std::vector<DayPoint> dailySeries(Database& db, std::int64_t appID, int days, TimePoint now);

} // namespace ostrel
