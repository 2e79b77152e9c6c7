/*
 * Builds a suggested keyword field in three steps: rank the keywords, take their words greedily
 * while the field stays within the limit, then compare the proposal with the current field. Title
 * and subtitle words seed the set of used words, so they are never proposed. Each word that is
 * taken joins that set, so it appears only once.
 */
#include "OstrelKit/analysis/KeywordFieldSuggestion.h"

#include "OstrelKit/analysis/MetadataAnalysis.h"
#include "OstrelKit/appstore/Ranking.h"
#include "OstrelKit/base/UnicodeText.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace ostrel {

namespace {

struct RankedKeyword {
    const Keyword* keyword;
    std::optional<double> score;
    int popularity;
    std::string sortText;
};

} // namespace

KeywordFieldSuggestion suggestKeywordField(std::string_view title, std::string_view subtitle,
                                           std::string_view currentField, const std::vector<Keyword>& keywords,
                                           std::size_t limit)
{
    std::vector<RankedKeyword> ranked;
    ranked.reserve(keywords.size());
    for (const Keyword& keyword : keywords)
        ranked.push_back({&keyword, keywordValue(keyword.popularity, keyword.relevance, keyword.difficulty),
                          keyword.popularity.value_or(0), lowercased(keyword.text)});
    // Keywords with a score sort before those without. Two unscored keywords go straight to
    // popularity, since their scores cannot be compared.
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedKeyword& a, const RankedKeyword& b) {
        if (a.score.has_value() != b.score.has_value())
            return a.score.has_value();
        if (a.score && *a.score != *b.score)
            return *a.score > *b.score;
        if (a.popularity != b.popularity)
            return a.popularity > b.popularity;
        return a.sortText < b.sortText; // bytes: code-point order
    });

    // Words of the title and subtitle already count for search.
    std::unordered_set<std::string> used;
    for (const std::string_view text : {title, subtitle})
        for (std::string& word : metadataWords(text))
            used.insert(std::move(word));

    KeywordFieldSuggestion suggestion;
    std::vector<std::string> proposed;
    std::size_t length = 0;
    for (const RankedKeyword& entry : ranked) {
        for (std::string& word : metadataWords(entry.keyword->text)) {
            if (used.contains(word))
                continue;
            const std::size_t wordLength = MetadataLimits::length(word);
            // The comma before a word counts as one character. With limit 10 and "photo" (5)
            // taken, "editor" needs 5+1+6 = 12 and is skipped, while "app" needs 9 and fits. A
            // single word longer than the limit is skipped even when the field is empty.
            const std::size_t grown = proposed.empty() ? wordLength : length + 1 + wordLength;
            if (grown > limit)
                continue;
            if (!proposed.empty())
                suggestion.field += ',';
            suggestion.field += word;
            length = grown;
            used.insert(word);
            proposed.push_back(std::move(word));
        }
    }

    const std::vector<std::string> currentWords = metadataWords(currentField);
    const std::unordered_set<std::string> current(currentWords.begin(), currentWords.end());
    for (const std::string& word : proposed)
        if (!current.contains(word))
            suggestion.added.push_back(word);

    // Words of the current field that the proposal drops are listed once each, in field order.
    // This includes current words that are also in the title or subtitle, since those are never
    // proposed.
    const std::unordered_set<std::string> kept(proposed.begin(), proposed.end());
    std::unordered_set<std::string> listed;
    for (const std::string& word : currentWords)
        if (!kept.contains(word) && listed.insert(word).second)
            suggestion.removed.push_back(word);
    return suggestion;
}

} // namespace ostrel
