/*
 * Tests InMemoryPreferences as a typed key-value store where each key holds one value of one type.
 * A read of any other type gives nullopt, or the supplied default when there is one. A write of a
 * new type replaces the old value, and remove clears a key.
 */
#include "OstrelKit/engine/InMemoryPreferences.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

namespace key = preference_key;

TEST(InMemoryPreferences, ValuesReadBackOnlyAsTheTypeTheyWereWrittenAs)
{
    InMemoryPreferences preferences;
    const auto date = makeUTC(2024, 6, 1, 12, 30, 0, 250);
    preferences.setBool(key::communityEnabled, false);
    preferences.setDate(key::lastCollectionAt, date);
    preferences.setString(key::appearanceOverride, "dark");

    EXPECT_EQ(preferences.boolValue(key::communityEnabled), false);
    EXPECT_EQ(preferences.dateValue(key::lastCollectionAt), date);
    EXPECT_EQ(preferences.stringValue(key::appearanceOverride), "dark");

    // Each key is read back as the two types it was not written as, and every such read must be
    // empty.
    EXPECT_EQ(preferences.dateValue(key::communityEnabled), std::nullopt);
    EXPECT_EQ(preferences.stringValue(key::communityEnabled), std::nullopt);
    EXPECT_EQ(preferences.boolValue(key::lastCollectionAt), std::nullopt);
    EXPECT_EQ(preferences.stringValue(key::lastCollectionAt), std::nullopt);
    EXPECT_EQ(preferences.boolValue(key::appearanceOverride), std::nullopt);
    EXPECT_EQ(preferences.dateValue(key::appearanceOverride), std::nullopt);
}

TEST(InMemoryPreferences, DefaultsApplyWhenAbsentOrOfAnotherType)
{
    InMemoryPreferences preferences;
    EXPECT_TRUE(preferences.boolValue(key::communityEnabled, true));
    EXPECT_EQ(preferences.stringValue(key::tessikSettingsTab, "appleAds"), "appleAds");

    // The string "false" is not converted to a bool, so the default true still wins below.
    preferences.setString(key::communityEnabled, "false");
    preferences.setBool(key::tessikSettingsTab, true);
    EXPECT_TRUE(preferences.boolValue(key::communityEnabled, true));
    EXPECT_EQ(preferences.stringValue(key::tessikSettingsTab, "appleAds"), "appleAds");
}

TEST(InMemoryPreferences, WritingAnotherTypeReplacesAndRemoveClears)
{
    InMemoryPreferences preferences;
    preferences.setBool(key::onboardingComplete, true);
    preferences.setString(key::onboardingComplete, "yes");
    // The earlier bool is gone rather than kept alongside the string.
    EXPECT_EQ(preferences.boolValue(key::onboardingComplete), std::nullopt);
    EXPECT_EQ(preferences.stringValue(key::onboardingComplete), "yes");

    // After removal the string read falls back to empty.
    preferences.remove(key::onboardingComplete);
    preferences.remove(key::setupChecklistDismissed); // never set: no error
    EXPECT_EQ(preferences.stringValue(key::onboardingComplete), std::nullopt);
}

} // namespace
} // namespace ostrel
