#pragma once

#include "OstrelKit/base/Error.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Strict typed readers over nlohmann::json: a value of the wrong JSON kind is an error, a missing
// or null optional member is absent, members nobody reads are ignored.
namespace ostrel::json {

using Json = nlohmann::json;

// The deepest nesting of arrays and objects any JSON reader of the system accepts. Real replies
// nest a handful of levels; the bound stops a reply of endless "[" after a few hundred bytes
// instead of building a tree of millions of levels first.
inline constexpr std::size_t kMaxDepth = 256;

// Parses bytes as JSON; throws DecodingError (whose text never quotes the input), also for input
// nested deeper than kMaxDepth.
Json parse(std::string_view bytes);

// Parses like parse(), except for the list reached from the top-level object through the member
// names of `listPath` ({"data"}, {"feed", "entry"}): each of its entries goes to `entry` as soon as
// it is read and is dropped afterwards, and the tree holds an empty list in its place. A reply that
// is mostly one wide list then costs one entry at a time instead of a tree many times its size.
// When the path leads to something other than a list, nothing is handed over and the tree holds it
// as parse() would. A member of the path that comes again after the list makes the reply
// unreadable. An exception of `entry` ends the parse and passes through.
Json parseStreamingList(std::string_view bytes, std::initializer_list<std::string_view> listPath,
                        const std::function<void(const Json& entry)>& entry);

// The value must be a JSON object; `what` names it in the error.
const Json& object(const Json& value, std::string_view what);
const Json& array(const Json& value, std::string_view what);

// Kind checks for one value.
std::string asString(const Json& value, std::string_view what);
std::int64_t asInt64(const Json& value, std::string_view what); // integers only, no fractions
double asDouble(const Json& value, std::string_view what);      // any JSON number
bool asBool(const Json& value, std::string_view what);
std::vector<std::string> asStringArray(const Json& value, std::string_view what);

// A member that must be present and not null.
const Json& member(const Json& object, const char* key);
// A member that may be missing or null (nullptr then).
const Json* optionalMember(const Json& object, const char* key);

std::string requiredString(const Json& object, const char* key);
std::int64_t requiredInt64(const Json& object, const char* key);
std::optional<std::string> optionalString(const Json& object, const char* key);
std::optional<std::int64_t> optionalInt64(const Json& object, const char* key);
std::optional<double> optionalDouble(const Json& object, const char* key);
std::optional<bool> optionalBool(const Json& object, const char* key);
std::optional<std::vector<std::string>> optionalStringArray(const Json& object, const char* key);

} // namespace ostrel::json
