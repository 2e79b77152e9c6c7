/*
 * Parameterized tests for Unicode text helpers: case mapping, case and diacritic folding, NFC
 * composition, canonical equality and ordering, grapheme counting, code point classes, splitting
 * and trimming. Each table row carries a `label` that `labelOf` turns into the generated test's
 * name and that `PrintTo` prints on failure in place of the raw bytes. Several rows feed
 * ill-formed UTF-8 to pin down that such a byte becomes U+FFFD or acts as a separator.
 */
#include "OstrelKit/base/UnicodeText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

// Shared by the lowercase, uppercase, folding, NFC and trimming suites; gtest finds the friend
// `PrintTo` by argument-dependent lookup.
struct Mapping {
    const char* label;
    friend void PrintTo(const Mapping& c, std::ostream* os) { *os << c.label; }
    std::string input;
    std::string expected;
};

// gtest test names may hold only letters, digits and underscores, so every label is written that
// way.
template<typename Case>
std::string labelOf(const testing::TestParamInfo<Case>& info)
{
    return info.param.label;
}

// --- case mapping -------------------------------------------------------------------------------

class LowercasedTest : public testing::TestWithParam<Mapping> {};

TEST_P(LowercasedTest, AppliesTheFullLocaleIndependentMapping)
{
    EXPECT_EQ(lowercased(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LowercasedTest, testing::Values(
    Mapping{"Ascii", "Photo EDITOR 4K!", "photo editor 4k!"},
    Mapping{"DottedCapitalIKeepsItsDot", "\u0130STANBUL", "i\u0307stanbul"},
    Mapping{"CapitalIIsNotDotless", "IRMAK", "irmak"},
    Mapping{"CapitalSharpS", "STRA\u1E9EE", "stra\u00DFe"},
    Mapping{"GreekFinalSigma", "\u039F\u0394\u039F\u03A3 \u03A3\u039F\u03A6\u0399\u0391",
            "\u03BF\u03B4\u03BF\u03C2 \u03C3\u03BF\u03C6\u03B9\u03B1"},
    Mapping{"Cyrillic", "\u0424\u041E\u0422\u041E", "\u0444\u043E\u0442\u043E"},
    Mapping{"TitlecaseDigraph", "\u01C5\u01C4", "\u01C6\u01C6"},
    Mapping{"CaselessScriptsUnchanged", "\u5199\u771F \u0939\u093F\u0902\u0926\u0940 \U0001F600",
            "\u5199\u771F \u0939\u093F\u0902\u0926\u0940 \U0001F600"},
    Mapping{"IllFormedByteBecomesReplacement", "A\xFF" "B", "a\uFFFD" "b"}),
    labelOf<Mapping>);

class UppercasedTest : public testing::TestWithParam<Mapping> {};

TEST_P(UppercasedTest, AppliesTheFullLocaleIndependentMapping)
{
    // Uppercasing can also lengthen text: ß becomes "SS" and the fi ligature becomes "FI".
    EXPECT_EQ(uppercased(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UppercasedTest, testing::Values(
    Mapping{"Ascii", "us", "US"},
    Mapping{"SmallIIsNotDotted", "istanbul", "ISTANBUL"},
    Mapping{"SharpSExpands", "stra\u00DFe", "STRASSE"},
    Mapping{"LigatureExpands", "\uFB01lter", "FILTER"},
    Mapping{"Greek", "\u03BF\u03B4\u03BF\u03C2", "\u039F\u0394\u039F\u03A3"}),
    labelOf<Mapping>);

class CaseAndDiacriticFoldedTest : public testing::TestWithParam<Mapping> {};

TEST_P(CaseAndDiacriticFoldedTest, RemovesCaseAndDiacriticsOnly)
{
    // Only marks that come from a canonical decomposition are removed, so Ø and Ł, which have
    // none, stay as letters. A kana voicing mark recomposes into the voiced kana instead of being
    // dropped, and Hangul and Devanagari text comes back unchanged.
    EXPECT_EQ(caseAndDiacriticFolded(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseAndDiacriticFoldedTest, testing::Values(
    Mapping{"Ascii", "Photo-Editor: Pro 2", "photo-editor: pro 2"},
    Mapping{"ComposedAccent", "Caf\u00E9", "cafe"},
    Mapping{"DecomposedAccent", "CAFE\u0301", "cafe"},
    Mapping{"StackedMarks", "\u1EAC\u00C5ngstr\u00F6m", "aangstrom"},
    Mapping{"SharpSFoldsToSs", "Stra\u00DFe", "strasse"},
    Mapping{"DottedCapitalILosesItsDot", "\u0130stanbul", "istanbul"},
    Mapping{"GreekTonosAndFinalSigma", "\u038C\u03A3\u039F\u03A3", "\u03BF\u03C3\u03BF\u03C3"},
    Mapping{"LettersWithoutDecompositionStay", "\u00D8l \u0141\u00F3d\u017A", "\u00F8l \u0142odz"},
    Mapping{"KanaVoicingMarksStay", "\u30A2\u30D7\u30EA \u304B\u3099", "\u30A2\u30D7\u30EA \u304C"},
    Mapping{"VowelSignsThatSpellALetterStay", "\u0915\u094D\u0937\u093F\u0902\u0926\u0940", "\u0915\u094D\u0937\u093F\u0902\u0926\u0940"},
    Mapping{"HangulRecomposed", "\uD55C\uAE00", "\uD55C\uAE00"},
    Mapping{"EmojiUnchanged", "\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD"}),
    labelOf<Mapping>);

// --- canonical equivalence ----------------------------------------------------------------------

class NfcTest : public testing::TestWithParam<Mapping> {};

TEST_P(NfcTest, ComposesCanonically)
{
    // Marks are reordered by combining class before composing, and the Kelvin and Angstrom signs
    // map to K and Å; compatibility forms such as the fi ligature and ½ stay as they are.
    EXPECT_EQ(nfc(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NfcTest, testing::Values(
    Mapping{"AsciiUnchanged", "plain text", "plain text"},
    Mapping{"CombiningAcute", "cafe\u0301", "caf\u00E9"},
    Mapping{"ComposedUnchanged", "caf\u00E9", "caf\u00E9"},
    Mapping{"MarksReorderedThenComposed", "a\u0302\u0323", "\u1EAD"},
    Mapping{"HangulJamo", "\u1100\u1161", "\uAC00"},
    Mapping{"KelvinSignIsLetterK", "\u212A", "K"},
    Mapping{"AngstromSign", "\u212B", "\u00C5"},
    Mapping{"CompatibilityFormsKept", "\uFB01 \u00BD", "\uFB01 \u00BD"},
    Mapping{"IllFormedByteBecomesReplacement", "e\xC3", "e\uFFFD"}),
    labelOf<Mapping>);

TEST(CanonicalComparisonTest, EquivalentTextsAreEqual)
{
    EXPECT_TRUE(canonicallyEqual("cafe\u0301", "caf\u00E9"));
    EXPECT_TRUE(canonicallyEqual("\u212B", "\u00C5"));
    EXPECT_TRUE(canonicallyEqual("a\u0302\u0323", "a\u0323\u0302"));
    EXPECT_FALSE(canonicallyEqual("caf\u00E9", "cafe"));
    EXPECT_FALSE(canonicallyEqual("Caf\u00E9", "caf\u00E9"));
    EXPECT_FALSE(canonicallyEqual("\uFB01", "fi")); // compatibility, not canonical
}

struct Ordering {
    const char* label;
    friend void PrintTo(const Ordering& c, std::ostream* os) { *os << c.label; }
    std::string a;
    std::string b;
    std::strong_ordering expected;
};

class CompareCanonicallyTest : public testing::TestWithParam<Ordering> {};

TEST_P(CompareCanonicallyTest, OrdersByScalarValuesOfTheComposedForm)
{
    const Ordering& c = GetParam();
    // Comparing in both directions checks the result is antisymmetric: `0 <=> expected` is the
    // reversed ordering.
    EXPECT_TRUE(compareCanonically(c.a, c.b) == c.expected);
    EXPECT_TRUE(compareCanonically(c.b, c.a) == 0 <=> c.expected);
}

// Ordering is by scalar values after NFC, so uppercase ASCII sorts before lowercase. U+FF21 is
// below U+10000 as a scalar, although UTF-16 code units would put U+10000 first through its D800
// lead surrogate.
INSTANTIATE_TEST_SUITE_P(Cases, CompareCanonicallyTest, testing::Values(
    Ordering{"Ascii", "apple", "banana", std::strong_ordering::less},
    Ordering{"UpperBeforeLower", "Zebra", "apple", std::strong_ordering::less},
    Ordering{"PrefixFirst", "photo", "photos", std::strong_ordering::less},
    Ordering{"Equivalent", "cafe\u0301", "caf\u00E9", std::strong_ordering::equal},
    // Raw bytes would put the decomposed "é" (starting with "e") before "f".
    Ordering{"DecomposedSortsAsComposed", "e\u0301", "f", std::strong_ordering::greater},
    Ordering{"ScalarNotUtf16Order", "\uFF21", "\U00010000", std::strong_ordering::less}),
    labelOf<Ordering>);

// --- graphemes and categories -------------------------------------------------------------------

struct Count {
    const char* label;
    friend void PrintTo(const Count& c, std::ostream* os) { *os << c.label; }
    std::string text;
    std::size_t expected;
};

class GraphemeCountTest : public testing::TestWithParam<Count> {};

TEST_P(GraphemeCountTest, CountsUserPerceivedCharacters)
{
    // CR LF is one cluster, the five Devanagari code points form two, and a flag pair, a ZWJ
    // family and an emoji with a skin tone each count as one.
    EXPECT_EQ(graphemeCount(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphemeCountTest, testing::Values(
    Count{"Empty", "", 0},
    Count{"Ascii", "abc", 3},
    Count{"CrLfIsOne", "a\r\nb", 3},
    Count{"ComposedAcute", "\u00E9", 1},
    Count{"DecomposedAcute", "e\u0301", 1},
    Count{"StackedMarks", "a\u0323\u0302", 1},
    Count{"DevanagariVowelSignsAndAnusvara", "\u0939\u093F\u0902\u0926\u0940", 2},
    Count{"Japanese", "\u5199\u771F\u3092\u7DE8\u96C6", 5},
    Count{"HangulJamo", "\u1100\u1161\u11A8", 1},
    Count{"FlagIsOne", "\U0001F1E9\U0001F1EA", 1},
    Count{"ZwjFamilyIsOne", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},
    Count{"SkinToneIsOne", "\U0001F44D\U0001F3FD", 1}),
    labelOf<Count>);

struct CodePointClass {
    const char* label;
    friend void PrintTo(const CodePointClass& value, std::ostream* os) { *os << value.label; }
    char32_t c;
    bool letterMarkOrNumber;
    bool horizontalWhitespace;
    bool whitespaceOrNewline;
};

class CodePointClassTest : public testing::TestWithParam<CodePointClass> {};

TEST_P(CodePointClassTest, FollowsGeneralCategories)
{
    // The three predicates are checked on their own; in every row horizontal whitespace implies
    // `isWhitespaceOrNewline`. Combining marks, vowel signs, fractions and roman numerals count as
    // letter, mark or number, while zero-width space and ZWJ count as none of the three classes.
    const CodePointClass& c = GetParam();
    EXPECT_EQ(isLetterMarkOrNumber(c.c), c.letterMarkOrNumber);
    EXPECT_EQ(isHorizontalWhitespace(c.c), c.horizontalWhitespace);
    EXPECT_EQ(isWhitespaceOrNewline(c.c), c.whitespaceOrNewline);
}

INSTANTIATE_TEST_SUITE_P(Cases, CodePointClassTest, testing::Values(
    CodePointClass{"LatinLetter", U'a', true, false, false},
    CodePointClass{"AsciiDigit", U'7', true, false, false},
    CodePointClass{"CombiningAcute", U'\u0301', true, false, false},
    CodePointClass{"DevanagariVowelSign", U'\u093F', true, false, false},
    CodePointClass{"ArabicIndicDigit", U'\u0663', true, false, false},
    CodePointClass{"VulgarFraction", U'\u00BD', true, false, false},
    CodePointClass{"RomanNumeral", U'\u2167', true, false, false},
    CodePointClass{"Hiragana", U'\u3042', true, false, false},
    CodePointClass{"ProlongedSoundMark", U'\u30FC', true, false, false},
    CodePointClass{"Ampersand", U'&', false, false, false},
    CodePointClass{"Plus", U'+', false, false, false},
    CodePointClass{"Hyphen", U'-', false, false, false},
    CodePointClass{"Emoji", U'\U0001F600', false, false, false},
    CodePointClass{"ZeroWidthJoiner", U'\u200D', false, false, false},
    CodePointClass{"ZeroWidthSpace", U'\u200B', false, false, false},
    CodePointClass{"Replacement", U'\uFFFD', false, false, false},
    CodePointClass{"Unassigned", U'\U000E0FFF', false, false, false},
    CodePointClass{"Space", U' ', false, true, true},
    CodePointClass{"Tab", U'\t', false, true, true},
    CodePointClass{"NoBreakSpace", U'\u00A0', false, true, true},
    CodePointClass{"IdeographicSpace", U'\u3000', false, true, true},
    CodePointClass{"LineFeed", U'\n', false, false, true},
    CodePointClass{"VerticalTab", U'\v', false, false, true},
    CodePointClass{"NextLine", U'\u0085', false, false, true},
    CodePointClass{"LineSeparator", U'\u2028', false, false, true}),
    labelOf<CodePointClass>);

// --- splitting and trimming ---------------------------------------------------------------------

struct Split {
    const char* label;
    friend void PrintTo(const Split& c, std::ostream* os) { *os << c.label; }
    std::string text;
    std::vector<std::string> expected;
};

class SplitAlphanumericTest : public testing::TestWithParam<Split> {};

TEST_P(SplitAlphanumericTest, SplitsAtEveryOtherCodePoint)
{
    // Every code point that is not a letter, mark or number ends a piece, so adjacent separators
    // give empty strings, separators at the edges give leading or trailing empties, and empty
    // input gives one empty piece. In the ZWJ row, man, ZWJ and woman are three separators and
    // leave two empties; an ill-formed byte counts as a single separator.
    EXPECT_EQ(splitAlphanumeric(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitAlphanumericTest, testing::Values(
    Split{"Empty", "", {""}},
    Split{"OneWord", "photo", {"photo"}},
    Split{"EdgeAndAdjacentSeparators", " a  b.", {"", "a", "", "b", ""}},
    Split{"SymbolsAndPunctuation", "Photo&Video+4K", {"Photo", "Video", "4K"}},
    Split{"LineBreaks", "one\r\ntwo", {"one", "", "two"}},
    Split{"CombiningMarkStaysInWord", "cafe\u0301 bar", {"cafe\u0301", "bar"}},
    Split{"EmojiSeparates", "sun\U0001F600moon", {"sun", "moon"}},
    Split{"ZwjSequenceSeparatesPerCodePoint", "a\U0001F468\u200D\U0001F469b", {"a", "", "", "b"}},
    Split{"NoBreakSpaceSeparates", "a\u00A0b", {"a", "b"}},
    Split{"IllFormedByteSeparates", "a\xFF" "b", {"a", "b"}}),
    labelOf<Split>);

class TrimHorizontalWhitespaceTest : public testing::TestWithParam<Mapping> {};

TEST_P(TrimHorizontalWhitespaceTest, RemovesBlanksAndTabsAtBothEnds)
{
    // Only horizontal whitespace is trimmed, including the no-break and ideographic spaces; line
    // breaks and zero-width spaces at the edges stay. The last row shows an ill-formed byte inside
    // the kept text still becomes U+FFFD.
    EXPECT_EQ(trimHorizontalWhitespace(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimHorizontalWhitespaceTest, testing::Values(
    Mapping{"Empty", "", ""},
    Mapping{"OnlyBlanks", " \t \u3000", ""},
    Mapping{"BlanksAndTabs", " \tfinance\t ", "finance"},
    Mapping{"UnicodeSpaces", "\u00A0\u2003finance\u3000", "finance"},
    Mapping{"InnerBlanksStay", "  photo & video ", "photo & video"},
    Mapping{"LineBreaksStay", "\nfinance\r\n", "\nfinance\r\n"},
    Mapping{"ZeroWidthSpaceStays", "\u200Bx\u200B", "\u200Bx\u200B"},
    Mapping{"IllFormedInsideBecomesReplacement", " a\xFF ", "a\uFFFD"}),
    labelOf<Mapping>);

class TrimWhitespaceAndNewlinesTest : public testing::TestWithParam<Mapping> {};

TEST_P(TrimWhitespaceAndNewlinesTest, RemovesWhitespaceAndLineBreaksAtBothEnds)
{
    // Also removes NEL, the line and paragraph separators, vertical tab and form feed from both
    // ends, while the inner space stays.
    EXPECT_EQ(trimWhitespaceAndNewlines(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimWhitespaceAndNewlinesTest, testing::Values(
    Mapping{"Empty", "", ""},
    Mapping{"LineBreaks", "\r\n proj123 \n", "proj123"},
    Mapping{"UnicodeSeparators", "\u0085\u2028x y\u2029\v\f", "x y"},
    Mapping{"OnlyWhitespace", " \n\t", ""}),
    labelOf<Mapping>);

} // namespace
