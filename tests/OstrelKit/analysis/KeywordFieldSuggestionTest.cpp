/*
 * Tests suggestKeywordField, which builds a comma-separated keyword field from ranked keywords
 * within a character limit. It skips words already in the title or subtitle, and it reports the
 * words added and removed against the current field. inOrder builds a list whose popularity alone
 * fixes the ranking.
 */
#include "OstrelKit/analysis/KeywordFieldSuggestion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

using Words = std::vector<std::string>;

Keyword keyword(std::string text, std::optional<int> popularity = std::nullopt,
                std::optional<int> relevance = std::nullopt, std::optional<int> difficulty = std::nullopt)
{
    // C++20 designators must follow Keyword's member order, which differs from this function's
    // argument order.
    return Keyword{.text = std::move(text), .difficulty = difficulty, .popularity = popularity, .relevance = relevance};
}

// Texts in the order given: popularity falls with each, no scores.
std::vector<Keyword> inOrder(const Words& texts)
{
    std::vector<Keyword> keywords;
    // Popularity runs from the count down to 1, so no two keywords tie and the list order is the
    // ranking.
    int popularity = static_cast<int>(texts.size());
    for (const std::string& text : texts)
        keywords.push_back(keyword(text, popularity--));
    return keywords;
}

TEST(SuggestKeywordField, OrdersScoredKeywordsFirstThenPopularityThenText)
{
    const std::vector<Keyword> keywords{
        keyword("zeta", 5),           // unscored, popular
        keyword("alpha", 2, 5, 5),    // score 2
        keyword("beth", 4, 5, 2),     // score 10, popularity 4
        keyword("gamma", 3, 4, 0),    // difficulty 0: unscored
        keyword("Delta", 5),          // unscored, same popularity as zeta: text decides, lower-cased
        keyword("eta"),               // unscored, popularity counts as 0
        keyword("beta", 4, 5, 2),     // ties with beth on score and popularity: text decides
        keyword("iota", 1, 1, 5),     // the lowest score still beats every unscored keyword
    };
    // Output words are lower-cased. beta and beth tie at 10, then come alpha and iota. The
    // unscored follow by popularity: delta and zeta at 5, gamma at 3, eta at 0.
    EXPECT_EQ(suggestKeywordField("", "", "", keywords, 100).field, "beta,beth,alpha,iota,delta,zeta,gamma,eta");
}

TEST(SuggestKeywordField, SkipsWordsOfTitleAndSubtitleAndRepeats)
{
    const auto suggestion = suggestKeywordField("Photo Lab", "Caf\u00E9 filters",
                                                "", inOrder({"photo editor", "Editor's pick", "cafe filter"}), 100);
    EXPECT_EQ(suggestion.field, "editor,s,pick,filter");
}

TEST(SuggestKeywordField, SuggestsNothingOfAnEmoji)
{
    EXPECT_EQ(suggestKeywordField("", "", "", inOrder({"rain \u2764\uFE0F", "\U0001F44D\U0001F3FD sun"}), 100).field,
              "rain,sun");
}

struct FitCase {
    const char* label;
    Words keywords; // best first
    std::size_t limit;
    std::string field;
};

class SuggestKeywordFieldFit : public testing::TestWithParam<FitCase> {};

TEST_P(SuggestKeywordFieldFit, TakesEveryWordThatStillFits)
{
    EXPECT_EQ(suggestKeywordField("", "", "", inOrder(GetParam().keywords), GetParam().limit).field,
              GetParam().field);
}

const std::string a98(98, 'a');
const std::string a100(100, 'a');
const std::string a101(101, 'a');

// Words are taken greedily, each costing its length plus one comma after the first. a98 + ",bb" is
// 101, which is over 100, but a98 + ",c" is exactly 100. The CJK pair costs 2 + 1 + 3 = 6
// characters, though it takes 16 bytes in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuggestKeywordFieldFit,
    testing::Values(FitCase{"FirstWordOfExactlyTheLimit", {a100, "b"}, 100, a100},
                    FitCase{"FirstWordOverTheLimitIsPassedOver", {a101, "b"}, 100, "b"},
                    FitCase{"CommaCountsOneWordOfOneFits", {a98, "bb", "c", "d"}, 100, a98 + ",c"},
                    FitCase{"ShorterLaterWordsFillTheRoom", {"abcd", "efghij", "kl", "m"}, 9, "abcd,kl,m"},
                    FitCase{"LengthInCharactersNotBytes",
                            {"\u5199\u771F", "\u30A2\u30D7\u30EA", "x"}, 6, "\u5199\u771F,\u30A2\u30D7\u30EA"},
                    FitCase{"ZeroLimitTakesNothing", {"a"}, 0, ""}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(SuggestKeywordField, ListsAddedAndRemovedWordsAgainstTheCurrentField)
{
    // Current words are compared without case: Photo matches photo, and Filter is reported removed
    // in lower case.
    const auto suggestion = suggestKeywordField("", "", "Photo,Filter", inOrder({"photo edit"}), 100);
    // Current words are trimmed and their repeats dropped, so "b, a ,b,A" yields b then a.
    EXPECT_EQ(suggestion, (KeywordFieldSuggestion{"photo,edit", {"edit"}, {"filter"}}));

    // Without keywords the proposal is empty and drops every distinct current word.
    EXPECT_EQ(suggestKeywordField("", "", "b, a ,b,A", {}, 100), (KeywordFieldSuggestion{"", {}, {"b", "a"}}));
}

} // namespace
