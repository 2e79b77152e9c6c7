#pragma once

#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Generic operations on records (types with a RecordTraits specialisation). The SQL they run names
// only the table and columns of the traits; every field value is a bound argument. Each takes the
// open database first:
//
//   TrackedApp app{.appStoreID = 123, .name = "Notes", .isMine = true};
//   insert(db, app);                              // app.id is now set
//   app.name = "Notes Pro";
//   update(db, app);                              // every column, matched by primary key
//   auto again = fetchOne<TrackedApp>(db, *app.id);
//   upsert(db, row, {"orgID", "appID", "day"});   // INSERT … ON CONFLICT(…) DO UPDATE … RETURNING id
//   deleteRecord<TrackedApp>(db, *app.id);
//
// The primary key is "id" unless the traits name another (RecordTraits<T>::primaryKey). A record
// whose `id` is std::optional<std::int64_t> gets it set after insert and upsert; an absent id on
// insert lets SQLite assign it (AUTOINCREMENT: never a reused one).

namespace ostrel {

// The conflict clause of an insert. abort is SQLite's default (no clause): a statement breaking a
// unique or foreign key fails and throws. ignore makes it INSERT OR IGNORE: a row that would break a
// unique key is skipped. There is deliberately no REPLACE (it deletes rows behind the caller's
// back); use upsert().
enum class ConflictResolution { abort, ignore };

namespace detail {

std::string quotedIdentifier(std::string_view identifier);

template<DatabaseRecord T>
std::string selectAllSQL()
{
    std::string sql = "SELECT ";
    bool first = true;
    for (std::string_view name : columnNames<T>()) {
        if (!first)
            sql += ", ";
        first = false;
        sql += quotedIdentifier(name);
    }
    sql += " FROM ";
    sql += quotedIdentifier(RecordTraits<T>::table);
    return sql;
}

template<DatabaseRecord T>
std::string primaryKeyCondition()
{
    std::string sql;
    for (std::string_view key : primaryKeyColumns<T>()) {
        if (!sql.empty())
            sql += " AND ";
        sql += quotedIdentifier(key) + " = ?";
    }
    return sql;
}

template<DatabaseRecord T>
std::string insertSQL(ConflictResolution conflict)
{
    std::string columns, values;
    for (std::string_view name : columnNames<T>()) {
        if (!columns.empty()) {
            columns += ", ";
            values += ", ";
        }
        columns += quotedIdentifier(name);
        values += "?";
    }
    return std::string(conflict == ConflictResolution::ignore ? "INSERT OR IGNORE INTO " : "INSERT INTO ")
        + quotedIdentifier(RecordTraits<T>::table) + " (" + columns + ") VALUES (" + values + ")";
}

template<DatabaseRecord T>
void bindAllColumns(Statement& statement, const T& record)
{
    int index = 1;
    forEachColumn(RecordTraits<T>::columns, [&](const auto& column) { statement.bind(index++, record.*(column.member)); });
}

// Binds the primary-key fields from `index` on, in the order of the key.
template<DatabaseRecord T>
void bindPrimaryKey(Statement& statement, const T& record, int index)
{
    for (std::string_view key : primaryKeyColumns<T>())
        forEachColumn(RecordTraits<T>::columns, [&](const auto& column) {
            if (column.name == key)
                statement.bind(index++, record.*(column.member));
        });
}

template<DatabaseRecord T>
void requireStoredID(const T& record)
{
    if constexpr (HasAutoIncrementedID<T>) {
        if (!record.id)
            throw std::invalid_argument(std::string("A ") + std::string(RecordTraits<T>::table)
                                        + " record without id cannot be updated");
    }
}

template<DatabaseRecord T>
bool isColumn(std::string_view name)
{
    for (std::string_view column : columnNames<T>())
        if (column == name)
            return true;
    return false;
}

} // namespace detail

// Inserts the record. Returns false only when ConflictResolution::ignore skipped it. Sets an
// auto-incremented id on success; on failure (DatabaseError) the record is left as it was.
template<DatabaseRecord T>
bool insert(Database& db, T& record, ConflictResolution conflict = ConflictResolution::abort)
{
    static const std::string abortSQL = detail::insertSQL<T>(ConflictResolution::abort);
    static const std::string ignoreSQL = detail::insertSQL<T>(ConflictResolution::ignore);
    Statement statement = db.prepare(conflict == ConflictResolution::ignore ? ignoreSQL : abortSQL);
    detail::bindAllColumns(statement, record);
    statement.execute();
    if (db.changes() == 0)
        return false;
    if constexpr (detail::HasAutoIncrementedID<T>)
        record.id = db.lastInsertRowID();
    return true;
}

// Writes every column of the record to the row with its primary key. Returns false when no such row
// exists. A record with an absent id throws std::invalid_argument.
template<DatabaseRecord T>
bool update(Database& db, const T& record)
{
    static const std::string sql = [] {
        std::string assignments;
        for (std::string_view name : detail::columnNames<T>()) {
            if (detail::isPrimaryKeyColumn<T>(name))
                continue;
            if (!assignments.empty())
                assignments += ", ";
            assignments += detail::quotedIdentifier(name) + " = ?";
        }
        return "UPDATE " + detail::quotedIdentifier(RecordTraits<T>::table) + " SET " + assignments + " WHERE "
            + detail::primaryKeyCondition<T>();
    }();
    detail::requireStoredID(record);
    Statement statement = db.prepare(sql);
    int index = 1;
    detail::forEachColumn(RecordTraits<T>::columns, [&](const auto& column) {
        if (!detail::isPrimaryKeyColumn<T>(column.name))
            statement.bind(index++, record.*(column.member));
    });
    detail::bindPrimaryKey(statement, record, index);
    statement.execute();
    return db.changes() > 0;
}

// Inserts the record, or, when it collides with an existing row on `conflictColumns` (a unique key
// of the table), updates that row with every other column of the record; the row keeps its id,
// which is set on the record. conflictColumns are code constants and must be columns of the record
// (std::invalid_argument otherwise).
template<DatabaseRecord T>
void upsert(Database& db, T& record, std::initializer_list<std::string_view> conflictColumns)
{
    if (conflictColumns.size() == 0)
        throw std::invalid_argument("upsert() needs the columns of a unique key");
    std::string target;
    for (std::string_view name : conflictColumns) {
        if (!detail::isColumn<T>(name))
            throw std::invalid_argument("upsert(): \"" + std::string(name) + "\" is not a column of "
                                        + std::string(RecordTraits<T>::table));
        if (!target.empty())
            target += ", ";
        target += detail::quotedIdentifier(name);
    }
    std::string assignments;
    for (std::string_view name : detail::columnNames<T>()) {
        bool inTarget = false;
        for (std::string_view conflict : conflictColumns)
            inTarget = inTarget || conflict == name;
        if (inTarget || detail::isPrimaryKeyColumn<T>(name))
            continue;
        if (!assignments.empty())
            assignments += ", ";
        assignments += detail::quotedIdentifier(name) + " = excluded." + detail::quotedIdentifier(name);
    }
    if (assignments.empty()) {
        // Nothing else to write; a no-op assignment keeps RETURNING the existing row.
        const std::string first = detail::quotedIdentifier(*conflictColumns.begin());
        assignments = first + " = excluded." + first;
    }
    std::string sql = detail::insertSQL<T>(ConflictResolution::abort) + " ON CONFLICT (" + target + ") DO UPDATE SET "
        + assignments;
    if constexpr (detail::HasAutoIncrementedID<T>)
        sql += " RETURNING \"id\"";
    Statement statement = db.prepare(sql);
    detail::bindAllColumns(statement, record);
    if constexpr (detail::HasAutoIncrementedID<T>) {
        if (!statement.step())
            throw std::logic_error("upsert(): RETURNING gave no row");
        const auto id = statement.column<std::int64_t>(0);
        statement.execute();
        record.id = id;
    } else {
        statement.execute();
    }
}

// Deletes the row with this primary key (one value per key column). Returns whether a row went.
template<DatabaseRecord T, DatabaseValueConvertible... Key>
bool deleteRecord(Database& db, const Key&... key)
{
    static_assert(sizeof...(Key) == detail::primaryKeyColumns<T>().size(), "give one value per primary-key column");
    static const std::string sql =
        "DELETE FROM " + detail::quotedIdentifier(RecordTraits<T>::table) + " WHERE " + detail::primaryKeyCondition<T>();
    db.prepare(sql).bindAll(key...).execute();
    return db.changes() > 0;
}

// Every row of the table, in row order.
template<DatabaseRecord T>
std::vector<T> fetchAll(Database& db)
{
    static const std::string sql = detail::selectAllSQL<T>();
    Statement statement = db.prepare(sql);
    return Database::fetchAll<T>(statement);
}

// The row with this primary key, or nullopt.
template<DatabaseRecord T, DatabaseValueConvertible... Key>
std::optional<T> fetchOne(Database& db, const Key&... key)
{
    static_assert(sizeof...(Key) == detail::primaryKeyColumns<T>().size(), "give one value per primary-key column");
    static const std::string sql = detail::selectAllSQL<T>() + " WHERE " + detail::primaryKeyCondition<T>();
    Statement statement = db.prepare(sql);
    statement.bindAll(key...);
    return Database::fetchOne<T>(statement);
}

template<DatabaseRecord T>
std::int64_t fetchCount(Database& db)
{
    static const std::string sql = "SELECT COUNT(*) FROM " + detail::quotedIdentifier(RecordTraits<T>::table);
    return db.fetchOne<std::int64_t>(sql).value_or(0);
}

} // namespace ostrel
