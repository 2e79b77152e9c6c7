#pragma once

#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

// A query over the table of a record type, built from SQL fragments written in code; every value
// is a bound argument kept with its fragment. A Query is a plain value (build it anywhere, run it in
// a closure with the open database).
//
//   auto recent = Query<RankSnapshot>()
//                     .filter("keywordID = ? AND appID = ?", keywordID, appID)
//                     .filter("fetchedAt >= ?", since)
//                     .order("fetchedAt DESC, id DESC")
//                     .limit(30)
//                     .fetchAll(db);
//   Query<Keyword>().filter("appID = ?", appID).updateAll(db, "lastVerdict = ?", nullptr);
//
// Fragments must never be assembled from input: they are the SQL text. Several filters are joined
// with AND.
template<DatabaseRecord T>
class Query {
public:
    template<DatabaseValueConvertible... Args>
    Query filter(std::string_view condition, const Args&... args) const
    {
        Query copy = *this;
        if (!copy.m_where.empty())
            copy.m_where += " AND ";
        copy.m_where += "(";
        copy.m_where += condition;
        copy.m_where += ")";
        (copy.m_arguments.push_back(toDatabaseValue(args)), ...);
        return copy;
    }

    // Ordering terms, e.g. "fetchedAt DESC, id". Replaces an earlier order.
    Query order(std::string_view orderingTerms) const
    {
        Query copy = *this;
        copy.m_order = std::string(orderingTerms);
        return copy;
    }

    Query limit(std::int64_t count, std::int64_t offset = 0) const
    {
        Query copy = *this;
        copy.m_limit = std::make_pair(count, offset);
        return copy;
    }

    std::vector<T> fetchAll(Database& db) const
    {
        Statement statement = db.prepare(detail::selectAllSQL<T>() + tail(true));
        bindTail(statement, 1);
        return Database::fetchAll<T>(statement);
    }

    // The first matching row (applies LIMIT 1 unless a limit was set).
    std::optional<T> fetchOne(Database& db) const
    {
        const Query query = m_limit ? *this : limit(1);
        Statement statement = db.prepare(detail::selectAllSQL<T>() + query.tail(true));
        query.bindTail(statement, 1);
        return Database::fetchOne<T>(statement);
    }

    std::int64_t fetchCount(Database& db) const
    {
        std::string sql;
        if (m_limit)
            sql = "SELECT COUNT(*) FROM (SELECT 1 FROM " + table() + tail(true) + ")";
        else
            sql = "SELECT COUNT(*) FROM " + table() + tail(false);
        Statement statement = db.prepare(sql);
        bindTail(statement, 1);
        return Database::fetchOne<std::int64_t>(statement).value_or(0);
    }

    // Deletes the matching rows; returns how many went.
    std::int64_t deleteAll(Database& db) const
    {
        Statement statement = db.prepare("DELETE FROM " + table() + matchingRows());
        bindTail(statement, 1);
        statement.execute();
        return db.changes();
    }

    // Sets columns of the matching rows: `assignments` is a code fragment such as
    // "difficulty = ?, lastVerdict = NULL" with its arguments. Returns how many rows changed.
    template<DatabaseValueConvertible... Args>
    std::int64_t updateAll(Database& db, std::string_view assignments, const Args&... args) const
    {
        Statement statement = db.prepare("UPDATE " + table() + " SET " + std::string(assignments) + matchingRows());
        statement.bindAll(args...);
        bindTail(statement, static_cast<int>(sizeof...(Args)) + 1);
        statement.execute();
        return db.changes();
    }

private:
    static std::string table() { return detail::quotedIdentifier(RecordTraits<T>::table); }

    // WHERE, ORDER BY and LIMIT of a select.
    std::string tail(bool withOrderAndLimit) const
    {
        std::string sql;
        if (!m_where.empty())
            sql += " WHERE " + m_where;
        if (withOrderAndLimit && !m_order.empty())
            sql += " ORDER BY " + m_order;
        if (withOrderAndLimit && m_limit)
            sql += " LIMIT ? OFFSET ?";
        return sql;
    }

    // The WHERE of an UPDATE or DELETE; a limit goes through the rowids of a select.
    std::string matchingRows() const
    {
        if (m_limit)
            return " WHERE rowid IN (SELECT rowid FROM " + table() + tail(true) + ")";
        return tail(false);
    }

    void bindTail(Statement& statement, int firstIndex) const
    {
        statement.bindValues(m_arguments, firstIndex);
        if (m_limit) {
            const int index = firstIndex + static_cast<int>(m_arguments.size());
            statement.bind(index, m_limit->first);
            statement.bind(index + 1, m_limit->second);
        }
    }

    std::string m_where;
    std::vector<DatabaseValue> m_arguments;
    std::string m_order;
    std::optional<std::pair<std::int64_t, std::int64_t>> m_limit;
};

} // namespace ostrel
