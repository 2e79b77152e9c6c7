#include "OstrelKit/base/DateTime.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

TEST(DateTime, DatabaseTextRoundTrip)
{
    const auto t = makeUTC(2024, 3, 9, 14, 5, 7, 250);
    EXPECT_EQ(formatDatabaseDateTime(t), "2024-03-09 14:05:07.250");
    EXPECT_EQ(parseDatabaseDateTime("2024-03-09 14:05:07.250"), t);
    // Sub-millisecond parts are dropped, never rounded up into the next second.
    EXPECT_EQ(formatDatabaseDateTime(makeUTC(2024, 12, 31, 23, 59, 59, 999) + std::chrono::microseconds(999)),
              "2024-12-31 23:59:59.999");
    EXPECT_EQ(formatDatabaseDateTime(makeUTC(1960, 1, 1, 0, 0, 0, 1)), "1960-01-01 00:00:00.001");
}

TEST(DateTime, DatabaseTextParsing)
{
    EXPECT_EQ(parseDatabaseDateTime("2024-03-09 14:05:07"), makeUTC(2024, 3, 9, 14, 5, 7));
    EXPECT_EQ(parseDatabaseDateTime("2024-03-09T14:05:07.5"), makeUTC(2024, 3, 9, 14, 5, 7, 500));
    for (const char* bad : {"", "2024-03-09", "2024-02-30 00:00:00.000", "2024-03-09 24:00:00", "2024-03-09 14:05:07.",
                            "2024-03-09 14:05:07.250Z", "x024-03-09 14:05:07"})
        EXPECT_FALSE(parseDatabaseDateTime(bad)) << bad;
}

TEST(DateTime, ISO8601InternetDateTime)
{
    EXPECT_EQ(parseISO8601("2024-05-01T07:00:00Z"), makeUTC(2024, 5, 1, 7));
    EXPECT_EQ(parseISO8601("2024-05-01T09:30:00+02:30"), makeUTC(2024, 5, 1, 7));
    EXPECT_EQ(parseISO8601("2024-05-01T02:00:00-05:00"), makeUTC(2024, 5, 1, 7));
    for (const char* bad : {"2024-05-01T07:00:00.123Z", "2024-05-01", "2024-05-01 07:00:00Z", "2024-05-01T07:00:00",
                            "2024-05-01T07:00:00+0200"})
        EXPECT_FALSE(parseISO8601(bad)) << bad;
}

TEST(DateTime, UnixSecondsDropsTheFraction)
{
    EXPECT_EQ(unixSeconds(makeUTC(1970, 1, 1, 0, 0, 1, 900)), 1);
    EXPECT_EQ(unixSeconds(makeUTC(2024, 1, 1)), 1704067200);
}

} // namespace
