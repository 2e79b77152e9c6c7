#pragma once

#include "OstrelKit/secrets/SecretStore.h"

#include <memory>
#include <stop_token>

namespace ostrel::app {

// The keyring as the program uses it: a keyring may hold a call for as long as its password prompt
// waits, and the program must still quit. Each call of the wrapped store runs on a thread of its
// own while the caller waits for its answer. Once `abandon` is requested, waiting callers stop
// waiting and every call throws CancellationError at once; a call the keyring still holds goes on
// alone, keeping the wrapped store and its own copy of its arguments, and its answer is dropped. So
// nothing that waits for the keyring holds up the quit, and work that was waiting stops there,
// before any step after the keyring call (a database write) runs.
class AbandonableSecretStore final : public SecretStore {
public:
    AbandonableSecretStore(std::shared_ptr<SecretStore> store, std::stop_token abandon);

    void set(const std::string& value, const std::string& key) override;
    std::optional<std::string> get(const std::string& key) override;
    void remove(const std::string& key) override;

private:
    std::shared_ptr<SecretStore> m_store;
    std::stop_token m_abandon;
};

} // namespace ostrel::app
