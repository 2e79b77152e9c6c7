#pragma once

#include "OstrelKit/base/DateTime.h"

#include <nlohmann/json.hpp>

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

// A feed page holding `entries` (a list), as the service sends it: its JSON is made from XML, so a
// page of one review carries that entry as a lone object rather than a list of one.
inline std::string feedDocument(const nlohmann::json& entries)
{
    const nlohmann::json entry = entries.size() == 1 ? entries.front() : entries;
    return nlohmann::json{{"feed", {{"entry", entry}}}}.dump();
}

} // namespace ostrel::test
