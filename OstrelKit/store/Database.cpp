#include "OstrelKit/store/Database.h"

#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/detail/CachedStatement.h"
#include "OstrelKit/store/detail/Checkpointer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace ostrel {

namespace {

constexpr int kBusyTimeoutMilliseconds = 5000;

// Reads of a file go through a memory map of up to this many bytes: pages come straight from the
// system's file cache, with no read call and no copy, and take no private memory (a bigger page
// cache would, once per page). The analysis reads revisit tens of megabytes of index pages per
// call, far more than SQLite's default 2 MiB cache holds. Files beyond the size read the rest as
// before. The cost: an I/O error while reading a mapped page stops the process instead of failing
// the statement, and nothing may truncate the file under the map (this app never vacuums).
constexpr std::int64_t kMemoryMapBytes = std::int64_t{1} << 30;

// SQLite folds identifiers in ASCII only; the process locale must not change the result.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string asciiLowercased(const char* text)
{
    std::string result(text);
    for (char& c : result)
        c = asciiLower(c);
    return result;
}

bool isPragma(std::string_view sql)
{
    std::size_t start = 0;
    while (start < sql.size() && (sql[start] == ' ' || (sql[start] >= '\t' && sql[start] <= '\r')))
        ++start;
    const std::string_view keyword = "pragma";
    if (sql.size() - start < keyword.size())
        return false;
    for (std::size_t i = 0; i < keyword.size(); ++i)
        if (asciiLower(sql[start + i]) != keyword[i])
            return false;
    return true;
}

bool isInternalTable(const char* name)
{
    return std::strncmp(name, "sqlite_", 7) == 0;
}

struct ConnectionCloser {
    void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};

} // namespace

detail::CachedStatement::~CachedStatement()
{
    sqlite3_finalize(statement);
}

// SQLite's callbacks, with access to the connection's bookkeeping.
struct Database::Hooks {
    // Runs while a statement compiles: notes the tables it reads, and turns off the truncate
    // optimisation of DELETE without WHERE (answering IGNORE does exactly that), which would
    // otherwise empty a table without telling the update hook.
    static int authorize(void* context, int action, const char* first, const char*, const char*, const char*)
    {
        auto* database = static_cast<Database*>(context);
        const int previous = std::exchange(database->m_lastAuthorizerAction, action);
        if (action == SQLITE_READ && first && database->m_compiling) {
            std::string table = asciiLowercased(first);
            auto& tables = database->m_compiling->readTables;
            if (std::find(tables.begin(), tables.end(), table) == tables.end())
                tables.push_back(std::move(table));
        } else if (action == SQLITE_DELETE && first && !isInternalTable(first)) {
            // DROP TABLE and DROP VIEW ask for DELETE right after their own action, and would give
            // up without an error on IGNORE.
            const bool dropsTable = previous == SQLITE_DROP_TABLE || previous == SQLITE_DROP_TEMP_TABLE
                || previous == SQLITE_DROP_VIEW || previous == SQLITE_DROP_TEMP_VIEW || previous == SQLITE_DROP_VTABLE;
            if (!dropsTable)
                return SQLITE_IGNORE;
        }
        return SQLITE_OK;
    }

    // Every changed row, cascades and trigger actions included.
    static void update(void* context, int, const char*, const char* table, sqlite3_int64)
    {
        auto* database = static_cast<Database*>(context);
        if (database->m_lastChangedTable == table)
            return;
        database->m_lastChangedTable = table;
        database->m_transactionChanges.insert(asciiLowercased(table));
    }

    static int commit(void* context)
    {
        auto* database = static_cast<Database*>(context);
        database->m_committedChanges.merge(database->m_transactionChanges);
        database->m_transactionChanges.clear();
        database->m_lastChangedTable.clear();
        return 0;
    }

    static void rollback(void* context)
    {
        auto* database = static_cast<Database*>(context);
        database->m_transactionChanges.clear();
        database->m_lastChangedTable.clear();
    }

    // After each commit to a file: the log now holds `frames` pages.
    static int wal(void* context, sqlite3* connection, const char*, int frames)
    {
        auto* database = static_cast<Database*>(context);
        if (database->m_checkpointer)
            database->m_checkpointer->committed(connection, frames);
        return SQLITE_OK;
    }
};

Database::Database(sqlite3* connection) : m_connection(connection)
{
    sqlite3_set_authorizer(m_connection, &Hooks::authorize, this);
    sqlite3_update_hook(m_connection, &Hooks::update, this);
    sqlite3_commit_hook(m_connection, &Hooks::commit, this);
    sqlite3_rollback_hook(m_connection, &Hooks::rollback, this);
}

Database::~Database()
{
    m_cache.clear();
    sqlite3_close_v2(m_connection);
}

std::unique_ptr<Database> Database::open(const std::string& path, bool inMemory)
{
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(inMemory ? ":memory:" : path.c_str(), &raw, flags, nullptr);
    std::unique_ptr<sqlite3, ConnectionCloser> owner(raw);
    if (rc != SQLITE_OK) {
        const std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw DatabaseError(rc, message);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMilliseconds);

    std::unique_ptr<Database> database(new Database(owner.release()));
    database->executeScript("PRAGMA foreign_keys = ON");
    if (!inMemory) {
        // Reading the journal mode also reads the file header: a file that is not a database fails
        // here, at open, instead of at the first query.
        database->fetchOne<std::string>("PRAGMA journal_mode = WAL");
        database->executeScript("PRAGMA synchronous = NORMAL");
        database->fetchOne<std::int64_t>("PRAGMA mmap_size = " + std::to_string(kMemoryMapBytes));
    }
    if (database->fetchOne<std::int64_t>("PRAGMA foreign_keys").value_or(0) != 1)
        throw DatabaseError(SQLITE_ERROR, "foreign keys cannot be enforced on this connection");
    return database;
}

void Database::leaveCheckpointsTo(detail::Checkpointer* checkpointer)
{
    m_checkpointer = checkpointer;
    // A WAL hook replaces SQLite's automatic checkpoint; without one there is none either.
    if (checkpointer)
        sqlite3_wal_hook(m_connection, &Hooks::wal, this);
    else
        sqlite3_wal_hook(m_connection, nullptr, nullptr);
}

DatabaseError Database::makeError(int resultCode, std::string_view sql) const
{
    int code = sqlite3_extended_errcode(m_connection);
    if ((code & 0xff) != (resultCode & 0xff))
        code = resultCode;
    return DatabaseError(code, sqlite3_errmsg(m_connection), std::string(sql));
}

void Database::throwError(int resultCode, std::string_view sql) const
{
    throw makeError(resultCode, sql);
}

std::unique_ptr<detail::CachedStatement> Database::compile(std::string_view sql, bool cached)
{
    auto entry = std::make_unique<detail::CachedStatement>();
    entry->sql = std::string(sql);
    entry->cached = cached;
    const char* tail = nullptr;
    m_compiling = entry.get();
    int rc = sqlite3_prepare_v3(m_connection, entry->sql.data(), static_cast<int>(entry->sql.size()),
                                cached ? SQLITE_PREPARE_PERSISTENT : 0, &entry->statement, &tail);
    m_compiling = nullptr;
    if (rc != SQLITE_OK)
        throwError(rc, sql);
    if (!entry->statement)
        throw std::invalid_argument("Database::prepare: the SQL text holds no statement");

    // Anything after the first statement other than blanks and comments would be silently dropped.
    const char* end = entry->sql.data() + entry->sql.size();
    if (tail && tail < end) {
        sqlite3_stmt* rest = nullptr;
        rc = sqlite3_prepare_v2(m_connection, tail, static_cast<int>(end - tail), &rest, nullptr);
        const bool hasMore = rc != SQLITE_OK || rest != nullptr;
        sqlite3_finalize(rest);
        if (hasMore)
            throw std::invalid_argument("Database::prepare takes one statement; use executeScript for several");
    }
    entry->mayWrite = !sqlite3_stmt_readonly(entry->statement) && !isPragma(entry->sql);
    entry->inUse = true;
    return entry;
}

Statement Database::prepare(std::string_view sql)
{
    detail::CachedStatement* entry = nullptr;
    auto found = m_cache.find(sql);
    if (found != m_cache.end() && !found->second->inUse) {
        entry = found->second.get();
        entry->inUse = true;
    } else if (found != m_cache.end()) {
        entry = compile(sql, false).release(); // owned by its Statement
    } else {
        auto compiled = compile(sql, true);
        entry = compiled.get();
        m_cache.emplace(std::string(compiled->sql), std::move(compiled));
    }
    if (m_observedRegion)
        m_observedRegion->insert(entry->readTables.begin(), entry->readTables.end());
    return Statement(*this, entry->statement, entry);
}

void Database::executeScript(std::string_view sql)
{
    const std::string text(sql);
    const char* next = text.c_str();
    const char* end = text.c_str() + text.size();
    while (next < end) {
        auto entry = std::make_unique<detail::CachedStatement>();
        entry->cached = false;
        const char* tail = nullptr;
        m_compiling = entry.get();
        const int rc = sqlite3_prepare_v2(m_connection, next, static_cast<int>(end - next), &entry->statement, &tail);
        m_compiling = nullptr;
        if (rc != SQLITE_OK)
            throwError(rc, std::string_view(next, static_cast<std::size_t>(end - next)));
        if (!entry->statement)
            break; // only blanks and comments left
        entry->sql.assign(next, tail);
        entry->mayWrite = !sqlite3_stmt_readonly(entry->statement) && !isPragma(entry->sql);
        next = tail;
        if (m_observedRegion)
            m_observedRegion->insert(entry->readTables.begin(), entry->readTables.end());
        entry->inUse = true;
        sqlite3_stmt* compiled = entry->statement;
        Statement statement(*this, compiled, entry.release());
        statement.execute();
    }
}

std::int64_t Database::changes() const
{
    return sqlite3_changes64(m_connection);
}

std::int64_t Database::lastInsertRowID() const
{
    return sqlite3_last_insert_rowid(m_connection);
}

bool Database::isInTransaction() const
{
    return sqlite3_get_autocommit(m_connection) == 0;
}

void Database::beginTransaction()
{
    prepare("BEGIN IMMEDIATE TRANSACTION").execute();
}

void Database::commit()
{
    prepare("COMMIT TRANSACTION").execute();
}

void Database::rollbackQuietly() noexcept
{
    if (sqlite3_get_autocommit(m_connection) == 0)
        sqlite3_exec(m_connection, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
    // A failed COMMIT may have run the commit hook before failing: nothing of it was committed. A
    // write starts with no committed changes pending (each access hands them on at its end).
    m_transactionChanges.clear();
    m_committedChanges.clear();
    m_lastChangedTable.clear();
}

std::set<std::string> Database::takeCommittedChanges()
{
    std::set<std::string> changes;
    changes.swap(m_committedChanges);
    return changes;
}

} // namespace ostrel
