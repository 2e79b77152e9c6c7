#include "OstrelKit/base/UtcDays.h"

#include <fmt/format.h>

namespace ostrel {

using namespace std::chrono;

std::string dayString(sys_days day)
{
    const year_month_day ymd{day};
    return fmt::format("{:04d}-{:02d}-{:02d}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
}

std::string utcDayString(TimePoint date)
{
    return dayString(floor<days>(date));
}

std::string utcDaysAgo(int n, TimePoint now)
{
    // In UTC every day is 86 400 s long, so only the day moves. Counting whole days keeps any int
    // in range, where nanoseconds overflow beyond about 292 years; a day outside the calendar's
    // years has no date, and then the day of `now` stands.
    const sys_days today = floor<days>(now);
    const sys_days day = today - days{n};
    constexpr sys_days kFirst = year::min() / January / 1;
    constexpr sys_days kLast = year::max() / December / 31;
    return dayString(day < kFirst || day > kLast ? today : day);
}

std::string yesterdayUTCString(TimePoint now)
{
    return utcDaysAgo(1, now);
}

SunSatWeek lastCompleteSunSatUTC(TimePoint now)
{
    const sys_days today = floor<days>(now);
    const sys_days yesterday = today - days{1};
    // c_encoding: Sunday 0 … Saturday 6. Days back to the last Saturday on or before yesterday.
    const unsigned back = (weekday{yesterday}.c_encoding() + 1) % 7;
    const sys_days end = yesterday - days{back};
    const sys_days start = end - days{6};
    return {dayString(start), dayString(end)};
}

} // namespace ostrel
