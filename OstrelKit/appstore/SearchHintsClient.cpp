#include "OstrelKit/appstore/SearchHintsClient.h"

#include <plist/plist.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ostrel {

namespace {

constexpr std::int64_t kFallbackStorefrontID = 143441;

constexpr std::array<std::pair<std::string_view, std::int64_t>, 64> kStorefrontIDs{{
    {"us", 143441}, {"gb", 143444}, {"ca", 143455}, {"au", 143460}, {"de", 143443}, {"fr", 143442},
    {"it", 143450}, {"es", 143454}, {"nl", 143452}, {"jp", 143462}, {"kr", 143466}, {"cn", 143465},
    {"in", 143467}, {"br", 143503}, {"mx", 143468}, {"ru", 143469}, {"at", 143445}, {"be", 143446},
    {"bg", 143526}, {"hr", 143494}, {"cy", 143557}, {"cz", 143489}, {"dk", 143458}, {"ee", 143518},
    {"fi", 143447}, {"gr", 143448}, {"hu", 143482}, {"ie", 143449}, {"lv", 143519}, {"lt", 143520},
    {"lu", 143451}, {"mt", 143521}, {"no", 143457}, {"pl", 143478}, {"pt", 143453}, {"ro", 143487},
    {"sk", 143496}, {"si", 143499}, {"se", 143456}, {"ch", 143459}, {"tr", 143480}, {"ua", 143492},
    {"hk", 143463}, {"tw", 143470}, {"sg", 143464}, {"id", 143476}, {"my", 143473}, {"ph", 143474},
    {"th", 143475}, {"vn", 143471}, {"nz", 143461}, {"kz", 143517}, {"ae", 143481}, {"sa", 143479},
    {"il", 143491}, {"qa", 143498}, {"kw", 143493}, {"eg", 143516}, {"za", 143472}, {"ng", 143561},
    {"ar", 143505}, {"cl", 143483}, {"co", 143501}, {"pe", 143507},
}};

struct PlistDeleter {
    void operator()(void* node) const { plist_free(node); }
};

bool isKind(plist_t node, plist_type kind)
{
    return node && plist_get_node_type(node) == kind;
}

// Full Unicode lower-casing, independent of the process locale.
std::string lowercased(std::string_view text)
{
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

bool isSpaceOrTab(UChar32 c)
{
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// Trims space characters (category Zs) and tabs at both ends; line breaks stay.
std::string trimSpacesAndTabs(std::string_view text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (!isSpaceOrTab(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, start, previous, c);
        if (!isSpaceOrTab(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

// Texts that differ only in how their accents are composed count as the same text.
std::string seenKey(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    const icu::UnicodeString normalized =
        nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                       status);
    if (U_FAILURE(status))
        return text;
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

} // namespace

std::int64_t appleStorefrontID(std::string_view storefront)
{
    static const std::unordered_map<std::string_view, std::int64_t> table(kStorefrontIDs.begin(),
                                                                         kStorefrontIDs.end());
    const auto it = table.find(storefront);
    return it == table.end() ? kFallbackStorefrontID : it->second;
}

SearchHintsClient::SearchHintsClient(std::shared_ptr<HttpClient> http, Url baseURL)
    : m_http(std::move(http)), m_baseURL(std::move(baseURL))
{
}

std::vector<std::string> SearchHintsClient::hints(std::string_view term, std::string_view storefront,
                                                  std::stop_token stop) const
{
    const Url url = m_baseURL.appendingPath("WebObjects/MZSearchHints.woa/wa/hints")
                        .withQuery({{"clientApplication", "Software"}, {"term", std::string(term)}});
    const Headers headers{{"X-Apple-Store-Front", std::to_string(appleStorefrontID(storefront)) + "-1,29"}};
    return parse(m_http->get(url, headers, stop));
}

std::vector<std::string> SearchHintsClient::parse(std::string_view body)
{
    if (body.empty() || body.size() > std::numeric_limits<uint32_t>::max())
        return {};
    plist_t root = nullptr;
    plist_from_memory(body.data(), static_cast<uint32_t>(body.size()), &root);
    const std::unique_ptr<void, PlistDeleter> owner(root);
    if (!isKind(root, PLIST_DICT))
        return {};
    plist_t list = plist_dict_get_item(root, "hints");
    if (!isKind(list, PLIST_ARRAY))
        return {};
    const uint32_t count = plist_array_get_size(list);
    // The list must hold dictionaries only; one element of another kind spoils the whole reply.
    for (uint32_t i = 0; i < count; ++i) {
        if (!isKind(plist_array_get_item(list, i), PLIST_DICT))
            return {};
    }
    std::vector<std::string> terms;
    for (uint32_t i = 0; i < count; ++i) {
        plist_t term = plist_dict_get_item(plist_array_get_item(list, i), "term");
        if (!isKind(term, PLIST_STRING))
            continue;
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(term, &length);
        terms.emplace_back(text ? text : "", text ? static_cast<size_t>(length) : 0);
    }
    return terms;
}

std::vector<std::string> expandCandidates(const std::vector<std::string>& candidates,
                                          const std::map<std::string, std::vector<std::string>>& hints, int cap)
{
    if (candidates.empty())
        return candidates;
    std::vector<std::string> result = candidates;
    std::unordered_set<std::string> seen;
    for (const std::string& candidate : candidates)
        seen.insert(seenKey(lowercased(candidate)));

    auto belowCap = [&] { return static_cast<long long>(result.size()) < cap; };
    for (const std::string& candidate : candidates) {
        if (const auto it = hints.find(candidate); it != hints.end()) {
            for (const std::string& hint : it->second) {
                std::string text = trimSpacesAndTabs(lowercased(hint));
                if (text.empty() || !belowCap())
                    continue;
                if (seen.insert(seenKey(text)).second)
                    result.push_back(std::move(text));
            }
        }
        if (!belowCap())
            break;
    }
    return result;
}

} // namespace ostrel
