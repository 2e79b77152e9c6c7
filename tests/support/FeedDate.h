#pragma once

#include "OstrelKit/base/DateTime.h"

#include <string>

namespace ostrel::test {

// `time` as the customer-review feed writes a review's date: RFC 3339 in UTC, to the second
// ("2024-05-01T10:00:00Z").
inline std::string feedDate(TimePoint time)
{
    std::string text = formatDatabaseDateTime(time).substr(0, 19);
    text[10] = 'T';
    return text + "Z";
}

} // namespace ostrel::test
