#pragma once

// Fixtures of the Search Ads collector and suggestion suites: credentials, secret stores in the
// states the organisation guard must handle, and tracked apps and keywords.

#include "OstrelKit/base/Error.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ostrel::test {

inline ASACredentials credentialsOf(std::int64_t orgID)
{
    return {.orgID = orgID,
            .clientID = "SEARCHADS.c",
            .teamID = "SEARCHADS.t",
            .keyID = "k",
            .privateKeyPEM = "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n"};
}

// A secret store that cannot be read at all, as a locked keyring.
class FailingSecretStore : public SecretStore {
public:
    void set(const std::string&, const std::string&) override { throw Error("The keyring is locked."); }
    std::optional<std::string> get(const std::string&) override { throw Error("The keyring is locked."); }
    void remove(const std::string&) override { throw Error("The keyring is locked."); }
};

// What the secret store holds when a guarded write runs, for a writer of organisation 7.
enum class StoredCredentials { none, unreadable, otherOrganisation, failingStore };

inline std::ostream& operator<<(std::ostream& out, StoredCredentials stored)
{
    switch (stored) {
    case StoredCredentials::none:
        return out << "none";
    case StoredCredentials::unreadable:
        return out << "unreadable";
    case StoredCredentials::otherOrganisation:
        return out << "otherOrganisation";
    case StoredCredentials::failingStore:
        return out << "failingStore";
    }
    return out;
}

inline std::shared_ptr<SecretStore> storeHolding(StoredCredentials stored)
{
    if (stored == StoredCredentials::failingStore)
        return std::make_shared<FailingSecretStore>();
    auto store = std::make_shared<InMemorySecretStore>();
    if (stored == StoredCredentials::unreadable)
        store->set("{\"orgID\": \"seven\"}", "credentials");
    if (stored == StoredCredentials::otherOrganisation)
        store->saveCredentials(credentialsOf(9));
    return store;
}

inline std::shared_ptr<SecretStore> storeOfOrganisation(std::int64_t orgID)
{
    auto store = std::make_shared<InMemorySecretStore>();
    store->saveCredentials(credentialsOf(orgID));
    return store;
}

inline std::int64_t addApp(const AppDatabase& database, std::int64_t appStoreID, bool isMine = true)
{
    TrackedApp app{.appStoreID = appStoreID, .name = "App " + std::to_string(appStoreID), .isMine = isMine};
    database.write([&](Database& db) { insert(db, app); });
    return *app.id;
}

inline std::int64_t addKeyword(const AppDatabase& database, std::int64_t appID, std::string text,
                               std::string storefront)
{
    Keyword keyword{.appID = appID, .text = std::move(text), .storefront = std::move(storefront)};
    database.write([&](Database& db) { insert(db, keyword); });
    return *keyword.id;
}

// Stored metric rows in row order, ids cleared so that tests compare the figures.
inline std::vector<KeywordMetricDay> storedMetrics(const AppDatabase& database)
{
    auto rows = database.read(
        [](Database& db) { return db.fetchAll<KeywordMetricDay>("SELECT * FROM keywordMetricDay ORDER BY id"); });
    for (auto& row : rows)
        row.id.reset();
    return rows;
}

} // namespace ostrel::test
