#pragma once

#include "OstrelKit/base/Error.h"

#include <string>

namespace ostrel {

// SQLite result codes the rest of the system tests for. The values are SQLite's own (checked
// against <sqlite3.h> where the layer is built); public headers do not include the C header.
namespace sqlite_code {
inline constexpr int error = 1;
inline constexpr int busy = 5;
inline constexpr int locked = 6;
inline constexpr int readOnly = 8;
inline constexpr int corrupt = 11;
inline constexpr int full = 13;
inline constexpr int cantOpen = 14;
inline constexpr int constraint = 19;
inline constexpr int misuse = 21;
inline constexpr int notADatabase = 26;
inline constexpr int constraintCheck = 275;
inline constexpr int constraintForeignKey = 787;
inline constexpr int constraintNotNull = 1299;
inline constexpr int constraintPrimaryKey = 1555;
inline constexpr int constraintUnique = 2067;
} // namespace sqlite_code

// A failure reported by SQLite. resultCode() is the primary code (the low byte), and
// extendedResultCode() the extended one (for example 2067 for a UNIQUE constraint). what() is a
// user-facing sentence built from SQLite's own message, which names tables and columns but never
// a bound value. sql() is the statement text written in code (no values); it is kept for
// diagnostics and never put into what().
class DatabaseError : public Error {
public:
    DatabaseError(int extendedResultCode, const std::string& sqliteMessage, std::string sql = {});

    int resultCode() const { return m_extendedResultCode & 0xff; }
    int extendedResultCode() const { return m_extendedResultCode; }
    const std::string& sqliteMessage() const { return m_sqliteMessage; }
    const std::string& sql() const { return m_sql; }

    bool isConstraintViolation() const { return resultCode() == sqlite_code::constraint; }
    // UNIQUE constraints and primary keys.
    bool isUniqueViolation() const
    {
        return m_extendedResultCode == sqlite_code::constraintUnique
            || m_extendedResultCode == sqlite_code::constraintPrimaryKey;
    }
    bool isForeignKeyViolation() const { return m_extendedResultCode == sqlite_code::constraintForeignKey; }
    bool isNotNullViolation() const { return m_extendedResultCode == sqlite_code::constraintNotNull; }
    bool isBusy() const { return resultCode() == sqlite_code::busy || resultCode() == sqlite_code::locked; }

private:
    static std::string describe(int extendedResultCode, const std::string& sqliteMessage);

    int m_extendedResultCode;
    std::string m_sqliteMessage;
    std::string m_sql;
};

} // namespace ostrel
