/*
 * Applies registered schema migrations in order and records each applied identifier in a
 * bookkeeping table. All three migrate overloads end in migrate(queue, count), which runs outside
 * the queue's transaction, skips recorded identifiers and, for each pending one, switches foreign
 * keys off, opens a transaction, runs the migration, checks references, records the identifier and
 * commits. readApplied only reads, so it also serves queries made inside a read.
 */
#include "OstrelKit/store/Migrator.h"

#include "OstrelKit/store/DatabaseError.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <unordered_set>

namespace ostrel {

namespace {

void createBookkeeping(Database& db)
{
    // IF NOT EXISTS lets every migrate call run this on a file that already has the table.
    db.executeScript("CREATE TABLE IF NOT EXISTS \"ostrelMigration\" (\"identifier\" TEXT NOT NULL PRIMARY KEY)");
}

std::vector<std::string> readApplied(Database& db)
{
    // Looks for the table first instead of creating it, because appliedIdentifiers runs inside a
    // read, where a change would throw; a never-migrated file yields an empty list.
    const auto exists = db.fetchOne<std::int64_t>(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'ostrelMigration'");
    if (exists.value_or(0) == 0)
        return {};
    // Rows are only ever inserted, so rowid order is the order the migrations were applied in.
    return db.fetchColumn<std::string>("SELECT identifier FROM ostrelMigration ORDER BY rowid");
}

// Restores foreign-key enforcement whatever happens to the migration.
class ForeignKeysOff {
public:
    explicit ForeignKeysOff(Database& db) : m_db(db) { m_db.executeScript("PRAGMA foreign_keys = OFF"); }
    ~ForeignKeysOff()
    {
        // Errors are swallowed because this runs during unwinding when a migration throws.
        try {
            m_db.executeScript("PRAGMA foreign_keys = ON");
        } catch (...) {
        }
    }
    ForeignKeysOff(const ForeignKeysOff&) = delete;
    ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

private:
    Database& m_db;
};

void checkForeignKeys(Database& db, const std::vector<std::string>& tables)
{
    using Violation = std::tuple<std::string, std::optional<std::int64_t>, std::string, std::int64_t>;
    std::optional<Violation> violation;
    if (tables.empty())
        violation = db.fetchOne<Violation>("PRAGMA foreign_key_check");
    // Stops at the first named table that has a violation.
    for (const std::string& table : tables) {
        violation
            = db.fetchOne<Violation>("SELECT \"table\", rowid, parent, fkid FROM pragma_foreign_key_check(?)", table);
        if (violation)
            break;
    }
    // Thrown inside migrate's try block, so the migration and its record roll back.
    if (violation)
        throw DatabaseError(sqlite_code::constraintForeignKey,
                            "FOREIGN KEY constraint failed in table " + std::get<0>(*violation) + " (reference to "
                                + std::get<2>(*violation) + ")");
}

} // namespace

void Migrator::registerMigration(std::string identifier, Migration migration, std::vector<std::string> changedTables)
{
    // Checked before appending, so a duplicate leaves the list unchanged.
    for (const Entry& entry : m_migrations)
        if (entry.identifier == identifier)
            throw std::invalid_argument("Migrator: migration \"" + identifier + "\" is already registered");
    m_migrations.push_back({std::move(identifier), std::move(migration), std::move(changedTables)});
}

void Migrator::migrate(DatabaseQueue& queue) const
{
    migrate(queue, m_migrations.size());
}

void Migrator::migrate(DatabaseQueue& queue, std::string_view identifier) const
{
    const auto found = std::find_if(m_migrations.begin(), m_migrations.end(),
                                    [&](const Entry& entry) { return entry.identifier == identifier; });
    if (found == m_migrations.end())
        throw std::invalid_argument("Migrator: no migration \"" + std::string(identifier) + "\"");
    // Turns the index into a count: an identifier at index 2 gives 3, applying entries 0, 1 and 2.
    migrate(queue, static_cast<std::size_t>(found - m_migrations.begin()) + 1);
}

void Migrator::migrate(DatabaseQueue& queue, std::size_t count) const
{
    // No surrounding transaction, because each migration opens its own and the foreign-key switch
    // only takes effect outside one.
    queue.writeWithoutTransaction([&](Database& db) {
        createBookkeeping(db);
        const auto applied = readApplied(db);
        const std::unordered_set<std::string> done(applied.begin(), applied.end());
        for (std::size_t i = 0; i < count; ++i) {
            const Entry& entry = m_migrations[i];
            // Skipping by identifier, not position, makes a migration that failed last time run
            // again.
            if (done.count(entry.identifier))
                continue;
            // Switched off before BEGIN; the guard is destroyed at the end of the iteration, after
            // commit or rollback.
            ForeignKeysOff foreignKeysOff(db);
            db.beginTransaction();
            try {
                entry.migration(db);
                checkForeignKeys(db, entry.changedTables);
                // Recorded in the migration's own transaction, so an identifier is stored exactly
                // when its migration commits.
                db.execute("INSERT INTO ostrelMigration (identifier) VALUES (?)", entry.identifier);
                db.commit();
            } catch (...) {
                db.rollbackQuietly();
                // Stops the loop; migrations committed before this one stay applied.
                throw;
            }
        }
    });
}

std::vector<std::string> Migrator::identifiers() const
{
    std::vector<std::string> result;
    for (const Entry& entry : m_migrations)
        result.push_back(entry.identifier);
    return result;
}

std::vector<std::string> Migrator::appliedIdentifiers(DatabaseQueue& queue) const
{
    // A read suffices because readApplied never creates the bookkeeping table.
    return queue.read([](Database& db) { return readApplied(db); });
}

bool Migrator::hasCompletedMigrations(DatabaseQueue& queue) const
{
    const auto applied = appliedIdentifiers(queue);
    const std::unordered_set<std::string> done(applied.begin(), applied.end());
    // Identifiers recorded but no longer registered are ignored; with no registered migrations
    // this is true.
    return std::all_of(m_migrations.begin(), m_migrations.end(),
                       [&](const Entry& entry) { return done.count(entry.identifier) > 0; });
}

} // namespace ostrel
