#pragma once

#include "OstrelKit/store/DatabaseQueue.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Ordered, named schema migrations. Applying them records each identifier in the bookkeeping table
// "ostrelMigration" (one TEXT NOT NULL PRIMARY KEY column "identifier"), created when missing; an
// identifier is applied at most once in the life of a file.
//
// Each migration runs in its own transaction together with the record of its identifier. Foreign
// keys are switched off around that transaction (table rebuilds drop and rename tables other
// tables refer to) and, before it commits, the whole database is checked with
// PRAGMA foreign_key_check, or only the tables the migration names as the ones it changes: a
// violation fails the migration. A migration that fails rolls back
// whole, its identifier is not recorded, and the error goes to the caller; the migrations before it
// stay applied, and the next migrate() starts again with the failed one.
class Migrator {
public:
    using Migration = std::function<void(Database&)>;

    static constexpr std::string_view bookkeepingTable = "ostrelMigration";

    // Appends a migration. Identifiers must be unique (std::invalid_argument otherwise). A migration
    // that names the tables it changes has only their references checked, which spares a check of
    // every row of a large file; one that names none has the whole database checked.
    void registerMigration(std::string identifier, Migration migration, std::vector<std::string> changedTables = {});

    // Applies every pending migration in registration order.
    void migrate(DatabaseQueue& queue) const;
    // Applies the pending migrations up to and including `identifier` (which must be registered;
    // std::invalid_argument otherwise). Builds old-version fixtures in tests.
    void migrate(DatabaseQueue& queue, std::string_view identifier) const;

    // The registered identifiers, in order.
    std::vector<std::string> identifiers() const;
    // The identifiers recorded in the database, in the order they were applied.
    std::vector<std::string> appliedIdentifiers(DatabaseQueue& queue) const;
    // True when every registered migration is recorded in the database.
    bool hasCompletedMigrations(DatabaseQueue& queue) const;

private:
    struct Entry {
        std::string identifier;
        Migration migration;
        std::vector<std::string> changedTables; // empty: every table
    };

    void migrate(DatabaseQueue& queue, std::size_t count) const;

    std::vector<Entry> m_migrations;
};

} // namespace ostrel
