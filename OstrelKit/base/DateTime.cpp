/*
 * Converts between TimePoint and the database's fixed-width UTC text, and reads RFC 3339 stamps.
 * Both parsers share readDateTime for the "yyyy-MM-dd?HH:mm:ss" head. It is built from readDigits
 * and readChar, which advance the shared position only when they succeed. Each parser then handles
 * its own tail and requires the whole text to be used. Results are built as seconds or
 * milliseconds and pass through toTimePoint, which turns years outside the nanosecond range into
 * nullopt instead of overflowing.
 */
#include "OstrelKit/base/DateTime.h"

#include <fmt/format.h>

#include <cctype>

namespace ostrel {

using namespace std::chrono;

std::string formatDatabaseDateTime(TimePoint time)
{
    // floor rather than duration_cast, so times before 1970 round down. One nanosecond before the
    // epoch gives 1969-12-31 23:59:59.999, not a negative fraction.
    const auto ms = floor<milliseconds>(time);
    const auto day = floor<days>(ms);
    const year_month_day ymd{day};
    // ms − day lies in [0, 24 h), so the hours run 0 to 23 and the subseconds are the three
    // fraction digits.
    const hh_mm_ss<milliseconds> hms{ms - day};
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d}", int(ymd.year()),
                       unsigned(ymd.month()), unsigned(ymd.day()), hms.hours().count(),
                       hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
}

namespace {

// Reads exactly `count` ASCII digits at `pos`; advances pos.
bool readDigits(std::string_view text, size_t& pos, size_t count, int& out)
{
    // The length check comes first, so every text[pos + i] below is in range.
    if (pos + count > text.size())
        return false;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

bool readChar(std::string_view text, size_t& pos, char expected)
{
    if (pos >= text.size() || text[pos] != expected)
        return false;
    ++pos;
    return true;
}

// A time point counts nanoseconds in 64 bits: it holds only the years 1677 to 2262. Times are
// worked out in milliseconds (which reach far beyond any four-digit year) and checked against that
// range before they become one.
std::optional<TimePoint> toTimePoint(sys_time<milliseconds> time)
{
    constexpr auto first = ceil<milliseconds>(TimePoint::min());
    constexpr auto last = floor<milliseconds>(TimePoint::max());
    if (time < first || time > last)
        return std::nullopt;
    return time_point_cast<TimePoint::duration>(time);
}

// "yyyy-MM-dd?HH:mm:ss" where ? is one of `separators`.
std::optional<sys_seconds> readDateTime(std::string_view text, size_t& pos, std::string_view separators)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readDigits(text, pos, 4, y) || !readChar(text, pos, '-') || !readDigits(text, pos, 2, mo)
        || !readChar(text, pos, '-') || !readDigits(text, pos, 2, d))
        return std::nullopt;
    if (pos >= text.size() || separators.find(text[pos]) == std::string_view::npos)
        return std::nullopt;
    ++pos;
    if (!readDigits(text, pos, 2, h) || !readChar(text, pos, ':') || !readDigits(text, pos, 2, mi)
        || !readChar(text, pos, ':') || !readDigits(text, pos, 2, s))
        return std::nullopt;
    const year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
    // ok() rejects dates such as 2023-02-29 or month 13. A seconds value of 60 allows a leap
    // second, which rolls into the next minute: 23:59:60 on one day becomes 00:00:00 of the next.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    return sys_days{ymd} + hours{h} + minutes{mi} + seconds{s};
}

} // namespace

std::optional<TimePoint> parseDatabaseDateTime(std::string_view text)
{
    size_t pos = 0;
    auto base = readDateTime(text, pos, " T");
    if (!base)
        return std::nullopt;
    milliseconds fraction{0};
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int digits = 0, value = 0;
        // At most three digits are taken. A fourth stays in place and fails the end check below,
        // so ".1234" gives nullopt.
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && digits < 3) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        // Pads the fraction to milliseconds: ".5" becomes 500 and ".05" becomes 50.
        for (int i = digits; i < 3; ++i)
            value *= 10;
        fraction = milliseconds{value};
    }
    if (pos != text.size())
        return std::nullopt;
    return toTimePoint(*base + fraction);
}

std::optional<TimePoint> parseISO8601(std::string_view text)
{
    size_t pos = 0;
    auto base = readDateTime(text, pos, "T");
    if (!base)
        return std::nullopt;
    // Only a 'Z' in the last position counts. "…Zx" fails this test and the sign test after it,
    // and so gives nullopt.
    if (pos == text.size() - 1 && text[pos] == 'Z')
        return toTimePoint(*base);
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '+' ? 1 : -1;
        ++pos;
        int oh = 0, om = 0;
        if (!readDigits(text, pos, 2, oh) || !readChar(text, pos, ':') || !readDigits(text, pos, 2, om)
            || pos != text.size() || oh > 23 || om > 59)
            return std::nullopt;
        // The offset is subtracted to reach UTC: 10:00:00+02:00 becomes 08:00:00Z, and
        // 10:00:00-02:00 becomes 12:00:00Z.
        return toTimePoint(*base - sign * (hours{oh} + minutes{om}));
    }
    return std::nullopt;
}

TimePoint makeUTC(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms)
{
    return sys_days{year_month_day{year{y}, month{mo}, day{d}}} + hours{h} + minutes{mi} + seconds{s}
        + milliseconds{ms};
}

std::int64_t unixSeconds(TimePoint time)
{
    // duration_cast truncates toward zero, so 1.5 s before 1970 gives −1, not −2.
    return duration_cast<seconds>(time.time_since_epoch()).count();
}

} // namespace ostrel
