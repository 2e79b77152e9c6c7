#pragma once

#include "OstrelKit/base/Error.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

struct ASACredentials;
struct ASCCredentials;

// Named secret strings kept outside the database (the user's credential store). Every read goes
// to the store; nothing is cached. The named operations fix each secret's key and payload format.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Stores the value under the key, replacing any earlier value.
    virtual void set(const std::string& value, const std::string& key) = 0;
    // The value stored under the key, or nullopt when nothing is.
    virtual std::optional<std::string> get(const std::string& key) = 0;
    // Removes the key's value; removing a key that holds nothing is no error. ("delete" is reserved.)
    virtual void remove(const std::string& key) = 0;

    std::optional<ASACredentials> loadCredentials();
    void saveCredentials(const ASACredentials& credentials);
    std::optional<std::int64_t> loadASAOrgPick();
    void saveASAOrgPick(std::int64_t orgID);
    void deleteASAOrgPick();
    std::optional<ASCCredentials> loadASCCredentials();
    void saveASCCredentials(const ASCCredentials& credentials);
    void deleteASCCredentials();
    void saveRevenueCatKey(const std::string& key);
    std::optional<std::string> loadRevenueCatKey();
    void deleteRevenueCatKey();
    void saveRevenueCatProjectID(const std::string& projectID);
    std::optional<std::string> loadRevenueCatProjectID();
    void deleteRevenueCatProjectID();
    void saveDraftASAKey(const std::string& pem);
    std::optional<std::string> loadDraftASAKey();
};

} // namespace ostrel
