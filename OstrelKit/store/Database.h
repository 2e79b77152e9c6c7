#pragma once

#include "OstrelKit/store/RecordTraits.h"
#include "OstrelKit/store/Statement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace ostrel {

class DatabaseError;
class DatabaseQueue;
class Migrator;
namespace detail {
class Checkpointer;
} // namespace detail

// The open SQLite connection, handed to the closures that DatabaseQueue::read and ::write run.
// It is only valid inside such a closure, on the thread running it; keep no reference to it.
//
//   auto apps = db.fetchAll<TrackedApp>("SELECT * FROM trackedApp WHERE isMine = ?", true);
//   auto count = db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM keyword WHERE appID = ?", appID);
//   db.execute("UPDATE keyword SET difficulty = ? WHERE id = ?", difficulty, keywordID);
//
// Every value from outside goes in as a bound argument (`?` placeholders, bound in order); the SQL
// text is written in code. Rows decode as records (fields by column name, see RecordTraits), as
// std::tuple (columns by position) or as a single value (first column). Failures throw
// DatabaseError carrying SQLite's codes; inside a write, the whole transaction then rolls back.
class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one statement with its arguments.
    template<DatabaseValueConvertible... Args>
    void execute(std::string_view sql, const Args&... args)
    {
        prepare(sql).bindAll(args...).execute();
    }

    // Runs a script of statements without arguments (schema changes).
    void executeScript(std::string_view sql);

    // A compiled statement, taken from the connection's cache when possible. The text must hold one
    // statement.
    Statement prepare(std::string_view sql);

    template<class Row, DatabaseValueConvertible... Args>
    std::vector<Row> fetchAll(std::string_view sql, const Args&... args)
    {
        Statement statement = prepare(sql);
        statement.bindAll(args...);
        return fetchAll<Row>(statement);
    }

    // The first row, or nullopt when there is none.
    template<class Row, DatabaseValueConvertible... Args>
    std::optional<Row> fetchOne(std::string_view sql, const Args&... args)
    {
        Statement statement = prepare(sql);
        statement.bindAll(args...);
        return fetchOne<Row>(statement);
    }

    // The first column of every row.
    template<class T, DatabaseValueConvertible... Args>
    std::vector<T> fetchColumn(std::string_view sql, const Args&... args)
    {
        static_assert(!detail::isBorrowedText<T>, "a fetched value outlives its row: read std::string");
        Statement statement = prepare(sql);
        statement.bindAll(args...);
        std::vector<T> values;
        while (statement.step())
            values.push_back(statement.column<T>(0));
        return values;
    }

    // Decodes the remaining rows of a prepared and bound statement.
    template<class Row>
    static std::vector<Row> fetchAll(Statement& statement)
    {
        std::vector<Row> rows;
        if (!statement.step())
            return rows;
        const detail::RowDecoder<Row> decoder(statement);
        do
            rows.push_back(decoder.decode(statement));
        while (statement.step());
        return rows;
    }

    template<class Row>
    static std::optional<Row> fetchOne(Statement& statement)
    {
        if (!statement.step())
            return std::nullopt;
        const detail::RowDecoder<Row> decoder(statement);
        return decoder.decode(statement);
    }

    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    // The row id of the last successful INSERT on this connection.
    std::int64_t lastInsertRowID() const;
    bool isInTransaction() const;

private:
    friend class DatabaseQueue;
    friend class Migrator;
    friend class Statement;
    struct Hooks;

    explicit Database(sqlite3* connection);
    static std::unique_ptr<Database> open(const std::string& path, bool inMemory);

    DatabaseError makeError(int resultCode, std::string_view sql) const;
    [[noreturn]] void throwError(int resultCode, std::string_view sql = {}) const;
    std::unique_ptr<detail::CachedStatement> compile(std::string_view sql, bool cached);

    // Files only: the log's checkpoints are left to `checkpointer` instead of SQLite's automatic one;
    // nullptr turns both off (before the connection's last close, which checkpoints by itself).
    void leaveCheckpointsTo(detail::Checkpointer* checkpointer);

    // Transactions of DatabaseQueue::write and of the migrator.
    void beginTransaction();
    void commit();
    void rollbackQuietly() noexcept;
    std::set<std::string> takeCommittedChanges();

    sqlite3* m_connection;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::unique_ptr<detail::CachedStatement>, TextHash, std::equal_to<>> m_cache;
    detail::CachedStatement* m_compiling = nullptr;   // statement being compiled (authorizer)
    std::set<std::string>* m_observedRegion = nullptr; // tables read, during an observed read
    bool m_readOnly = false;                          // inside a read closure
    int m_lastAuthorizerAction = 0;
    std::set<std::string> m_transactionChanges;       // tables changed in the open transaction
    std::set<std::string> m_committedChanges;         // tables changed by committed transactions
    std::string m_lastChangedTable;                   // speeds up repeated changes of one table
    detail::Checkpointer* m_checkpointer = nullptr;   // files: copies the log back (WAL hook)
};

} // namespace ostrel
