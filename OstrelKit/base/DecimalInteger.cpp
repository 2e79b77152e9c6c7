#include "OstrelKit/base/DecimalInteger.h"

#include <algorithm>
#include <charconv>

namespace ostrel {

std::optional<std::int64_t> parseDecimalInt64(std::string_view text)
{
    // from_chars takes a minus sign itself but not a plus, so the plus goes first; what follows
    // the sign must be digits only, or "+-5" would read as -5.
    const bool plus = text.starts_with('+');
    const std::string_view number = plus ? text.substr(1) : text;
    const std::string_view digits = number.starts_with('-') && !plus ? number.substr(1) : number;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

} // namespace ostrel
