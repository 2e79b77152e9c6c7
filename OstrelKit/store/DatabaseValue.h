#pragma once

#include "OstrelKit/base/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace ostrel {

// One SQL value held by the program: NULL, a 64-bit integer, a double or UTF-8 text. The query
// builder keeps its arguments in this form until it binds them.
using DatabaseValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

namespace detail {

template<class T>
inline constexpr bool isOptional = false;
template<class T>
inline constexpr bool isOptional<std::optional<T>> = true;

template<class>
inline constexpr bool dependentFalse = false;

} // namespace detail

// The types a statement binds and reads: bool (stored as 1 and 0), integers up to 64 bits, double,
// text (std::string, std::string_view, string literals), TimePoint (the DATETIME text
// "yyyy-MM-dd HH:mm:ss.SSS" UTC), std::optional of any of these (NULL when empty), nullptr (NULL)
// and DatabaseValue.
namespace detail {

template<class U>
struct IsDatabaseValueConvertible
    : std::bool_constant<std::is_same_v<U, std::nullptr_t> || std::is_same_v<U, bool>
                         || (std::is_integral_v<U> && !std::is_same_v<U, char>
                             && !(std::is_unsigned_v<U> && sizeof(U) == 8))
                         || std::is_floating_point_v<U> || std::is_same_v<U, TimePoint>
                         || std::is_same_v<U, DatabaseValue> || std::is_convertible_v<const U&, std::string_view>> {
};
template<class U>
struct IsDatabaseValueConvertible<std::optional<U>> : IsDatabaseValueConvertible<U> {
};

} // namespace detail

template<class T>
concept DatabaseValueConvertible = detail::IsDatabaseValueConvertible<std::remove_cvref_t<T>>::value;

// The value a bound argument stands for; used where arguments are kept before binding.
template<DatabaseValueConvertible T>
DatabaseValue toDatabaseValue(const T& value)
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, DatabaseValue>)
        return value;
    else if constexpr (detail::isOptional<U>)
        return value ? toDatabaseValue(*value) : DatabaseValue{nullptr};
    else if constexpr (std::is_same_v<U, std::nullptr_t>)
        return DatabaseValue{nullptr};
    else if constexpr (std::is_same_v<U, bool>)
        return DatabaseValue{std::int64_t{value ? 1 : 0}};
    else if constexpr (std::is_integral_v<U>)
        return DatabaseValue{static_cast<std::int64_t>(value)};
    else if constexpr (std::is_floating_point_v<U>)
        return DatabaseValue{static_cast<double>(value)};
    else if constexpr (std::is_same_v<U, TimePoint>)
        return DatabaseValue{formatDatabaseDateTime(value)};
    else
        return DatabaseValue{std::string(std::string_view(value))};
}

} // namespace ostrel
