/*
 * Decodes two RevenueCat chart replies: the options reply (resolutions, and filters with their
 * named options) and the data reply of chart points. queryOptions picks, from decoded options, the
 * filter that selects an app and the resolution shown as "day", returning their ids. Data points
 * come either as lists of numbers or as objects with a value and a date or cohort instant. read
 * hands each point to a callback during parsing; decode collects them into a vector.
 */
#include "OstrelKit/revenue/RevenueCatCharts.h"

#include "OstrelKit/base/Json.h"
#include "OstrelKit/base/JsonDocument.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/revenue/RevenueCatJSON.h"
#include "OstrelKit/secrets/RevenueCatError.h"

#include <chrono>

namespace ostrel {

namespace {

using json::Json;

// Counts above this are milliseconds: 10^10 seconds is already in the year 2286.
constexpr std::int64_t kLargestCohortSeconds = 10'000'000'000;

// An absent key yields an empty list; each item needs an id, kept as the string JSONStringID
// reads, and may carry display_name.
std::vector<ChartNamedOption> namedOptions(const Json& object, const char* key)
{
    std::vector<ChartNamedOption> options;
    const Json* list = json::optionalMember(object, key);
    if (!list)
        return options;
    json::array(*list, key);
    for (const Json& item : *list) {
        json::object(item, key);
        options.push_back({JSONStringID::read(json::member(item, "id")).string,
                           json::optionalString(item, "display_name")});
    }
    return options;
}

std::optional<std::string> cohortDay(std::int64_t count)
{
    using namespace std::chrono;
    // Whole days since 1970, rounded down, so instants before 1970 fall on the right day.
    const std::int64_t unitsPerDay = count > kLargestCohortSeconds ? 86'400'000 : 86'400;
    // Example: 1'700'000'000 is at most 10^10, so seconds: 1'700'000'000 / 86'400 gives day 19675.
    // A count of -1 gives quotient 0 and remainder -1, so day -1, 1969-12-31.
    std::int64_t dayNumber = count / unitsPerDay;
    if (count % unitsPerDay < 0)
        --dayNumber;
    // Years 1 to 9999; beyond them a day string would not have its four-digit form.
    constexpr std::int64_t kFirst = -719'162; // 0001-01-01
    constexpr std::int64_t kLast = 2'932'896; // 9999-12-31
    if (dayNumber < kFirst || dayNumber > kLast)
        return std::nullopt;
    return dayString(sys_days{days{dayNumber}});
}

ChartPoint arrayPoint(const JsonDocument& document, const Json& element)
{
    std::vector<Decimal> numbers;
    // Numbers and strings are read as decimals; other items such as null are skipped, so [t, null,
    // 5] takes 5 as its value.
    for (const Json& item : element) {
        if (item.is_number() || item.is_string())
            numbers.push_back(JSONDecimal::read(document, item, "a chart value").decimal);
    }
    ChartPoint point;
    // Only the value is set here: an array point never carries a day or measure.
    if (numbers.size() >= 2)
        point.value = numbers[1];
    else if (numbers.size() == 1)
        point.value = numbers[0];
    return point;
}

ChartPoint objectPoint(const JsonDocument& document, const Json& element)
{
    ChartPoint point;
    point.measure = json::optionalInt64(element, "measure");
    point.value = JSONDecimal::read(document, json::member(element, "value"), "value").decimal;
    // Both are decoded, so a malformed one fails the reply even when the other is used.
    auto date = json::optionalString(element, "date");
    const auto cohort = json::optionalInt64(element, "cohort");
    // An empty date string falls back to the cohort; with neither, the day stays unset.
    if (date && !date->empty())
        point.day = std::move(date);
    else if (cohort)
        point.day = cohortDay(*cohort);
    return point;
}

} // namespace

// Both resolutions and filters may be absent; each filter needs an id and may carry display_name
// and options.
ChartOptionsEnvelope ChartOptionsEnvelope::decode(const Bytes& reply)
{
    const JsonDocument document = JsonDocument::parse(reply);
    const Json& root = json::object(document.root(), "the reply");
    ChartOptionsEnvelope envelope;
    envelope.resolutions = namedOptions(root, "resolutions");
    if (const Json* filters = json::optionalMember(root, "filters")) {
        json::array(*filters, "filters");
        for (const Json& item : *filters) {
            json::object(item, "filters");
            ChartFilterOption filter;
            filter.id = JSONStringID::read(json::member(item, "id")).string;
            filter.displayName = json::optionalString(item, "display_name");
            filter.options = namedOptions(item, "options");
            envelope.filters.push_back(std::move(filter));
        }
    }
    return envelope;
}

// Three searches in order of preference: a filter listing the app's ID among its options, then one
// whose id is app_id or app in any case, then one shown as "app". The first match ends the search,
// and the later loops stop at once through their leading break.
ChartQueryOptions ChartOptionsEnvelope::queryOptions(const std::string& appID) const
{
    const ChartFilterOption* appFilter = nullptr;
    for (const ChartFilterOption& filter : filters) {
        for (const ChartNamedOption& option : filter.options)
            if (option.id == appID)
                appFilter = &filter;
        if (appFilter)
            break;
    }
    for (const ChartFilterOption& filter : filters) {
        if (appFilter)
            break;
        const std::string id = lowercased(filter.id);
        if (id == "app_id" || id == "app")
            appFilter = &filter;
    }
    for (const ChartFilterOption& filter : filters) {
        if (appFilter)
            break;
        if (lowercased(filter.shownName()) == "app")
            appFilter = &filter;
    }

    const ChartNamedOption* day = nullptr;
    for (const ChartNamedOption& resolution : resolutions) {
        // Matching on the trimmed, lowercased shown name lets a label such as " Day " count.
        if (lowercased(trimWhitespaceAndNewlines(resolution.shownName())) == "day") {
            day = &resolution;
            break;
        }
    }
    if (!appFilter || !day)
        throw RevenueCatError::incompleteChartOptions();
    // The filter's own id is returned, not the id of the app option that matched it.
    return {appFilter->id, day->id};
}

void ChartDataEnvelope::read(const Bytes& reply, const std::function<void(ChartPoint&& point)>& point)
{
    // The root and values checks below run only after parseStreamingList returns, so the callback
    // may already have received points when a malformed reply throws.
    const JsonDocument document = JsonDocument::parseStreamingList(reply, {"values"}, [&](const JsonDocument& entry) {
        const Json& element = entry.root();
        if (element.is_array())
            point(arrayPoint(entry, element));
        else if (element.is_object())
            point(objectPoint(entry, element));
        else
            throw DecodingError("The reply could not be read: a chart point is neither a list nor an object.");
    });
    // The reply must be an object whose values member is a list; an element of any other kind
    // already failed in the callback.
    json::array(json::member(json::object(document.root(), "the reply"), "values"), "values");
}

ChartDataEnvelope ChartDataEnvelope::decode(const Bytes& reply)
{
    ChartDataEnvelope envelope;
    // Points are appended in the order the callback receives them.
    read(reply, [&](ChartPoint&& point) { envelope.values.push_back(std::move(point)); });
    return envelope;
}

} // namespace ostrel
