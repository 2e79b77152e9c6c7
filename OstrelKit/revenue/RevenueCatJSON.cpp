/*
 * Turns JSON values into a Decimal or a text id, throwing DecodingError for any other kind.
 */
#include "OstrelKit/revenue/RevenueCatJSON.h"

#include <cstdint>

namespace ostrel {

JSONDecimal JSONDecimal::read(const JsonDocument& document, const json::Json& value, std::string_view what)
{
    // Text that does not parse as a decimal yields a default Decimal rather than an error.
    if (value.is_string())
        return {Decimal::parse(value.get_ref<const std::string&>()).value_or(Decimal())};
    if (value.is_number())
        return {document.asDecimal(value, what)};
    throw DecodingError("The reply could not be read: " + std::string(what) + " is not a number.");
}

JSONStringID JSONStringID::read(const json::Json& value)
{
    if (value.is_string())
        return {value.get<std::string>()};
    // Unsigned is tested first so ids above the int64 maximum keep their digits.
    if (value.is_number_unsigned())
        return {std::to_string(value.get<std::uint64_t>())};
    if (value.is_number_integer())
        return {std::to_string(value.get<std::int64_t>())};
    throw DecodingError("The reply could not be read: expected string or int id.");
}

} // namespace ostrel
