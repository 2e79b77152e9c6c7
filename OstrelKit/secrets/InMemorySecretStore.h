#pragma once

#include "OstrelKit/secrets/SecretStore.h"

#include <map>
#include <memory>
#include <mutex>

namespace ostrel {

// Secrets in process memory only, for tests. Copies share one storage; separately made stores do not.
class InMemorySecretStore : public SecretStore {
public:
    InMemorySecretStore();

    void set(const std::string& value, const std::string& key) override;
    std::optional<std::string> get(const std::string& key) override;
    void remove(const std::string& key) override;

private:
    struct Storage {
        std::mutex lock;
        std::map<std::string, std::string> values;
    };
    std::shared_ptr<Storage> m_storage;
};

} // namespace ostrel
