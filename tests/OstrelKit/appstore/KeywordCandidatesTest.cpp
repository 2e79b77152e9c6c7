/*
 * Tests discovery::stopwords, discovery::words and candidateKeywords. The tables expect words to
 * case-fold text and to split it wherever a character is not a letter or digit. They expect it to
 * count length in user-perceived characters, dropping pieces shorter than three, and to drop
 * stopwords and digit-only pieces that fit a signed 64-bit integer. candidateKeywords is expected
 * to list name words, adjacent name pairs, trimmed whole genres, then repeated description words
 * and pairs, without duplicates and cut at the cap. Several cases check that equal text in
 * composed and decomposed form counts as one word.
 */
#include "OstrelKit/appstore/KeywordCandidates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using namespace ostrel;
using testing::Contains;
using testing::ElementsAreArray;
using testing::Not;

namespace {

using Texts = std::vector<std::string>;

template<typename Case>
std::string labelOf(const testing::TestParamInfo<Case>& info)
{
    // gtest uses this label as the instance name, so every case label must be a valid test-name
    // identifier.
    return info.param.label;
}

// --- stopwords ----------------------------------------------------------------------------------

TEST(StopwordsTest, HoldsTheSeventyLowerCaseWords)
{
    // Every entry is plain ASCII lowercase, and single letters such as "a" are not in the set; the
    // word length rule handles those.
    const auto& words = discovery::stopwords();
    EXPECT_EQ(words.size(), 70u);
    for (const std::string& word : words) {
        EXPECT_TRUE(std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            << word;
    }
    for (const char* word : {"the", "iphone", "ipad", "easily", "off", "their"})
        EXPECT_TRUE(words.contains(word)) << word;
    for (const char* word : {"pro", "photo", "a", "free!"})
        EXPECT_FALSE(words.contains(word)) << word;
}

// --- words --------------------------------------------------------------------------------------

struct WordsCase {
    const char* label;
    friend void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.label; }
    std::string text;
    Texts expected;
};

class WordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(WordsTest, KeepsUsableWordsInOrder)
{
    EXPECT_THAT(discovery::words(GetParam().text), ElementsAreArray(GetParam().expected));
}

// Int64Boundary keeps 9223372036854775808 and drops the largest int64 value, so digit-only pieces
// go exactly when they fit, leading zeros included. Signs are separators, and non-ASCII digit
// pieces stay. Length counts user-perceived characters: a two-character Japanese word goes, and a
// decomposed "é" is one character. Case folding follows full Unicode rules (dotted capital I,
// capital sharp s, final sigma), and emoji, including joined sequences, only separate words.
INSTANTIATE_TEST_SUITE_P(Cases, WordsTest, testing::Values(
    WordsCase{"ListingTitle", "The 2024 Best App for iPad: Garden Planner Pro, 4K & 100% free!",
              {"garden", "planner", "pro"}},
    WordsCase{"Empty", "", {}},
    WordsCase{"ShortPiecesGo", "ab CD efg h", {"efg"}},
    WordsCase{"StopwordsInAnyCase", "THE Apps For Your iPhone", {}},
    WordsCase{"RepeatsKept", "\u00DCber-App \u00FCber", {"\u00FCber", "\u00FCber"}},
    WordsCase{"LineBreaksAndTabsSeparate", "alpha\nbeta\r\ngamma\tdelta",
              {"alpha", "beta", "gamma", "delta"}},
    WordsCase{"DigitsInsideAWordStay", "mp3 player 2024", {"mp3", "player"}},
    WordsCase{"TwentyDigitsDoNotFit", "12345678901234567890 tracks",
              {"12345678901234567890", "tracks"}},
    WordsCase{"Int64Boundary", "9223372036854775807 9223372036854775808", {"9223372036854775808"}},
    WordsCase{"LeadingZerosStillFit", "000000000000000000000042", {}},
    WordsCase{"SignsAreSeparators", "-2024 +365 x-500", {}},
    WordsCase{"NonAsciiDigitsStay", "\u0662\u0660\u0662\u0664 \uFF12\uFF10\uFF12\uFF14",
              {"\u0662\u0660\u0662\u0664", "\uFF12\uFF10\uFF12\uFF14"}},
    WordsCase{"DecomposedAccentIsOneCharacter", "e\u0301t e\u0301te\u0301", {"e\u0301te\u0301"}},
    WordsCase{"DottedCapitalI", "\u0130ZM\u0130R", {"i\u0307zmi\u0307r"}},
    WordsCase{"CapitalSharpS", "STRA\u1E9EE", {"stra\u00DFe"}},
    WordsCase{"GreekFinalSigma", "ΟΔΟΣ", {"οδος"}},
    WordsCase{"JapaneseTwoCharacterWordGoes", "写真 編集アプリ", {"編集アプリ"}},
    WordsCase{"DevanagariCountsClusters", "हिंदी संपादक", {"संपादक"}},
    WordsCase{"EmojiSeparates", "sun\U0001F600moon \U0001F468\u200D\U0001F469\u200D\U0001F467family",
              {"sun", "moon", "family"}}),
    labelOf<WordsCase>);

// --- candidates ---------------------------------------------------------------------------------

const char* const kName = "Photo Editor - Filters & Effects";
const Texts kGenres{"Photo & Video", "Graphics & Design"};
const char* const kDescription =
    "Edit photos with filters. Photo filters, photo effects and more. Edit photo filters fast.";
// For these inputs the order runs: name words, adjacent name pairs, genres kept whole, then
// description words seen at least twice. Only "edit" is new among those, because "filters" and
// "photo" already appear. Last come description pairs seen at least twice: "filters photo" and
// "photo filters", twice each, in ascending text order.
const Texts kAllCandidates{"photo",          "editor",         "filters",          "effects",
                           "photo editor",   "editor filters", "filters effects",  "photo & video",
                           "graphics & design", "edit",        "filters photo",    "photo filters"};

class CandidateCapTest : public testing::TestWithParam<int> {};

TEST_P(CandidateCapTest, KeepsTheFirstCapCandidatesInOrder)
{
    const int cap = GetParam();
    // A negative cap counts as 0, and a cap beyond the 12 candidates keeps all 12; for example a
    // cap of 11 drops only "photo filters".
    const std::size_t kept = std::clamp<std::size_t>(cap < 0 ? 0 : cap, 0, kAllCandidates.size());
    const Texts expected(kAllCandidates.begin(), kAllCandidates.begin() + kept);
    EXPECT_THAT(candidateKeywords(kName, kGenres, kDescription, cap), ElementsAreArray(expected));
}

// 12 and 11 sit at and just under the total; 30 and -3 lie outside the range.
INSTANTIATE_TEST_SUITE_P(Caps, CandidateCapTest, testing::Values(30, 12, 11, 5, 1, 0, -3));

struct CandidateCase {
    const char* label;
    friend void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.label; }
    std::string name;
    Texts genres;
    std::string description;
    Texts expected;
};

class CandidateKeywordsTest : public testing::TestWithParam<CandidateCase> {};

TEST_P(CandidateKeywordsTest, BuildsDistinctCandidatesInOrder)
{
    const CandidateCase& c = GetParam();
    // A cap of 30 exceeds every expected list here, so these cases check order and deduplication
    // only.
    EXPECT_THAT(candidateKeywords(c.name, c.genres, c.description, 30), ElementsAreArray(c.expected));
}

// Genres are trimmed of tabs and Unicode blanks and case-folded before deduplication, and a
// blank-only genre yields nothing. A genre equal to a name word is not repeated. For composed and
// decomposed spellings of one word, the first spelling seen is the one kept. Name and description
// pairs are formed after stopwords and short pieces are removed, so "Garden for the 2024 Planner"
// pairs "garden" with "planner".
INSTANTIATE_TEST_SUITE_P(Cases, CandidateKeywordsTest, testing::Values(
    CandidateCase{"Empty", "", {}, "", {}},
    CandidateCase{"RepeatedNameWordPairsWithItself", "Photo Photo Editor", {}, "",
                  {"photo", "editor", "photo photo", "photo editor"}},
    CandidateCase{"NamePairsFormedAfterFiltering", "Garden for the 2024 Planner", {}, "",
                  {"garden", "planner", "garden planner"}},
    CandidateCase{"GenreTrimmedBeforeDeduplication", "", {"Finance", " Finance "}, "", {"finance"}},
    CandidateCase{"GenreTrimsTabsAndUnicodeBlanks", "", {"\tFinance\u00A0", "FINANCE", "  \t\u3000"}, "",
                  {"finance"}},
    CandidateCase{"GenreKeptWhole", "", {"Photo & Video"}, "", {"photo & video"}},
    CandidateCase{"GenreSameAsNameWord", "Finance Tracker", {"Finance"}, "",
                  {"finance", "tracker", "finance tracker"}},
    CandidateCase{"SingleDescriptionWordsNeverCandidates", "", {}, "alpha beta gamma delta", {}},
    CandidateCase{"DescriptionTiesByTextAscending", "", {}, "zebra apple zebra apple",
                  {"apple", "zebra", "zebra apple"}},
    CandidateCase{"DescriptionPairsFormedAfterFiltering", "", {},
                  "Garden and the planner. Garden planner!",
                  {"garden", "planner", "garden planner"}},
    CandidateCase{"DecomposedNameWordEqualsComposed", "Cafe\u0301 Caf\u00E9", {}, "",
                  {"cafe\u0301", "cafe\u0301 caf\u00E9"}},
    CandidateCase{"DecomposedDescriptionWordCountsWithComposed", "", {}, "Caf\u00E9 cafe\u0301",
                  {"caf\u00E9"}},
    // Sorted by raw bytes the decomposed "éclair" (starting with "e") would come before "zebra".
    CandidateCase{"TiesCompareComposedScalars", "", {}, "e\u0301clair zebra e\u0301clair zebra",
                  {"zebra", "e\u0301clair", "e\u0301clair zebra"}},
    // Scripts without case, with case, with a final letter form, and with combining vowel signs.
    CandidateCase{"Japanese", "写真編集 カメラ", {"写真/ビデオ"}, "",
                  {"写真編集", "カメラ", "写真編集 カメラ", "写真/ビデオ"}},
    CandidateCase{"Cyrillic", "Фото: Фильтры и Эффекты", {"Фото и видео"}, "",
                  {"фото", "фильтры", "эффекты", "фото фильтры", "фильтры эффекты", "фото и видео"}},
    CandidateCase{"GreekWithFinalSigma", "ΟΔΟΣ ΧΑΡΤΗΣ", {}, "", {"οδος", "χαρτης", "οδος χαρτης"}},
    // "हिंदी" has five code points but only two user-perceived characters.
    CandidateCase{"DevanagariWithCombiningMarks", "संपादक हिंदी कैमरा", {}, "",
                  {"संपादक", "कैमरा", "संपादक कैमरा"}},
    CandidateCase{"EmojiSeparatesWords", "Sun\U0001F600Moon \U0001F4F7Camera", {}, "",
                  {"sun", "moon", "camera", "sun moon", "moon camera"}}),
    labelOf<CandidateCase>);

// Each word `times` times, round robin: "w1 w2 … wn w1 w2 … wn …".
std::string roundRobin(const Texts& words, int times)
{
    // Adjacent words w1 w2 appear `times` times, while the wrap-around pair "wn w1" appears only
    // times - 1; with 3 rounds of "aaa"…"ttt", "ttt aaa" occurs twice.
    std::string text;
    for (int round = 0; round < times; ++round) {
        for (const std::string& word : words)
            text += word + ' ';
    }
    return text;
}

// For example ('b', 'o') gives "bbb" through "ooo", 14 words.
Texts tripleLetterWords(char first, char last)
{
    Texts words;
    for (char c = first; c <= last; ++c)
        words.emplace_back(3, c);
    return words;
}

TEST(CandidateDescriptionTest, WordOfferedEarlierStillTakesOneOfTheFifteenPlaces)
{
    Texts frequent{"alpha"};
    const Texts others = tripleLetterWords('b', 'o'); // 14 words
    frequent.insert(frequent.end(), others.begin(), others.end());
    // "alpha" and the 14 others occur three times each and "zzz" twice, so "zzz" ranks 16th among
    // description words.
    const std::string description = roundRobin(frequent, 3) + "zzz zzz";

    // A cap of 100 is above the result size, so only the fifteen-place limit on description words
    // cuts.
    const Texts result = candidateKeywords("Alpha", {}, description, 100);

    ASSERT_GE(result.size(), 15u);
    EXPECT_EQ(result[0], "alpha");
    // Tied at three occurrences, the new words follow in ascending text order.
    EXPECT_EQ(Texts(result.begin() + 1, result.begin() + 15), others);
    EXPECT_THAT(result, Not(Contains("zzz"))); // 16th by count, though only 14 new words came before
    // "alpha bbb" occurs three times, so it is still offered as a pair.
    EXPECT_THAT(result, Contains("alpha bbb"));
}

TEST(CandidateDescriptionTest, RepeatedPairIsOfferedBeyondTheFifteenPlaces)
{
    // Twenty words seen three times take the fifteen word places ahead of "solar" and "panel"
    // (twice each), yet the pair is still offered, so pairs are not limited to those places.
    const std::string description = roundRobin(tripleLetterWords('a', 't'), 3) + "solar panel solar panel";

    const Texts result = candidateKeywords("", {}, description, 100);

    EXPECT_THAT(result, Contains("solar panel"));
    EXPECT_THAT(result, Not(Contains("solar")));
    EXPECT_THAT(result, Not(Contains("panel")));
    EXPECT_THAT(result, Not(Contains("panel solar"))); // occurs once
    // Pairs seen twice follow those seen three times, and sort by text among themselves.
    ASSERT_GE(result.size(), 2u);
    // "ttt aaa" is the wrap-around pair seen twice; "ttt solar" and "panel solar" occur once and
    // are absent.
    EXPECT_EQ(Texts(result.end() - 2, result.end()), (Texts{"solar panel", "ttt aaa"}));
}

TEST(CandidateDescriptionTest, CapStopsDescriptionPairs)
{
    // Words "aaa" to "ooo" fill indices 0 to 14. Pairs seen three times then follow in text order,
    // "aaa bbb" at 15 to "ooo ppp" at 29, and the cap of 30 cuts the rest.
    const std::string description = roundRobin(tripleLetterWords('a', 't'), 3);

    const Texts result = candidateKeywords("", {}, description, 30);

    ASSERT_EQ(result.size(), 30u);
    EXPECT_EQ(result[14], "ooo");
    EXPECT_EQ(result[15], "aaa bbb");
    EXPECT_EQ(result[29], "ooo ppp");
}

} // namespace
