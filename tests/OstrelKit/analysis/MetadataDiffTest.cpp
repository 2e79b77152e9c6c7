/*
 * Checks three things: how a stored draft is compared field by field with an ASCListing, how the
 * ticked fields become an ASCMetadataPush, and which offered locale preferredASCLocale picks for a
 * market. Each test builds plain values and compares the results directly.
 */
#include "OstrelKit/analysis/MetadataDiff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

using Field = ASCFieldDiff::Field;

// metadataDiff always returns three diffs, in the fixed order title, subtitle, keyword field, even
// when nothing has changed.
TEST(MetadataDiff, ComparesTheThreeFieldsInOrder)
{
    const MetadataDraft draft{1, "us", "Photo Lab", "Edit fast", "photo,edit"};
    const ASCListing same{"en-US", "info", "ver", "Photo Lab", "Edit fast", "photo,edit"};
    const auto unchanged = metadataDiff(draft, same);
    ASSERT_EQ(unchanged.size(), 3u);
    EXPECT_EQ(unchanged[0].id(), "Title");
    EXPECT_EQ(unchanged[1].id(), "Subtitle");
    EXPECT_EQ(unchanged[2].id(), "Keyword field");
    for (const ASCFieldDiff& diff : unchanged)
        EXPECT_FALSE(diff.changed());

    const ASCListing live{"en-US", "info", "ver", "Old Name", "Edit fast", "old"};
    const auto diffs = metadataDiff(draft, live);
    // Each diff holds the listing's value first and the draft's value second; a changed title is
    // pushable.
    EXPECT_EQ(diffs[0], (ASCFieldDiff{Field::title, "Old Name", "Photo Lab"}));
    EXPECT_EQ(diffs[2], (ASCFieldDiff{Field::keywords, "old", "photo,edit"}));
    EXPECT_TRUE(diffs[0].pushable());
    EXPECT_FALSE(diffs[1].changed());
}

TEST(AscPush, SetsOnlyTheTickedFieldsAsTheyStand)
{
    // The padded title, the empty subtitle and the space after the comma all come through
    // untouched. Each ticked field takes the draft's text as it is, unticked fields stay unset,
    // and ticking nothing gives an empty push.
    const MetadataDraft draft{1, "us", " Photo Lab ", "", "photo, edit"};
    EXPECT_EQ(ascPush({Field::keywords}, draft), (ASCMetadataPush{std::nullopt, std::nullopt, "photo, edit"}));
    EXPECT_EQ(ascPush({Field::title, Field::subtitle}, draft), (ASCMetadataPush{" Photo Lab ", "", std::nullopt}));
    EXPECT_TRUE(ascPush({}, draft).isEmpty());
}

struct LocaleCase {
    const char* storefront;
    std::vector<std::string> available;
    std::optional<std::string> chosen;
};

// A locale whose region is the market wins, then one in the market's language, and an exact match
// beats an earlier partial one. Case is ignored but the offered spelling is returned, and the
// language part must match whole. An unknown market or an upper-case market code gives nothing.
TEST(PreferredASCLocale, PrefersTheMarketsRegionThenItsLanguage)
{
    for (const LocaleCase& c : std::vector<LocaleCase>{
             {"gb", {"de-DE", "en-GB", "en-US"}, "en-GB"},
             {"gb", {"en-US", "fr-FR"}, "en-US"},          // same language, another region
             {"us", {"EN-us"}, "EN-us"},                   // case ignored, spelled as offered
             {"de", {"de-AT", "de-DE"}, "de-DE"},          // the exact match beats an earlier one
             {"de", {"fr-FR", "de"}, "de"},                // a bare language
             {"at", {"en-US", "de-DE"}, "de-DE"},
             {"jp", {"en-US", "ja"}, "ja"},
             {"cn", {"zh-Hans", "zh-Hant"}, "zh-Hans"},
             {"de", {"den-DK", "en-US"}, std::nullopt},    // "den" is not German
             {"fr", {"en-US", "de-DE"}, std::nullopt},     // nothing in the language
             {"us", {}, std::nullopt},
             {"sg", {"en-US", "en-SG"}, std::nullopt},     // a market with no known language
             {"US", {"en-US"}, std::nullopt},              // market codes are lower-case
         }) {
        SCOPED_TRACE(c.storefront);
        EXPECT_EQ(preferredASCLocale(c.storefront, c.available), c.chosen);
    }
}

} // namespace
