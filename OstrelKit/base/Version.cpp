/*
 * Compares dotted version strings number by number. components turns "1.10..2" into 1, 10 and 2,
 * skipping empty pieces, and isVersion walks both lists with the shorter one padded by zeros.
 */
#include "OstrelKit/base/Version.h"

#include "OstrelKit/base/DecimalInteger.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

namespace {

// A piece for which parseDecimalInt64 gives no value counts as 0.
std::int64_t componentValue(std::string_view part)
{
    return parseDecimalInt64(part).value_or(0);
}

std::vector<std::int64_t> components(std::string_view version)
{
    std::vector<std::int64_t> result;
    size_t start = 0;
    while (start <= version.size()) {
        const size_t dot = version.find('.', start);
        const size_t end = dot == std::string_view::npos ? version.size() : dot;
        if (end > start)
            result.push_back(componentValue(version.substr(start, end - start)));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return result;
}

} // namespace

// True only when strictly newer: "1.10" against "1.9" is true because 10 > 9, while "1.2" against
// "1.2.0" is false because the padding zero makes them equal.
bool isVersion(std::string_view version, std::string_view newerThan)
{
    const auto a = components(version);
    const auto b = components(newerThan);
    const size_t count = std::max(a.size(), b.size());
    for (size_t i = 0; i < count; ++i) {
        const std::int64_t x = i < a.size() ? a[i] : 0;
        const std::int64_t y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

} // namespace ostrel
