/*
 * Checks at compile time that the result codes written by hand in the header equal SQLite's own,
 * and turns each failure into a user-facing sentence chosen by its primary code.
 */
#include "OstrelKit/store/DatabaseError.h"

#include <sqlite3.h>

namespace ostrel {

static_assert(sqlite_code::error == SQLITE_ERROR);
static_assert(sqlite_code::busy == SQLITE_BUSY);
static_assert(sqlite_code::locked == SQLITE_LOCKED);
static_assert(sqlite_code::readOnly == SQLITE_READONLY);
static_assert(sqlite_code::corrupt == SQLITE_CORRUPT);
static_assert(sqlite_code::full == SQLITE_FULL);
static_assert(sqlite_code::cantOpen == SQLITE_CANTOPEN);
static_assert(sqlite_code::constraint == SQLITE_CONSTRAINT);
static_assert(sqlite_code::misuse == SQLITE_MISUSE);
static_assert(sqlite_code::notADatabase == SQLITE_NOTADB);
static_assert(sqlite_code::constraintCheck == SQLITE_CONSTRAINT_CHECK);
static_assert(sqlite_code::constraintForeignKey == SQLITE_CONSTRAINT_FOREIGNKEY);
static_assert(sqlite_code::constraintNotNull == SQLITE_CONSTRAINT_NOTNULL);
static_assert(sqlite_code::constraintPrimaryKey == SQLITE_CONSTRAINT_PRIMARYKEY);
static_assert(sqlite_code::constraintUnique == SQLITE_CONSTRAINT_UNIQUE);

// what() carries only the described sentence; SQLite's raw message and the statement text are
// stored apart.
DatabaseError::DatabaseError(int extendedResultCode, const std::string& sqliteMessage, std::string sql)
    : Error(describe(extendedResultCode, sqliteMessage))
    , m_extendedResultCode(extendedResultCode)
    , m_sqliteMessage(sqliteMessage)
    , m_sql(std::move(sql))
{
}

std::string DatabaseError::describe(int extendedResultCode, const std::string& sqliteMessage)
{
    // With no message from the connection, SQLite's generic text for the code is used instead.
    const std::string detail = sqliteMessage.empty() ? std::string(sqlite3_errstr(extendedResultCode)) : sqliteMessage;
    // Masking to the low byte sends extended codes to their primary case: 2067 & 0xff = 19, so a
    // UNIQUE failure lands in SQLITE_CONSTRAINT.
    switch (extendedResultCode & 0xff) {
    case SQLITE_CONSTRAINT:
        return "The database refused the change: " + detail + ".";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "The database is in use by another program: " + detail + ".";
    case SQLITE_FULL:
        return "The disk is full; the database could not save the change: " + detail + ".";
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return "The database file could not be opened: " + detail + ".";
    default:
        // Any other code, misuse and read-only included, gets the generic sentence.
        return "The database reported an error: " + detail + ".";
    }
}

} // namespace ostrel
