#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

using TimePoint = std::chrono::system_clock::time_point;

// The database's date-time text: "yyyy-MM-dd HH:mm:ss.SSS" in UTC, independent of locale and time
// zone, so that text order is time order.
std::string formatDatabaseDateTime(TimePoint time);

// Reads the database form back. Also accepts one to three fraction digits or none, and a "T" in
// place of the blank. Anything else gives nullopt.
std::optional<TimePoint> parseDatabaseDateTime(std::string_view text);

// RFC 3339 internet date-time without fractional seconds: "yyyy-MM-ddTHH:mm:ss" followed by "Z" or
// a "+HH:MM" / "-HH:MM" offset. Fractional seconds, bare dates and anything else give nullopt.
std::optional<TimePoint> parseISO8601(std::string_view text);

// Builds a UTC time point from calendar fields (tests and fixtures).
TimePoint makeUTC(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0,
                  int millisecond = 0);

// Whole seconds since 1970, fraction dropped toward zero.
std::int64_t unixSeconds(TimePoint time);

} // namespace ostrel
