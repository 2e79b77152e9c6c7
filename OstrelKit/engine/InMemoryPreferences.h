/*
 * Preferences held only in process memory. The public setters and protected readers forward to one
 * templated reader and one writer over a single locked map.
 */
#pragma once

#include "OstrelKit/engine/Preferences.h"

#include <map>
#include <mutex>
#include <variant>

namespace ostrel {

// Preferences in process memory only, for tests. Values keep their exact type.
class InMemoryPreferences : public Preferences {
public:
    void setBool(std::string_view key, bool value) override;
    void setDate(std::string_view key, TimePoint value) override;
    void setString(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;

protected:
    std::optional<bool> readBool(std::string_view key) const override;
    std::optional<TimePoint> readDate(std::string_view key) const override;
    std::optional<std::string> readString(std::string_view key) const override;

private:
    using Value = std::variant<bool, TimePoint, std::string>;

    // T must be one of Value's alternatives for get_if to compile.
    template <typename T>
    std::optional<T> get(std::string_view key) const;
    void put(std::string_view key, Value value);

    // Mutable so that the const readers can take it.
    mutable std::mutex m_lock;
    // The transparent std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, Value, std::less<>> m_values;
};

} // namespace ostrel
