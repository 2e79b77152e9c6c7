/*
 * Keeps preferences in a mutex-guarded map from key to a bool, date or string. Every setter goes
 * through put and every typed read goes through get, and each holds the lock for its whole map
 * access.
 */
#include "OstrelKit/engine/InMemoryPreferences.h"

namespace ostrel {

template <typename T>
std::optional<T> InMemoryPreferences::get(std::string_view key) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    // get_if gives null when the stored alternative is another type, so a date read as a bool
    // comes back absent.
    if (const T* value = std::get_if<T>(&it->second))
        return *value;
    return std::nullopt;
}

void InMemoryPreferences::put(std::string_view key, Value value)
{
    std::lock_guard guard(m_lock);
    // Replaces the value and its type together: after setString, readBool on the same key reads as
    // absent.
    m_values.insert_or_assign(std::string(key), std::move(value));
}

std::optional<bool> InMemoryPreferences::readBool(std::string_view key) const
{
    return get<bool>(key);
}

std::optional<TimePoint> InMemoryPreferences::readDate(std::string_view key) const
{
    return get<TimePoint>(key);
}

std::optional<std::string> InMemoryPreferences::readString(std::string_view key) const
{
    return get<std::string>(key);
}

void InMemoryPreferences::setBool(std::string_view key, bool value)
{
    put(key, value);
}

void InMemoryPreferences::setDate(std::string_view key, TimePoint value)
{
    put(key, value);
}

void InMemoryPreferences::setString(std::string_view key, std::string_view value)
{
    put(key, std::string(value));
}

void InMemoryPreferences::remove(std::string_view key)
{
    std::lock_guard guard(m_lock);
    // Looking the key up first makes removing an absent key do nothing.
    if (const auto it = m_values.find(key); it != m_values.end())
        m_values.erase(it);
}

} // namespace ostrel
