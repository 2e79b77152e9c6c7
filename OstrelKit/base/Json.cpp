/*
 * Reads JSON text into a Json tree and checks the shape of its values, turning each mismatch into
 * a DecodingError whose sentence names the item and what it should have been. parse and
 * parseStreamingList both build the tree through detail::readTree. The as… accessors check a
 * value's type before reading it, and the key-based helpers combine member or optionalMember with
 * them, so a member set to null counts as absent.
 */
#include "OstrelKit/base/Json.h"

#include "OstrelKit/base/detail/JsonTreeReader.h"

#include <limits>

namespace ostrel::json {

namespace {

// With what = "price" and expected = "a number", the message reads "The reply could not be read:
// price is not a number."
[[noreturn]] void fail(std::string_view what, std::string_view expected)
{
    throw DecodingError("The reply could not be read: " + std::string(what) + " is not " + std::string(expected)
                        + ".");
}

} // namespace

Json parse(std::string_view bytes)
{
    Json value;
    detail::readTree(bytes, value, nullptr);
    return value;
}

Json parseStreamingList(std::string_view bytes, std::initializer_list<std::string_view> listPath,
                        const std::function<void(const Json& entry)>& entry)
{
    // The callback ignores its NumberTexts argument and hands each value to entry; it captures
    // entry by reference, which holds because list lives only for this call.
    const detail::StreamedList list{{listPath.begin(), listPath.end()},
                                    [&entry](const Json& value, detail::NumberTexts*) { entry(value); }};
    Json value;
    detail::readTree(bytes, value, nullptr, &list);
    return value;
}

const Json& object(const Json& value, std::string_view what)
{
    if (!value.is_object())
        fail(what, "an object");
    return value;
}

const Json& array(const Json& value, std::string_view what)
{
    if (!value.is_array())
        fail(what, "a list");
    return value;
}

std::string asString(const Json& value, std::string_view what)
{
    if (!value.is_string())
        fail(what, "text");
    return value.get<std::string>();
}

std::int64_t asInt64(const Json& value, std::string_view what)
{
    // Unsigned values are tested first so that one above the int64 maximum, such as 2^63, fails
    // with the 64-bit message instead of wrapping to a negative number.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(what, "a 64-bit integer");
        return static_cast<std::int64_t>(v);
    }
    if (!value.is_number_integer())
        fail(what, "an integer");
    return value.get<std::int64_t>();
}

double asDouble(const Json& value, std::string_view what)
{
    // Any number passes this test, so an integer value is returned converted to double.
    if (!value.is_number())
        fail(what, "a number");
    return value.get<double>();
}

bool asBool(const Json& value, std::string_view what)
{
    if (!value.is_boolean())
        fail(what, "true or false");
    return value.get<bool>();
}

std::vector<std::string> asStringArray(const Json& value, std::string_view what)
{
    // Called only for its throw on a non-array; each element that is not text is then reported
    // under the list's own name.
    array(value, what);
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto& element : value)
        out.push_back(asString(element, what));
    return out;
}

const Json& member(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    // An explicit null is treated like an absent key, so {"id": null} fails with the same "is
    // missing" sentence.
    if (it == obj.end() || it->is_null())
        throw DecodingError("The reply could not be read: \"" + std::string(key) + "\" is missing.");
    return *it;
}

const Json* optionalMember(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    // Null maps to nullptr too, which makes every optional… helper return nullopt for it instead
    // of failing on the type.
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::string requiredString(const Json& obj, const char* key)
{
    return asString(member(obj, key), key);
}

std::int64_t requiredInt64(const Json& obj, const char* key)
{
    return asInt64(member(obj, key), key);
}

std::optional<std::string> optionalString(const Json& obj, const char* key)
{
    const Json* v = optionalMember(obj, key);
    return v ? std::optional(asString(*v, key)) : std::nullopt;
}

std::optional<std::int64_t> optionalInt64(const Json& obj, const char* key)
{
    const Json* v = optionalMember(obj, key);
    return v ? std::optional(asInt64(*v, key)) : std::nullopt;
}

std::optional<double> optionalDouble(const Json& obj, const char* key)
{
    const Json* v = optionalMember(obj, key);
    return v ? std::optional(asDouble(*v, key)) : std::nullopt;
}

std::optional<bool> optionalBool(const Json& obj, const char* key)
{
    const Json* v = optionalMember(obj, key);
    return v ? std::optional(asBool(*v, key)) : std::nullopt;
}

std::optional<std::vector<std::string>> optionalStringArray(const Json& obj, const char* key)
{
    const Json* v = optionalMember(obj, key);
    return v ? std::optional(asStringArray(*v, key)) : std::nullopt;
}

} // namespace ostrel::json
