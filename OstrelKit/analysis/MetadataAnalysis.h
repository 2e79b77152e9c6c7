#pragma once

#include "OstrelKit/connect/ASCFieldDiff.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// App Store length limits of the metadata fields, in user-perceived characters (extended grapheme
// clusters: an accented letter, a flag or an emoji with its skin tone is one). Advisory: nothing
// truncates; the editor marks a field over its limit and the push sheet does not offer it.
struct MetadataLimits {
    static constexpr std::size_t title = 30;
    static constexpr std::size_t subtitle = 30;
    static constexpr std::size_t keywordField = 100;

    static std::size_t of(ASCFieldDiff::Field field);
    // The text's length in user-perceived characters.
    static std::size_t length(std::string_view text);
    static bool fits(ASCFieldDiff::Field field, std::string_view text) { return length(text) <= of(field); }
};

// The words of a metadata text as the App Store matches them: folded without regard to case and
// diacritics ("Café" → "cafe"), split at everything but letters, marks and numbers (so "don't"
// gives "don" and "t"), in text order with repeats kept. Every emoji separates words and goes, with
// the variation selectors, joiners, skin tones, tags and keycap marks that belong to it
// (emojiBlanked), so "❤️" gives no word rather than an invisible one. Every word holds a letter or
// number: marks left on their own ("x \u0301\uFE0F y" once the accent is folded away) are none.
std::vector<std::string> metadataWords(std::string_view text);

// A draft judged against the keywords tracked in its market.
struct MetadataAnalysis {
    struct KeywordCoverage {
        std::string keyword;                   // the tracked keyword as given
        bool covered = false;                  // every word of it is somewhere in the draft
        std::vector<std::string> missingWords; // its folded words the draft lacks, in order, repeats kept

        const std::string& id() const { return keyword; }
        bool operator==(const KeywordCoverage&) const = default;
    };

    std::vector<KeywordCoverage> coverage;     // one per distinct keyword (by its words), first kept
    std::vector<std::string> duplicateWords;   // words occurring twice or more across all three fields
    bool keywordFieldHasSpacesAfterCommas = false; // ", " wastes the keyword field's characters

    std::size_t coveredCount() const;

    bool operator==(const MetadataAnalysis&) const = default;
};

MetadataAnalysis analyzeMetadata(std::string_view title, std::string_view subtitle, std::string_view keywordField,
                                 const std::vector<std::string>& trackedKeywords);

} // namespace ostrel
