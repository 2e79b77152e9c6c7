#include "OstrelKit/base/Version.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

namespace {

std::int64_t componentValue(std::string_view part)
{
    std::string_view digits = part;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    // Parse with the sign attached so that INT64_MIN stays in range.
    std::string text = negative ? "-" : "";
    text.append(digits);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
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
