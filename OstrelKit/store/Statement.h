#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/DatabaseValue.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct sqlite3_stmt;
struct sqlite3_value;

namespace ostrel {

class Database;

namespace detail {
struct CachedStatement;

// A text view read from a row, valid only while the row is (see Statement::column).
template<class T>
inline constexpr bool isBorrowedText = std::is_same_v<std::remove_cvref_t<T>, std::string_view>
    || std::is_same_v<std::remove_cvref_t<T>, std::optional<std::string_view>>;
} // namespace detail

// A prepared statement of the connection, valid inside the closure that prepared it.
//
// Statements come from Database::prepare(sql), which keeps compiled statements in a cache keyed by
// their SQL text: a handle returned to the cache (destroyed) is reset and its bindings cleared. A
// statement already handed out and still alive is never handed out twice; a second prepare of the
// same text while the first is in use compiles a private copy.
//
// Parameters are bound by position, starting at 1. Every outside value must go through bind(); SQL
// text is written in code and never assembled from input.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binds a value: see DatabaseValueConvertible for the accepted types.
    template<DatabaseValueConvertible T>
    Statement& bind(int index, const T& value);

    // Binds the arguments to parameters 1, 2, … in order.
    template<DatabaseValueConvertible... Args>
    Statement& bindAll(const Args&... args)
    {
        int index = 1;
        (bind(index++, args), ...);
        return *this;
    }

    Statement& bindValues(const std::vector<DatabaseValue>& values, int firstIndex = 1);

    // Advances to the next row: true when a row is ready, false when the statement is done.
    // Throws DatabaseError on failure.
    bool step();
    // Runs the statement to its end, discarding any rows.
    void execute();
    // Makes the statement ready to run again; bindings stay.
    void reset();
    void clearBindings();

    int parameterCount() const;
    int columnCount() const;
    std::string_view columnName(int index) const;
    // The index of the first result column with this name (ASCII case-insensitive), or -1.
    int columnIndex(std::string_view name) const;
    bool isNull(int index) const;
    // The column's text when it holds one, read as column<std::string_view> reads it; nullopt for a
    // number, blob or NULL, which stay as they are (reading one as text would convert it).
    std::optional<std::string_view> columnIfText(int index) const;

    // Reads a column of the current row as one of the bindable types. A NULL read into a type that is
    // not std::optional, or a DATETIME text that does not parse, throws DecodingError.
    //
    // std::string_view reads a text without copying it: the view points into SQLite's own buffer and
    // is valid only until the next step(), reset() or end of the statement, so keep a copy of what
    // must outlive the row.
    template<class T>
    T column(int index) const;

    std::string_view sql() const;

private:
    friend class Database;
    Statement(Database& database, sqlite3_stmt* statement, detail::CachedStatement* cached);

    void bindNull(int index);
    void bindInt64(int index, std::int64_t value);
    void bindDouble(int index, double value);
    void bindText(int index, std::string_view value);
    void bindValue(int index, const DatabaseValue& value);

    // A column of the current row is read through its value: one call into SQLite per column,
    // then the cheap accessors of the value.
    sqlite3_value* columnValue(int index) const;
    static bool isNullValue(sqlite3_value* value);
    static std::int64_t readInt64(sqlite3_value* value);
    static double readDouble(sqlite3_value* value);
    static std::string_view readText(sqlite3_value* value);
    TimePoint readDateTime(sqlite3_value* value, int index) const;
    DatabaseValue readValue(int index) const;
    template<class U>
    U decode(sqlite3_value* value, int index) const;
    [[noreturn]] void throwNull(int index) const;
    [[noreturn]] void throwOutOfRange(int index) const;

    Database* m_database;
    sqlite3_stmt* m_statement;
    detail::CachedStatement* m_cached; // null for a private, uncached statement
};

template<DatabaseValueConvertible T>
Statement& Statement::bind(int index, const T& value)
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, DatabaseValue>)
        bindValue(index, value);
    else if constexpr (detail::isOptional<U>) {
        if (value)
            bind(index, *value);
        else
            bindNull(index);
    } else if constexpr (std::is_same_v<U, std::nullptr_t>)
        bindNull(index);
    else if constexpr (std::is_same_v<U, bool>)
        bindInt64(index, value ? 1 : 0);
    else if constexpr (std::is_integral_v<U>)
        bindInt64(index, static_cast<std::int64_t>(value));
    else if constexpr (std::is_floating_point_v<U>)
        bindDouble(index, static_cast<double>(value));
    else if constexpr (std::is_same_v<U, TimePoint>)
        bindText(index, formatDatabaseDateTime(value));
    else
        bindText(index, std::string_view(value));
    return *this;
}

template<class T>
T Statement::column(int index) const
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, DatabaseValue>) {
        return readValue(index);
    } else {
        sqlite3_value* value = columnValue(index);
        if constexpr (detail::isOptional<U>) {
            if (isNullValue(value))
                return std::nullopt;
            return decode<typename U::value_type>(value, index);
        } else {
            if (isNullValue(value))
                throwNull(index);
            return decode<U>(value, index);
        }
    }
}

// A value that is not NULL as U.
template<class U>
U Statement::decode(sqlite3_value* value, int index) const
{
    if constexpr (std::is_same_v<U, bool>) {
        return readInt64(value) != 0;
    } else if constexpr (std::is_integral_v<U>) {
        static_assert(DatabaseValueConvertible<U>, "not a readable integer type");
        const std::int64_t number = readInt64(value);
        if constexpr (sizeof(U) < 8 || std::is_unsigned_v<U>) {
            if (number < static_cast<std::int64_t>(std::numeric_limits<U>::min())
                || (number > 0 && static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(std::numeric_limits<U>::max())))
                throwOutOfRange(index);
        }
        return static_cast<U>(number);
    } else if constexpr (std::is_floating_point_v<U>) {
        return static_cast<U>(readDouble(value));
    } else if constexpr (std::is_same_v<U, std::string>) {
        return std::string(readText(value));
    } else if constexpr (std::is_same_v<U, std::string_view>) {
        return readText(value);
    } else if constexpr (std::is_same_v<U, TimePoint>) {
        return readDateTime(value, index);
    } else {
        static_assert(detail::dependentFalse<U>, "not a readable column type");
    }
}

} // namespace ostrel
