#pragma once

#include "OstrelKit/base/DateTime.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel {

// The user's preference keys.
namespace preference_key {
inline constexpr std::string_view lastCollectionAt = "lastCollectionAt";
inline constexpr std::string_view lastASACollectionAt = "lastASACollectionAt";
inline constexpr std::string_view lastRevenueCollectionAt = "lastRevenueCollectionAt";
inline constexpr std::string_view lastReviewCollectionAt = "lastReviewCollectionAt";
inline constexpr std::string_view communityEnabled = "communityEnabled";
inline constexpr std::string_view onboardingComplete = "onboardingComplete";
inline constexpr std::string_view setupChecklistDismissed = "setupChecklistDismissed";
inline constexpr std::string_view appearanceOverride = "appearanceOverride";
inline constexpr std::string_view tessikSettingsTab = "tessikSettingsTab";
// The main window as the user left it: "x,y,width,height" of its normal geometry, and maximised.
inline constexpr std::string_view mainWindowGeometry = "mainWindowGeometry";
inline constexpr std::string_view mainWindowMaximized = "mainWindowMaximized";
} // namespace preference_key

// The user's preferences: small typed values under text keys, kept across launches.
// A key that is absent or holds a value of another type reads as absent, so a damaged or
// hand-edited value falls back to its default instead of failing.
// Implementations are safe to use from any thread.
class Preferences {
public:
    virtual ~Preferences() = default;

    std::optional<bool> boolValue(std::string_view key) const { return readBool(key); }
    bool boolValue(std::string_view key, bool defaultValue) const
    {
        return readBool(key).value_or(defaultValue);
    }
    // Dates have no default: an absent date means "never".
    std::optional<TimePoint> dateValue(std::string_view key) const { return readDate(key); }
    std::optional<std::string> stringValue(std::string_view key) const { return readString(key); }
    std::string stringValue(std::string_view key, std::string_view defaultValue) const
    {
        auto value = readString(key);
        return value ? std::move(*value) : std::string(defaultValue);
    }

    virtual void setBool(std::string_view key, bool value) = 0;
    virtual void setDate(std::string_view key, TimePoint value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    // Removing a key that holds nothing is no error.
    virtual void remove(std::string_view key) = 0;

protected:
    // Each gives nullopt when the key is absent or holds another type.
    virtual std::optional<bool> readBool(std::string_view key) const = 0;
    virtual std::optional<TimePoint> readDate(std::string_view key) const = 0;
    virtual std::optional<std::string> readString(std::string_view key) const = 0;
};

} // namespace ostrel
