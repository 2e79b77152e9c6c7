#include "OstrelKit/appstore/KeywordCandidates.h"

#include "OstrelKit/base/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ostrel {

namespace {

constexpr std::size_t kMinimumWordLength = 3;
constexpr std::size_t kDescriptionWordPlaces = 15;
constexpr int kMinimumDescriptionCount = 2;

// A piece made only of ASCII digits whose value fits int64_t ("2024"). Separators already took any
// sign away, so "-5" never reaches here; a 20-digit number does not fit and stays a word.
bool isSmallDecimalInteger(std::string_view piece)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), isDigit))
        return false;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    return error == std::errc() && end == piece.data() + piece.size();
}

std::string joinedPair(const std::string& first, const std::string& second)
{
    std::string pair;
    pair.reserve(first.size() + 1 + second.size());
    pair.append(first).append(1, ' ').append(second);
    return pair;
}

// Collects candidates in order, distinct as Unicode text, up to the cap.
class CandidateList {
public:
    explicit CandidateList(int cap) : m_cap(cap > 0 ? static_cast<std::size_t>(cap) : 0) {}

    bool isFull() const { return m_result.size() >= m_cap; }

    void offer(std::string_view text)
    {
        if (isFull())
            return; // nothing more can be appended, so the seen set no longer matters
        std::string trimmed = trimHorizontalWhitespace(text);
        if (trimmed.empty())
            return;
        if (!m_seen.insert(nfc(trimmed)).second)
            return;
        m_result.push_back(std::move(trimmed));
    }

    std::vector<std::string> take() { return std::move(m_result); }

private:
    std::size_t m_cap;
    std::vector<std::string> m_result;
    std::unordered_set<std::string> m_seen; // NFC forms
};

// Distinct texts ordered by count, highest first, ties by text ascending (scalar values of the NFC
// form). Each distinct text keeps the form of its first occurrence.
struct CountedText {
    std::string text;
    std::string key; // NFC form
    int count = 0;
};

std::vector<CountedText> countedByFrequency(const std::vector<std::string>& texts)
{
    std::vector<CountedText> counted;
    std::unordered_map<std::string, std::size_t> indexByKey;
    for (const std::string& text : texts) {
        std::string key = nfc(text);
        const auto [it, inserted] = indexByKey.try_emplace(key, counted.size());
        if (inserted)
            counted.push_back({text, std::move(key), 0});
        ++counted[it->second].count;
    }
    std::sort(counted.begin(), counted.end(), [](const CountedText& a, const CountedText& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.key < b.key; // byte order of UTF-8 is scalar order
    });
    return counted;
}

std::vector<std::string> consecutivePairs(const std::vector<std::string>& words)
{
    std::vector<std::string> pairs;
    for (std::size_t i = 1; i < words.size(); ++i)
        pairs.push_back(joinedPair(words[i - 1], words[i]));
    return pairs;
}

} // namespace

namespace discovery {

const std::set<std::string, std::less<>>& stopwords()
{
    static const std::set<std::string, std::less<>> words{
        "the",   "and",   "for",    "with",  "your",  "you",  "that",  "this",  "are",   "our",
        "its",   "from",  "can",    "will",  "all",   "any",  "get",   "has",   "have",  "more",
        "most",  "app",   "apps",   "iphone", "ipad", "mac",  "ios",   "new",   "best",  "top",
        "free",  "now",   "use",    "using", "make",  "makes", "made", "help",  "helps", "easy",
        "easily", "simple", "way",  "ways",  "one",   "two",  "every", "each",  "also",  "just",
        "like",  "into",  "over",   "than",  "then",  "them", "they",  "their", "there", "here",
        "what",  "when",  "where",  "how",   "why",   "who",  "not",   "but",   "out",   "off",
    };
    return words;
}

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> kept;
    for (std::string& piece : splitAlphanumeric(lowercased(text))) {
        if (graphemeCount(piece) < kMinimumWordLength)
            continue;
        if (stopwords().contains(nfc(piece)))
            continue;
        if (isSmallDecimalInteger(piece))
            continue;
        kept.push_back(std::move(piece));
    }
    return kept;
}

} // namespace discovery

std::vector<std::string> candidateKeywords(std::string_view name, const std::vector<std::string>& genres,
                                           std::string_view description, int cap)
{
    CandidateList candidates(cap);

    const std::vector<std::string> nameWords = discovery::words(name);
    for (const std::string& word : nameWords)
        candidates.offer(word);
    for (const std::string& pair : consecutivePairs(nameWords))
        candidates.offer(pair);

    for (const std::string& genre : genres)
        candidates.offer(lowercased(genre));

    if (candidates.isFull())
        return candidates.take();

    const std::vector<std::string> descriptionWords = discovery::words(description);
    const std::vector<CountedText> wordCounts = countedByFrequency(descriptionWords);
    // A word offered earlier still takes one of the places.
    const std::size_t places = std::min(wordCounts.size(), kDescriptionWordPlaces);
    for (std::size_t i = 0; i < places; ++i) {
        if (wordCounts[i].count >= kMinimumDescriptionCount)
            candidates.offer(wordCounts[i].text);
    }

    for (const CountedText& pair : countedByFrequency(consecutivePairs(descriptionWords))) {
        if (pair.count < kMinimumDescriptionCount || candidates.isFull())
            break; // sorted by count: the rest occur once too
        candidates.offer(pair.text);
    }
    return candidates.take();
}

} // namespace ostrel
