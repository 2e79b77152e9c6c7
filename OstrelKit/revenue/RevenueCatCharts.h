#pragma once

#include "OstrelKit/base/Decimal.h"
#include "OstrelKit/net/HttpClient.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// The choice made from a chart's options: which filter selects an app, which resolution gives one
// point per day.
struct ChartQueryOptions {
    std::string appFilterID;
    std::string dayResolutionID;

    bool operator==(const ChartQueryOptions&) const = default;
};

// A resolution, or one value of a filter. Ids arrive as text or as integers; both are kept as text.
struct ChartNamedOption {
    std::string id;
    std::optional<std::string> displayName{};

    const std::string& shownName() const { return displayName ? *displayName : id; }
};

struct ChartFilterOption {
    std::string id;
    std::optional<std::string> displayName{};
    std::vector<ChartNamedOption> options{};

    const std::string& shownName() const { return displayName ? *displayName : id; }
};

// GET /v2/projects/{id}/charts/{chart}/options.
struct ChartOptionsEnvelope {
    std::vector<ChartNamedOption> resolutions;
    std::vector<ChartFilterOption> filters;

    // Throws DecodingError for a reply of the wrong shape.
    static ChartOptionsEnvelope decode(const Bytes& reply);

    // The app filter is the first filter offering `appID` as an option, else the first whose id is
    // "app_id" or "app", else the first whose shown name is "app" (both in any letter case). The day
    // resolution is the first whose shown name, trimmed, is "day" in any letter case. Throws
    // RevenueCatError::incompleteChartOptions when either is missing.
    ChartQueryOptions queryOptions(const std::string& appID) const;
};

// One point of a chart.
struct ChartPoint {
    std::optional<std::int64_t> measure{}; // which series of the chart; absent or 0 is the main one
    Decimal value;
    std::optional<std::string> day{};      // UTC "yyyy-MM-dd"

    bool operator==(const ChartPoint&) const = default;
};

// GET /v2/projects/{id}/charts/{chart}. Points come in two shapes:
//  - an array such as [1714521600, 12.5]: numbers and number texts count (Booleans, nulls and
//    nested values are stepped over); the value is the second counted one, the only one when
//    there is one, 0 when there is none; no measure, no day;
//  - an object with "value" (text or number, required), optional "measure", and the day from a
//    non-empty "date" taken as it is, else from "cohort": seconds since 1970 up to 10^10, a larger
//    count milliseconds. A cohort outside the years 1 to 9999 gives no day.
struct ChartDataEnvelope {
    std::vector<ChartPoint> values;

    // Hands each point to `point` in reply order as soon as it is read, so a wide chart costs one
    // point at a time. Throws DecodingError when "values" is missing or anything has the wrong
    // kind (points before it have been handed over then).
    static void read(const Bytes& reply, const std::function<void(ChartPoint&& point)>& point);

    // Every point of the reply; errors as for read().
    static ChartDataEnvelope decode(const Bytes& reply);
};

} // namespace ostrel
