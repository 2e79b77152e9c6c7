/*
 * Keeps secrets in a map behind a mutex that each of set, get and remove holds for its whole call,
 * so copies sharing one Storage see each other's writes.
 */
#include "OstrelKit/secrets/InMemorySecretStore.h"

namespace ostrel {

InMemorySecretStore::InMemorySecretStore() : m_storage(std::make_shared<Storage>()) {}

void InMemorySecretStore::set(const std::string& value, const std::string& key)
{
    std::lock_guard guard(m_storage->lock);
    // Overwrites any earlier value of the key.
    m_storage->values[key] = value;
}

std::optional<std::string> InMemorySecretStore::get(const std::string& key)
{
    std::lock_guard guard(m_storage->lock);
    const auto it = m_storage->values.find(key);
    if (it == m_storage->values.end())
        return std::nullopt;
    // The value is copied out while the lock is still held.
    return it->second;
}

void InMemorySecretStore::remove(const std::string& key)
{
    std::lock_guard guard(m_storage->lock);
    m_storage->values.erase(key);
}

} // namespace ostrel
