#pragma once

#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::test {

inline ASACredentials credentialsOf(std::int64_t orgID)
{
    return {orgID, "SEARCHADS.client", "TEAM", "KEY", "-----BEGIN PRIVATE KEY-----\n...\n-----END PRIVATE KEY-----\n"};
}

// A store whose every read fails, as a locked keyring would.
class UnreadableSecretStore : public InMemorySecretStore {
public:
    std::optional<std::string> get(const std::string&) override { throw Error("The secret store is locked."); }
};

inline std::int64_t insertApp(const AppDatabase& database)
{
    return database.write([](Database& db) {
        TrackedApp app{.appStoreID = 100, .name = "Photo Lab", .isMine = true};
        insert(db, app);
        return *app.id;
    });
}

// Stored rows in row order, ids cleared so that tests compare the figures.
inline std::vector<KeywordMetricDay> storedMetrics(const AppDatabase& database)
{
    auto rows = database.read([](Database& db) {
        return db.fetchAll<KeywordMetricDay>("SELECT * FROM keywordMetricDay ORDER BY id");
    });
    for (auto& row : rows)
        row.id.reset();
    return rows;
}

} // namespace ostrel::test
