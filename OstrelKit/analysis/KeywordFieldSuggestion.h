#pragma once

#include "OstrelKit/store/Keyword.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// A keyword field made from the best tracked keywords, and how it differs from the current one.
struct KeywordFieldSuggestion {
    std::string field;                // words joined by "," without spaces
    std::vector<std::string> added;   // proposed words the current field lacks
    std::vector<std::string> removed; // words of the current field the proposal drops, each once

    bool operator==(const KeywordFieldSuggestion&) const = default;
};

// Fills a keyword field of at most `limit` characters with the words (metadataWords) of the
// keywords, best first: keywords with a value score (popularity × relevance ÷ difficulty) before
// those without, then higher score, then higher popularity (absent as 0), then lower-cased text;
// equal keywords keep their order. Words of the title or subtitle, and words already taken, are
// skipped; a word that does not fit is passed over so shorter ones can still fill the room.
KeywordFieldSuggestion suggestKeywordField(std::string_view title, std::string_view subtitle,
                                           std::string_view currentField, const std::vector<Keyword>& keywords,
                                           std::size_t limit);

} // namespace ostrel
