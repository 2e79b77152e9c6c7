/*
 * Holds the metadata length limits and the word splitting shared by the analyses, and judges a
 * draft. Words of the title, subtitle and keyword field are counted together, and repeated ones
 * are reported. Each distinct tracked keyword is checked for words the draft lacks.
 */
#include "OstrelKit/analysis/MetadataAnalysis.h"

#include "OstrelKit/base/UnicodeText.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ostrel {

std::size_t MetadataLimits::of(ASCFieldDiff::Field field)
{
    switch (field) {
    case ASCFieldDiff::Field::title:
        return title;
    case ASCFieldDiff::Field::subtitle:
        return subtitle;
    case ASCFieldDiff::Field::keywords:
        return keywordField;
    }
    // A value outside the enumerators gets a limit of 0, so fits holds only for empty text.
    return 0;
}

std::size_t MetadataLimits::length(std::string_view text)
{
    return graphemeCount(text);
}

std::vector<std::string> metadataWords(std::string_view text)
{
    std::vector<std::string> words = splitAlphanumeric(lowercased(caseAndDiacriticFolded(emojiBlanked(text))));
    // Marks alone (a vowel sign on nothing, a selector) are no word: nobody can type or see one.
    std::erase_if(words, [](const std::string& word) { return !hasLetterOrNumber(word); });
    return words;
}

std::size_t MetadataAnalysis::coveredCount() const
{
    return static_cast<std::size_t>(
        std::count_if(coverage.begin(), coverage.end(), [](const KeywordCoverage& entry) { return entry.covered; }));
}

MetadataAnalysis analyzeMetadata(std::string_view title, std::string_view subtitle, std::string_view keywordField,
                                 const std::vector<std::string>& trackedKeywords)
{
    MetadataAnalysis analysis;

    std::unordered_map<std::string, int> counts;
    for (const std::string_view field : {title, subtitle, keywordField})
        for (std::string& word : metadataWords(field))
            ++counts[std::move(word)];
    // A word counts as a duplicate whether both uses are in one field or in two. The sort gives a
    // fixed order, since the map's iteration order is unspecified.
    for (const auto& [word, count] : counts)
        if (count >= 2)
            analysis.duplicateWords.push_back(word);
    std::sort(analysis.duplicateWords.begin(), analysis.duplicateWords.end()); // bytes: code-point order

    std::unordered_set<std::string> seen;
    for (const std::string& keyword : trackedKeywords) {
        std::vector<std::string> words = metadataWords(keyword);
        // A keyword with no words, such as one made only of emoji, gets no coverage entry.
        if (words.empty())
            continue;
        // Joining the folded words with spaces makes "Photo Editor" and "photo-editor" the same
        // keyword, so only the first is reported.
        std::string normalised;
        for (const std::string& word : words)
            normalised += (normalised.empty() ? "" : " ") + word;
        if (!seen.insert(std::move(normalised)).second)
            continue;
        MetadataAnalysis::KeywordCoverage entry{keyword, false, {}};
        // A word counts as present if it occurs in any of the three fields. A missing "run run"
        // lists "run" twice.
        for (std::string& word : words)
            if (!counts.contains(word))
                entry.missingWords.push_back(std::move(word));
        entry.covered = entry.missingWords.empty();
        analysis.coverage.push_back(std::move(entry));
    }

    analysis.keywordFieldHasSpacesAfterCommas = keywordField.find(", ") != std::string_view::npos;
    return analysis;
}

} // namespace ostrel
