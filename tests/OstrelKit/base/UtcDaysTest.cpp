#include "OstrelKit/base/UtcDays.h"

#include "tests/support/Prerequisites.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// Runs every case with a time zone west of UTC and a non-English locale in the process, so a
// result that silently depended on either would change.
class UtcDays : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "America/New_York", 1);
        tzset();
        OSTREL_GTEST_NEEDS(std::setlocale(LC_ALL, "de_DE.UTF-8"),
                           "the de_DE.UTF-8 locale (scripts/install-deps makes it)");
    }
};

TEST_F(UtcDays, DayStringIsTheUtcCalendarDay)
{
    // 2024-03-01 23:30 five hours west of UTC is 04:30 UTC on 2 March.
    EXPECT_EQ(utcDayString(makeUTC(2024, 3, 2, 4, 30)), "2024-03-02");
    EXPECT_EQ(utcDayString(makeUTC(1999, 12, 31, 23, 59, 59, 999)), "1999-12-31");
    // Calendar days reach past the years a nanosecond time point can hold.
    EXPECT_EQ(dayString(std::chrono::sys_days{std::chrono::days{115740}}), "2286-11-20");
    EXPECT_EQ(dayString(std::chrono::sys_days{std::chrono::days{-1}}), "1969-12-31");
}

TEST_F(UtcDays, DaysAgo)
{
    const auto now = makeUTC(2024, 3, 1, 0, 30);
    EXPECT_EQ(utcDaysAgo(1, now), "2024-02-29");
    EXPECT_EQ(utcDaysAgo(0, now), "2024-03-01");
    EXPECT_EQ(utcDaysAgo(-1, now), "2024-03-02");
    EXPECT_EQ(yesterdayUTCString(now), "2024-02-29");
    // Beyond the nanosecond clock's ±292 years the date still exists.
    EXPECT_EQ(utcDaysAgo(200000, now), "1476-08-01");
    EXPECT_EQ(utcDaysAgo(-200000, now), "2571-09-30");
    // Millions of years away the calendar has no date: today's day string.
    EXPECT_EQ(utcDaysAgo(std::numeric_limits<int>::max(), now), "2024-03-01");
    EXPECT_EQ(utcDaysAgo(std::numeric_limits<int>::min(), now), "2024-03-01");
}

struct WeekCase {
    TimePoint now;
    const char* start;
    const char* end;
};

class LastCompleteWeek : public UtcDays, public ::testing::WithParamInterface<WeekCase> {};

TEST_P(LastCompleteWeek, EndsOnTheLastSaturdayThatIsOver)
{
    const auto& c = GetParam();
    EXPECT_EQ(lastCompleteSunSatUTC(c.now), (SunSatWeek{c.start, c.end}));
}

INSTANTIATE_TEST_SUITE_P(Cases, LastCompleteWeek,
                         ::testing::Values(WeekCase{makeUTC(2024, 5, 15, 10), "2024-05-05", "2024-05-11"},     // Wednesday
                                           WeekCase{makeUTC(2024, 5, 12, 0), "2024-05-05", "2024-05-11"},      // Sunday
                                           WeekCase{makeUTC(2024, 5, 13, 0, 30), "2024-05-05", "2024-05-11"},  // Monday
                                           WeekCase{makeUTC(2024, 5, 11, 23, 59), "2024-04-28", "2024-05-04"}, // Saturday
                                           WeekCase{makeUTC(2024, 1, 1, 12), "2023-12-24", "2023-12-30"}));    // year turn

} // namespace
