/*
 * Wraps one prepared SQLite statement: binding parameters, stepping through rows and reading
 * column values for the row decoders. Each Statement carries a detail::CachedStatement that holds
 * its SQL and flags. When the Statement is destroyed, a cached statement is reset, unbound and
 * marked free for reuse, and an uncached one is deleted. Bind and step failures become
 * DatabaseError through the owning Database, and unreadable column contents become DecodingError
 * naming the column.
 */
#include "OstrelKit/store/Statement.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/detail/CachedStatement.h"

#include <sqlite3.h>

#include <stdexcept>

namespace ostrel {

namespace {

// Folds only A to Z to lower case, so other bytes must match exactly; for example, "AppID" equals
// "appid".
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

Statement::Statement(Database& database, sqlite3_stmt* statement, detail::CachedStatement* cached)
    : m_database(&database), m_statement(statement), m_cached(cached)
{
}

Statement::Statement(Statement&& other) noexcept
    : m_database(other.m_database), m_statement(other.m_statement), m_cached(other.m_cached)
{
    // With the moved-from pointers nulled, its destructor returns at once, so only the new owner
    // resets or deletes the statement.
    other.m_statement = nullptr;
    other.m_cached = nullptr;
}

Statement::~Statement()
{
    if (!m_cached)
        return;
    // Resetting and clearing bindings returns the cached statement with no row position and no old
    // values; clearing inUse then lets it be handed out again.
    if (m_cached->cached) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        m_cached->inUse = false;
    } else {
        delete m_cached; // finalises
    }
}

Statement& Statement::bindValues(const std::vector<DatabaseValue>& values, int firstIndex)
{
    int index = firstIndex;
    for (const DatabaseValue& value : values)
        bindValue(index++, value);
    return *this;
}

void Statement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(m_statement, index);
    if (rc != SQLITE_OK)
        m_database->throwError(rc, sql());
}

void Statement::bindInt64(int index, std::int64_t value)
{
    const int rc = sqlite3_bind_int64(m_statement, index, value);
    if (rc != SQLITE_OK)
        m_database->throwError(rc, sql());
}

void Statement::bindDouble(int index, double value)
{
    const int rc = sqlite3_bind_double(m_statement, index, value);
    if (rc != SQLITE_OK)
        m_database->throwError(rc, sql());
}

void Statement::bindText(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call; the
    // explicit 64-bit length keeps embedded NUL bytes.
    const int rc = sqlite3_bind_text64(m_statement, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        m_database->throwError(rc, sql());
}

void Statement::bindValue(int index, const DatabaseValue& value)
{
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::nullptr_t>)
                bindNull(index);
            else if constexpr (std::is_same_v<V, std::int64_t>)
                bindInt64(index, v);
            else if constexpr (std::is_same_v<V, double>)
                bindDouble(index, v);
            else
                bindText(index, v);
        },
        value);
}

bool Statement::step()
{
    // A statement flagged as possibly writing is refused on a read-only connection before it runs,
    // with logic_error and not DatabaseError.
    if (m_database->m_readOnly && m_cached->mayWrite)
        throw std::logic_error("A database read closure tried to change the database; use write()");
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error is built before the reset, so it describes this failure; the reset then leaves the
    // statement ready to run again.
    DatabaseError error = m_database->makeError(rc, sql());
    sqlite3_reset(m_statement);
    throw error;
}

void Statement::execute()
{
    // Steps until SQLITE_DONE and discards any rows, so a statement that returns rows still runs
    // to completion.
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
}

void Statement::clearBindings()
{
    sqlite3_clear_bindings(m_statement);
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_statement);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

std::string_view Statement::columnName(int index) const
{
    const char* name = sqlite3_column_name(m_statement, index);
    return name ? std::string_view(name) : std::string_view();
}

int Statement::columnIndex(std::string_view name) const
{
    // A linear, case-insensitive search that returns the first match or -1; for example, "APPID"
    // finds column "appID". RowDecoder treats -1 as a missing column.
    const int count = columnCount();
    for (int i = 0; i < count; ++i)
        if (equalsIgnoringASCIICase(columnName(i), name))
            return i;
    return -1;
}

bool Statement::isNull(int index) const
{
    return sqlite3_column_type(m_statement, index) == SQLITE_NULL;
}

std::optional<std::string_view> Statement::columnIfText(int index) const
{
    // Only a value stored as TEXT gives a view; integers, reals, blobs and NULL give nullopt, with
    // no conversion.
    sqlite3_value* value = columnValue(index);
    if (sqlite3_value_type(value) != SQLITE_TEXT)
        return std::nullopt;
    return readText(value);
}

std::string_view Statement::sql() const
{
    // A statement without a cache record has no SQL to report, so its errors carry empty SQL text.
    return m_cached ? std::string_view(m_cached->sql) : std::string_view();
}

sqlite3_value* Statement::columnValue(int index) const
{
    // The value is SQLite's "unprotected" kind: safe here, since only the thread holding the
    // connection's queue ever touches the statement.
    return sqlite3_column_value(m_statement, index);
}

bool Statement::isNullValue(sqlite3_value* value)
{
    return sqlite3_value_type(value) == SQLITE_NULL;
}

std::int64_t Statement::readInt64(sqlite3_value* value)
{
    return sqlite3_value_int64(value);
}

double Statement::readDouble(sqlite3_value* value)
{
    return sqlite3_value_double(value);
}

std::string_view Statement::readText(sqlite3_value* value)
{
    // The byte count is read after the text pointer because sqlite3_value_text may convert the
    // value and change its size; the view points into SQLite's memory and lasts only until the
    // next step or reset.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int size = sqlite3_value_bytes(value);
    return text ? std::string_view(text, static_cast<std::size_t>(size)) : std::string_view();
}

TimePoint Statement::readDateTime(sqlite3_value* value, int index) const
{
    // Any text that parseDatabaseDateTime rejects throws DecodingError naming the column.
    if (auto time = parseDatabaseDateTime(readText(value)))
        return *time;
    throw DecodingError("The database holds a date the app cannot read (column \u201c" + std::string(columnName(index))
                        + "\u201d).");
}

DatabaseValue Statement::readValue(int index) const
{
    sqlite3_value* value = columnValue(index);
    // Copies the value according to its stored type; a blob falls to the default and comes back as
    // text.
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return nullptr;
    case SQLITE_INTEGER:
        return readInt64(value);
    case SQLITE_FLOAT:
        return readDouble(value);
    default:
        return std::string(readText(value));
    }
}

void Statement::throwNull(int index) const
{
    throw DecodingError("The database holds an empty value where one is required (column \u201c"
                        + std::string(columnName(index)) + "\u201d).");
}

void Statement::throwOutOfRange(int index) const
{
    throw DecodingError("The database holds a number too large for its field (column \u201c"
                        + std::string(columnName(index)) + "\u201d).");
}

namespace detail {

// RowDecoder calls this when the result lacks the column of a required field.
void throwMissingColumn(std::string_view table, std::string_view column)
{
    throw DecodingError("The database row of \u201c" + std::string(table) + "\u201d has no column \u201c"
                        + std::string(column) + "\u201d.");
}

} // namespace detail

} // namespace ostrel
