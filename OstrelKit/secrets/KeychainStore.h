#pragma once

#include "OstrelKit/secrets/SecretStore.h"

namespace ostrel {

// The secret store of the program: the desktop's Secret Service (GNOME Keyring, KWallet) over
// libsecret. Each secret is one item of the default collection with the attributes
// service = "app.ostrel.asa" and account = the key. There is no plain-text fallback: when no
// Secret Service answers, every operation throws KeychainError (serviceUnavailable).
// Holds no state; copies address the same items, and any thread may call it.
class KeychainStore final : public SecretStore {
public:
    KeychainStore() = default;

    // Replaces an earlier item of the key (one item per key). Throws KeychainError.
    void set(const std::string& value, const std::string& key) override;
    // Invalid UTF-8 in the stored bytes reads back as U+FFFD per invalid sequence. Throws
    // KeychainError (also when the keyring stays locked).
    std::optional<std::string> get(const std::string& key) override;
    // Deleting a key that holds nothing succeeds. Throws KeychainError.
    void remove(const std::string& key) override;
};

} // namespace ostrel
