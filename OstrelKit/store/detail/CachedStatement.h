#pragma once

#include <string>
#include <vector>

struct sqlite3_stmt;

namespace ostrel::detail {

// A compiled statement and what the authorizer learnt while compiling it. Owned by the
// connection's cache, or by its Statement handle when compiled privately.
struct CachedStatement {
    CachedStatement() = default;
    ~CachedStatement(); // finalises the statement
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;

    sqlite3_stmt* statement = nullptr;
    std::string sql;
    std::vector<std::string> readTables; // lower-case names of the tables the statement reads
    bool mayWrite = false; // changes the database (pragmas, which change settings only, do not count)
    bool inUse = false;
    bool cached = true;
};

} // namespace ostrel::detail
