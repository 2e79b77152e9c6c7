#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The candidate search terms keyword discovery draws from an app's own listing, in the order they
// are tried: name words, pairs of consecutive name words, genres (lower-cased, whole), then the
// description's repeated words (at most 15 places) and repeated word pairs. Candidates are distinct
// as Unicode text (canonically equivalent texts count once; the first form seen is kept), have no
// blanks or tabs at either end, and number at most `cap` (none when cap is 0 or less).
std::vector<std::string> candidateKeywords(std::string_view name, const std::vector<std::string>& genres,
                                           std::string_view description, int cap);

// Internal to keyword discovery; exposed so the discovery loop and tests reach them.
namespace discovery {

// The 70 lower-case words that are never a candidate word on their own.
const std::set<std::string, std::less<>>& stopwords();

// The usable words of a text, in order, duplicates kept: the text is lower-cased (full mapping,
// any locale), split at everything that is not a letter, mark or number, and a piece is kept when
// it has at least 3 user-perceived characters, is not a stopword and is not an integer of ASCII
// digits that fits in 64 signed bits.
std::vector<std::string> words(std::string_view text);

} // namespace discovery

} // namespace ostrel
