/*
 * Checks the date and time helpers: the database text form with milliseconds in both directions,
 * the internet form of ISO 8601 with a required zone, the range a nanosecond time point can hold,
 * and whole Unix seconds. Expected instants come from makeUTC, and parsed optionals are compared
 * against them, so a rejected text shows as an empty result rather than an exception.
 */
#include "OstrelKit/base/DateTime.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

TEST(DateTime, DatabaseTextRoundTrip)
{
    // makeUTC's last argument is milliseconds, written as three digits after the dot: 250 becomes
    // .250.
    const auto t = makeUTC(2024, 3, 9, 14, 5, 7, 250);
    EXPECT_EQ(formatDatabaseDateTime(t), "2024-03-09 14:05:07.250");
    EXPECT_EQ(parseDatabaseDateTime("2024-03-09 14:05:07.250"), t);
    // Sub-millisecond parts are dropped, never rounded up into the next second.
    EXPECT_EQ(formatDatabaseDateTime(makeUTC(2024, 12, 31, 23, 59, 59, 999) + std::chrono::microseconds(999)),
              "2024-12-31 23:59:59.999");
    // An instant before 1970 is negative since the epoch, so splitting it into seconds and
    // milliseconds must still leave .001, not shift the second or the fraction.
    EXPECT_EQ(formatDatabaseDateTime(makeUTC(1960, 1, 1, 0, 0, 0, 1)), "1960-01-01 00:00:00.001");
}

TEST(DateTime, DatabaseTextParsing)
{
    // The fraction is optional: with no dot the text reads as a whole second.
    EXPECT_EQ(parseDatabaseDateTime("2024-03-09 14:05:07"), makeUTC(2024, 3, 9, 14, 5, 7));
    // A 'T' may stand for the space, and a single fractional digit scales to milliseconds: .5
    // reads as 500.
    EXPECT_EQ(parseDatabaseDateTime("2024-03-09T14:05:07.5"), makeUTC(2024, 3, 9, 14, 5, 7, 500));
    // Rejected in turn: empty, date only, a day the month lacks, hour 24, a dot with no digits, a
    // zone suffix and a non-digit in the year.
    for (const char* bad : {"", "2024-03-09", "2024-02-30 00:00:00.000", "2024-03-09 24:00:00", "2024-03-09 14:05:07.",
                            "2024-03-09 14:05:07.250Z", "x024-03-09 14:05:07"})
        EXPECT_FALSE(parseDatabaseDateTime(bad)) << bad;
}

TEST(DateTime, ISO8601InternetDateTime)
{
    EXPECT_EQ(parseISO8601("2024-05-01T07:00:00Z"), makeUTC(2024, 5, 1, 7));
    // The offset is subtracted to reach UTC: 09:30 at +02:30 and 02:00 at -05:00 both land on
    // 07:00.
    EXPECT_EQ(parseISO8601("2024-05-01T09:30:00+02:30"), makeUTC(2024, 5, 1, 7));
    EXPECT_EQ(parseISO8601("2024-05-01T02:00:00-05:00"), makeUTC(2024, 5, 1, 7));
    // This reader takes no fractional seconds, needs the 'T' and a zone, and wants the offset
    // written with a colon.
    for (const char* bad : {"2024-05-01T07:00:00.123Z", "2024-05-01", "2024-05-01 07:00:00Z", "2024-05-01T07:00:00",
                            "2024-05-01T07:00:00+0200"})
        EXPECT_FALSE(parseISO8601(bad)) << bad;
}

// A time point holds 1677-09-21 00:12:43.145224192 to 2262-04-11 23:47:16.854775807 (nanoseconds in
// 64 bits). A date outside is unreadable, never another date; one just inside stays exact.
TEST(DateTime, DatesBeyondWhatATimePointHoldsAreUnreadable)
{
    // Both readers decay to plain function pointers, so one table can mix them.
    const auto iso = parseISO8601;
    const auto database = parseDatabaseDateTime;
    const std::optional<TimePoint> unreadable;
    // The offset is applied before the range check: 00:12:44 at +00:01 is 00:11:44 UTC, below the
    // first instant, and 23:47:16 at -00:01 is 23:48:16 UTC, past the last; in milliseconds .145
    // falls short of .145224192 and .855 exceeds .854775807.
    const struct {
        std::optional<TimePoint> (*read)(std::string_view);
        const char* text;
        std::optional<TimePoint> expected;
    } cases[] = {
        {iso, "0001-01-01T00:00:00Z", unreadable},
        {iso, "1012-06-15T08:30:00Z", unreadable},
        {iso, "1677-01-01T00:00:00Z", unreadable},
        {iso, "1677-09-21T00:12:43Z", unreadable},
        {iso, "1677-09-21T00:12:44Z", makeUTC(1677, 9, 21, 0, 12, 44)},
        {iso, "1677-09-21T01:12:44+01:00", makeUTC(1677, 9, 21, 0, 12, 44)},
        {iso, "1677-09-21T00:12:44+00:01", unreadable},
        {iso, "2262-04-11T23:47:16Z", makeUTC(2262, 4, 11, 23, 47, 16)},
        {iso, "2262-04-12T00:47:16+01:00", makeUTC(2262, 4, 11, 23, 47, 16)},
        {iso, "2262-04-11T23:47:16-00:01", unreadable},
        {iso, "2262-04-11T23:47:17Z", unreadable},
        {iso, "2263-01-01T00:00:00Z", unreadable},
        {iso, "9999-12-31T23:59:59Z", unreadable},
        {database, "0001-01-01 00:00:00.000", unreadable},
        {database, "1012-06-15 08:30:00", unreadable},
        {database, "1677-01-01 00:00:00.000", unreadable},
        {database, "1677-09-21 00:12:43.145", unreadable},
        {database, "1677-09-21 00:12:43.146", makeUTC(1677, 9, 21, 0, 12, 43, 146)},
        {database, "2262-04-11 23:47:16.854", makeUTC(2262, 4, 11, 23, 47, 16, 854)},
        {database, "2262-04-11T23:47:16.855", unreadable},
        {database, "2263-01-01 00:00:00.000", unreadable},
        {database, "9999-12-31 23:59:59.999", unreadable},
    };
    // An unreadable text must give an empty optional, and a readable one exactly the expected
    // instant.
    for (const auto& c : cases)
        EXPECT_EQ(c.read(c.text), c.expected) << c.text;
}

TEST(DateTime, UnixSecondsDropsTheFraction)
{
    // 1.900 seconds truncates to 1, not 2.
    EXPECT_EQ(unixSeconds(makeUTC(1970, 1, 1, 0, 0, 1, 900)), 1);
    // 54 years of 365 days plus 13 leap days make 19723 days, times 86400 seconds.
    EXPECT_EQ(unixSeconds(makeUTC(2024, 1, 1)), 1704067200);
}

} // namespace
