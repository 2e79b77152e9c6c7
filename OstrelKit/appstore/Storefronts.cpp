/*
 * Holds the fixed table of App Store markets and derives from it the Storefront rows the rest of
 * the code uses. all builds its rows once from kMarkets, with flags made by flagOf, and named
 * looks codes up in a map filled from all. storefrontLanguage scans a separate table of market and
 * language codes, and englishStorefronts is a fixed set. Each of these lazy tables is a
 * function-local static, so it is built on the first call and shared afterwards; named's map
 * therefore depends on all having its rows.
 */
#include "OstrelKit/appstore/Storefronts.h"

#include "OstrelKit/base/UnicodeText.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace ostrel {

namespace {

// The regional-indicator pair of a two-letter code: "a"…"z" map to U+1F1E6…U+1F1FF.
std::string flagOf(std::string_view code)
{
    std::string flag;
    for (char c : code) {
        // This expects lower-case ASCII letters. For "us", 'u' − 'a' = 20 gives U+1F1FA and 's'
        // gives U+1F1F8. Both lie above U+FFFF, so each takes the four-byte UTF-8 form written
        // below: a lead byte 11110 with the top three bits, then three continuation bytes of six
        // bits each.
        const char32_t cp = 0x1F1E6 + static_cast<char32_t>(c - 'a');
        flag += static_cast<char>(0xF0 | (cp >> 18));
        flag += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        flag += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        flag += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return flag;
}

constexpr std::array<std::pair<const char*, const char*>, 64> kMarkets{{
    {"us", "United States"}, {"gb", "United Kingdom"}, {"ca", "Canada"}, {"au", "Australia"},
    {"de", "Germany"}, {"fr", "France"}, {"it", "Italy"}, {"es", "Spain"},
    {"nl", "Netherlands"}, {"jp", "Japan"}, {"kr", "South Korea"}, {"cn", "China"},
    {"in", "India"}, {"br", "Brazil"}, {"mx", "Mexico"}, {"ru", "Russia"},
    {"at", "Austria"}, {"be", "Belgium"}, {"bg", "Bulgaria"}, {"hr", "Croatia"},
    {"cy", "Cyprus"}, {"cz", "Czechia"}, {"dk", "Denmark"}, {"ee", "Estonia"},
    {"fi", "Finland"}, {"gr", "Greece"}, {"hu", "Hungary"}, {"ie", "Ireland"},
    {"lv", "Latvia"}, {"lt", "Lithuania"}, {"lu", "Luxembourg"}, {"mt", "Malta"},
    {"no", "Norway"}, {"pl", "Poland"}, {"pt", "Portugal"}, {"ro", "Romania"},
    {"sk", "Slovakia"}, {"si", "Slovenia"}, {"se", "Sweden"}, {"ch", "Switzerland"},
    {"tr", "Turkey"}, {"ua", "Ukraine"}, {"hk", "Hong Kong"}, {"tw", "Taiwan"},
    {"sg", "Singapore"}, {"id", "Indonesia"}, {"my", "Malaysia"}, {"ph", "Philippines"},
    {"th", "Thailand"}, {"vn", "Vietnam"}, {"nz", "New Zealand"}, {"kz", "Kazakhstan"},
    {"ae", "United Arab Emirates"}, {"sa", "Saudi Arabia"}, {"il", "Israel"}, {"qa", "Qatar"},
    {"kw", "Kuwait"}, {"eg", "Egypt"}, {"za", "South Africa"}, {"ng", "Nigeria"},
    {"ar", "Argentina"}, {"cl", "Chile"}, {"co", "Colombia"}, {"pe", "Peru"},
}};

// Only storefrontLanguage reads this table. A market absent from it, such as any of the English
// ones, yields nullopt there.
constexpr std::array<std::pair<std::string_view, std::string_view>, 40> kLanguages{{
    {"de", "de"}, {"at", "de"}, {"ch", "de"}, {"fr", "fr"}, {"be", "fr"}, {"lu", "fr"},
    {"it", "it"}, {"pt", "pt"}, {"br", "pt"}, {"dk", "da"}, {"es", "es"}, {"mx", "es"},
    {"ar", "es"}, {"cl", "es"}, {"co", "es"}, {"pe", "es"}, {"nl", "nl"}, {"pl", "pl"},
    {"se", "sv"}, {"ae", "ar"}, {"jp", "ja"}, {"kr", "ko"}, {"cn", "zh"}, {"tw", "zh"},
    {"hk", "zh"}, {"ru", "ru"}, {"ua", "uk"}, {"tr", "tr"}, {"no", "nb"}, {"eg", "ar"},
    {"fi", "fi"}, {"cz", "cs"}, {"gr", "el"}, {"hu", "hu"}, {"ro", "ro"}, {"id", "id"},
    {"th", "th"}, {"vn", "vi"}, {"sa", "ar"}, {"il", "he"},
}};

} // namespace

namespace Storefronts {

const std::vector<Storefront>& all()
{
    static const std::vector<Storefront> table = [] {
        std::vector<Storefront> rows;
        rows.reserve(kMarkets.size());
        for (const auto& [code, name] : kMarkets)
            rows.push_back({code, name, flagOf(code)});
        return rows;
    }();
    return table;
}

Storefront named(std::string_view code)
{
    static const std::unordered_map<std::string, Storefront> byCode = [] {
        std::unordered_map<std::string, Storefront> map;
        for (const auto& row : all())
            map.emplace(row.code, row);
        return map;
    }();
    // The view is copied into a std::string because that is the map's key type.
    if (auto it = byCode.find(std::string(code)); it != byCode.end())
        return it->second;
    // Case is not folded, so "US" misses the table. It comes back as {"US", "US", white flag}, and
    // "xx" gives the name "XX".
    return {std::string(code), uppercased(code), "\U0001F3F3\uFE0F"};
}

} // namespace Storefronts

const std::unordered_set<std::string>& englishStorefronts()
{
    static const std::unordered_set<std::string> codes{"us", "gb", "au", "ca", "ie", "nz", "za"};
    return codes;
}

std::optional<std::string> storefrontLanguage(std::string_view code)
{
    // A linear scan over 40 pairs, where the first pair whose market matches gives the language.
    for (const auto& [market, language] : kLanguages)
        if (market == code)
            return std::string(language);
    return std::nullopt;
}

} // namespace ostrel

std::size_t std::hash<ostrel::Storefront>::operator()(const ostrel::Storefront& storefront) const noexcept
{
    const std::hash<std::string> text;
    std::size_t seed = 0;
    // The three field hashes are folded in order with the hash_combine mix (golden-ratio constant
    // plus shifted seed). Rows equal under operator== therefore hash alike, and swapping two
    // fields' texts changes the hash.
    for (const std::string* field : {&storefront.code, &storefront.name, &storefront.flag})
        seed ^= text(*field) + 0x9e3779b97f4a7c15u + (seed << 6) + (seed >> 2);
    return seed;
}
