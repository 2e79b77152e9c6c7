#pragma once

#include "OstrelKit/base/Decimal.h"
#include "OstrelKit/base/Json.h"
#include "OstrelKit/base/JsonDocument.h"

#include <string>
#include <string_view>

namespace ostrel {

// Lenient readers for the values the RevenueCat API sends sometimes as text and sometimes as a
// number. Both read a node of `document`'s tree in place (never a copy: number texts are looked up
// by address).

// An exact decimal: a JSON number gives its value as written in the reply, never through a double;
// a JSON string is read as a decimal with "." ("12.5", "-3"), and a string that is no number gives
// 0. Any other kind throws DecodingError.
struct JSONDecimal {
    Decimal decimal;

    static JSONDecimal read(const JsonDocument& document, const json::Json& value, std::string_view what);
    bool operator==(const JSONDecimal&) const = default;
};

// An id: a JSON string as it is, a JSON integer as its decimal text (42 gives "42"). Any other kind
// throws DecodingError ("expected string or int id").
struct JSONStringID {
    std::string string;

    static JSONStringID read(const json::Json& value);
    bool operator==(const JSONStringID&) const = default;
};

} // namespace ostrel
