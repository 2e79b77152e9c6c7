#pragma once

#include "OstrelKit/base/DateTime.h"

#include <chrono>
#include <string>
#include <utility>

namespace ostrel {

// "yyyy-MM-dd" of the UTC calendar; never depends on the process's locale or time zone.
std::string utcDayString(TimePoint date);

// The day string of a calendar day. Unlike a TimePoint, sys_days reaches far beyond the years
// 1678–2262; years 0 to 9999 give the four-digit form.
std::string dayString(std::chrono::sys_days day);

// The day string of `now` minus n days (n may be 0 or negative); the day of `now` itself when that
// day lies outside the calendar's years.
std::string utcDaysAgo(int n, TimePoint now);

std::string yesterdayUTCString(TimePoint now);

struct SunSatWeek {
    std::string start; // a Sunday
    std::string end;   // the Saturday six days later
    bool operator==(const SunSatWeek&) const = default;
};

// The last Sunday-to-Saturday week that is over in UTC.
SunSatWeek lastCompleteSunSatUTC(TimePoint now);

} // namespace ostrel
