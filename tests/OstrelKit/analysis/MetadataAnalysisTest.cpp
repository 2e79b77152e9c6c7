/*
 * Checks the metadata text helpers: counting characters against the title, subtitle and
 * keyword-field limits, splitting text into folded words, and the coverage, repeat and
 * comma-spacing report that analyzeMetadata builds. Two parameterised suites run table rows
 * through one assertion each. The label of each row becomes the test's name, so a failure names
 * its case. The analyzeMetadata tests build a report from a title, a subtitle, a keyword field and
 * a list of tracked keywords, then compare its parts with exact expected values.
 */
#include "OstrelKit/analysis/MetadataAnalysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

using Field = ASCFieldDiff::Field;
using Words = std::vector<std::string>;

// Appends `character` `times` times, so a count of zero or less gives an empty string. This builds
// texts of an exact perceived length out of characters made of several code points.
std::string repeated(const std::string& character, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += character;
    return text;
}

// One row of the limit suite; the label is turned into the test's name by the generator passed to
// INSTANTIATE_TEST_SUITE_P.
struct LimitCase {
    const char* label;
    std::string character; // one user-perceived character
};

class MetadataLimitsTest : public testing::TestWithParam<LimitCase> {};

// Every character below is several code points (and bytes) but counts once.
TEST_P(MetadataLimitsTest, CountUserPerceivedCharacters)
{
    // Thirty and thirty-one copies sit on either side of the limit expected for both title and
    // subtitle. The count therefore has to be of user-perceived characters, not bytes or code
    // points: thirty copies of a multi-code-point character must still report 30.
    const std::string at30 = repeated(GetParam().character, 30);
    const std::string at31 = repeated(GetParam().character, 31);
    EXPECT_EQ(MetadataLimits::length(at30), 30u);
    EXPECT_TRUE(MetadataLimits::fits(Field::title, at30));
    EXPECT_FALSE(MetadataLimits::fits(Field::title, at31));
    EXPECT_TRUE(MetadataLimits::fits(Field::subtitle, at30));
    EXPECT_FALSE(MetadataLimits::fits(Field::subtitle, at31));
    // The keyword field's limit is checked the same way, at 100 and 101 characters.
    EXPECT_TRUE(MetadataLimits::fits(Field::keywords, repeated(GetParam().character, 100)));
    EXPECT_FALSE(MetadataLimits::fits(Field::keywords, repeated(GetParam().character, 101)));
}

// Each row is one user-perceived character built a different way: a plain letter, a base with two
// combining marks, a regional-indicator pair, an emoji with a skin-tone modifier, and a joiner
// sequence.
INSTANTIATE_TEST_SUITE_P(Cases, MetadataLimitsTest,
                         testing::Values(LimitCase{"Ascii", "a"},
                                         LimitCase{"CombiningMarks", "e\u0301\u0323"},
                                         LimitCase{"Flag", "\U0001F1E9\U0001F1EA"},
                                         LimitCase{"SkinToneEmoji", "\U0001F44D\U0001F3FD"},
                                         LimitCase{"FamilyEmoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467"}),
                         [](const auto& test) { return std::string(test.param.label); });

// A text and the exact word list metadataWords must return for it.
struct WordsCase {
    const char* label;
    std::string text;
    Words words;
};

class MetadataWordsTest : public testing::TestWithParam<WordsCase> {};

// Whole vectors are compared, so order, count and repeats all matter, not just which words appear.
TEST_P(MetadataWordsTest, FoldAndSplitAtEverythingButLettersMarksAndNumbers)
{
    EXPECT_EQ(metadataWords(GetParam().text), GetParam().words);
}

// Case and accents fold away, so precomposed and combining spellings of a word come out equal.
// Apostrophes, punctuation and commas split words, and repeats are kept. Other scripts stay whole
// words. Emoji, with their selectors, modifiers, joiners and tags, separate words and never become
// one. A keycap makes its digit or sign part of the emoji, so the keycapped 1 drops while the
// plain 10 stays. After a letter, a keycap is dropped but the letter stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetadataWordsTest,
    testing::Values(WordsCase{"Punctuation", "Photo-Editor: Pro 2", {"photo", "editor", "pro", "2"}},
                    WordsCase{"Apostrophe", "don't", {"don", "t"}},
                    WordsCase{"Accents", "Caf\u00E9 CAFE\u0301 na\u00EFve", {"cafe", "cafe", "naive"}},
                    WordsCase{"MixedCase", "pHoTo PHOTOS", {"photo", "photos"}},
                    WordsCase{"CommasKeepRepeats", "photo,,edit,photo", {"photo", "edit", "photo"}},
                    WordsCase{"NoWords", "  , - ! \U0001F4F7 \U0001F44D\U0001F3FD ", {}},
                    WordsCase{"Empty", "", {}},
                    WordsCase{"OtherScripts", "\u5199\u771F\u30A2\u30D7\u30EA \u0424\u043E\u0442\u043E",
                              {"\u5199\u771F\u30A2\u30D7\u30EA", "\u0444\u043E\u0442\u043E"}},
                    // Every emoji separates words and goes with everything that belongs to it.
                    WordsCase{"EmojiOnly", "\u2764\uFE0F \U0001F44D\U0001F3FD \U0001F1E9\U0001F1EA", {}},
                    WordsCase{"WordBeforeEmoji", "rain \u2764\uFE0F", {"rain"}},
                    WordsCase{"EmojiBetweenWords", "rain\u2764\uFE0Fdrop", {"rain", "drop"}},
                    WordsCase{"JoinedFamily", "\U0001F468\u200D\U0001F469\u200D\U0001F467\uFE0F family", {"family"}},
                    WordsCase{"TagFlag", "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F go",
                              {"go"}},
                    WordsCase{"Keycaps", "top 1\uFE0F\u20E3 #\uFE0F\u20E3 2\u20E3 10", {"top", "10"}},
                    WordsCase{"TextPresentation", "\u263A\uFE0E smile", {"smile"}},
                    WordsCase{"InformationSign", "\u2139\uFE0F info", {"info"}},
                    WordsCase{"SelectorAfterSpace", "a \uFE0F\uFE0E b", {"a", "b"}},
                    // A mark after a letter or digit still belongs to it.
                    WordsCase{"SelectorAfterLetter", "\u845B\U000E0100 x\uFE00 9\uFE0F",
                              {"\u845B\U000E0100", "x\uFE00", "9\uFE0F"}},
                    WordsCase{"KeycapAfterLetter", "a\u20E3", {"a"}}),
    [](const auto& test) { return std::string(test.param.label); });

// Marks on nothing, and what follows them, once folding has taken the accents away: no word is
// left without a letter or number, and none begins with an invisible character.
INSTANTIATE_TEST_SUITE_P(
    MarksOnNothing, MetadataWordsTest,
    testing::Values(WordsCase{"SelectorAfterAccent", "x \u0301\uFE0F y", {"x", "y"}},
                    WordsCase{"SupplementSelectorAfterAccent", "x \u0301\U000E0100 y", {"x", "y"}},
                    WordsCase{"KeycapAndSelectorAfterAccent", "x \u0301\u20E3\uFE0F y", {"x", "y"}},
                    WordsCase{"SelectorAfterEnclosingCircle", "x \u20DD\uFE0F y", {"x", "y"}},
                    WordsCase{"JoinerBetweenAccents", "x \u0301\u200D\u0301\uFE0F y", {"x", "y"}},
                    WordsCase{"TagBetweenAccents", "x \u0301\U000E0067\u0301\uFE0F y", {"x", "y"}},
                    WordsCase{"AccentAfterJoinerOnLetter", "a\u200D\u0301\uFE0F b", {"a", "b"}},
                    WordsCase{"AccentAfterEmoji", "\u2764\uFE0F\u0301\uFE0F y", {"y"}},
                    WordsCase{"AccentAfterKeycap", "#\u20E3\u0301\uFE0F 2\u20E3\u0301\U000E0100", {}},
                    WordsCase{"SelectorBeforeLetters", "x \u0301\uFE0Fabc", {"x", "abc"}},
                    WordsCase{"LoneVowelSign", "x \u093F y", {"x", "y"}},
                    WordsCase{"LoneVowelSignAndSelector", "x \u093F\uFE0F y", {"x", "y"}},
                    // A vowel sign or selector on a letter still belongs to it.
                    WordsCase{"VowelSignOnLetter", "\u0915\u093F\uFE0F", {"\u0915\u093F\uFE0F"}}),
    [](const auto& test) { return std::string(test.param.label); });

// Coverage keeps only keywords that yield words: "#!" yields none, and "Photo-Editor", whose words
// match the earlier "photo editor", are both left out, while first-seen order is kept.
TEST(AnalyzeMetadata, ReportsCoverageWithMissingWords)
{
    const MetadataAnalysis analysis = analyzeMetadata("Photo Editor", "Filters & Effects", "collage,retouch",
                                                      {"photo editor", "photo filter app", "Retouch Photo",
                                                       "Photo-Editor", "#!", "collage collage maker"});
    // Words are matched whole after folding against all three fields, so "filter" is not found in
    // "Filters". Each entry keeps the keyword's own spelling, and a repeated missing word such as
    // "collage" is checked once.
    EXPECT_EQ(analysis.coverage,
              (std::vector<MetadataAnalysis::KeywordCoverage>{
                  {"photo editor", true, {}},
                  {"photo filter app", false, {"filter", "app"}}, // "filters" is another word
                  {"Retouch Photo", true, {}},
                  {"collage collage maker", false, {"maker"}},
              }));
    // coveredCount counts the entries with nothing missing, two of the four here; with no keywords
    // it is zero.
    EXPECT_EQ(analysis.coveredCount(), 2u);
    EXPECT_EQ(analyzeMetadata("", "", "", {}).coveredCount(), 0u);
}

TEST(AnalyzeMetadata, ReportsWordsRepeatedWithinAndAcrossFieldsSorted)
{
    // Repeats are looked for after folding, both within a field and across fields. "photo" is in
    // the title and the keyword field, "edit" is in the subtitle and twice in the keyword field,
    // and "Café" folds to "cafe". "editor" and "photos" occur once and are not listed. The result
    // is sorted, with each word listed once.
    const MetadataAnalysis analysis = analyzeMetadata("Photo Editor", "Edit photos", "photo,edit,edit,Caf\u00E9,cafe", {});
    EXPECT_EQ(analysis.duplicateWords, (Words{"cafe", "edit", "photo"}));
}

TEST(AnalyzeMetadata, AnEmojiInSeveralFieldsIsNoRepeatedWord)
{
    // Emoji yield no words, so the heart in all three fields is no repeat, and the heart-only
    // keyword is left out of coverage.
    const MetadataAnalysis analysis
        = analyzeMetadata("Rain \u2764\uFE0F", "Sun \u2764\uFE0F", "drop,\u2764\uFE0F", {"\u2764\uFE0F", "rain"});
    EXPECT_TRUE(analysis.duplicateWords.empty());
    EXPECT_EQ(analysis.coverage, (std::vector<MetadataAnalysis::KeywordCoverage>{{"rain", true, {}}}));
}

TEST(AnalyzeMetadata, FlagsOnlyASpaceDirectlyAfterAComma)
{
    // The flag is set only by a comma followed directly by a space in the keyword field. A space
    // before a comma, no space at all, or comma-space pairs in the title or subtitle leave it
    // false.
    EXPECT_TRUE(analyzeMetadata("", "", "photo, edit", {}).keywordFieldHasSpacesAfterCommas);
    EXPECT_FALSE(analyzeMetadata("", "", "photo ,edit", {}).keywordFieldHasSpacesAfterCommas);
    EXPECT_FALSE(analyzeMetadata("", "", "photo,edit", {}).keywordFieldHasSpacesAfterCommas);
    EXPECT_FALSE(analyzeMetadata("a, b", "c, d", "photo,edit", {}).keywordFieldHasSpacesAfterCommas);
}

} // namespace
