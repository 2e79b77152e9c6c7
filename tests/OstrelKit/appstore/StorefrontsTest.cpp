/*
 * Tests the storefront table: 64 markets in a fixed order, each with a code, an English name and a
 * flag. Storefronts::named returns the matching row, or for any other code a row whose name is the
 * upper-cased code and whose flag is the white flag. Equality and std::hash use all three fields.
 * storefrontLanguage maps only exact lowercase codes, and englishStorefronts is a separate set of
 * seven codes that have no language mapping.
 */
#include "OstrelKit/appstore/Storefronts.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

using namespace ostrel;

namespace {

// Flag given to codes that are not in the table.
const std::string kWhiteFlag = "\U0001F3F3\uFE0F";

// Maps each letter to the code point 0x1F1E6 plus its distance from 'a' ('a' gives 0x1F1E6, 'e'
// gives 0x1F1EA) and writes it as four-byte UTF-8, since all these points lie above 0xFFFF. Only
// lowercase ASCII letters give meaningful results.
std::string regionalIndicators(const std::string& code)
{
    std::u32string points;
    for (char c : code)
        points += static_cast<char32_t>(0x1F1E6 + (c - 'a'));
    std::string utf8;
    for (char32_t cp : points) {
        utf8 += static_cast<char>(0xF0 | (cp >> 18));
        utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return utf8;
}

TEST(Storefronts, TableOrderNamesAndFlags)
{
    const auto& all = Storefronts::all();
    ASSERT_EQ(all.size(), 64u);
    EXPECT_EQ(all.front(), (Storefront{"us", "United States", "\U0001F1FA\U0001F1F8"}));
    EXPECT_EQ(all[10].name, "South Korea");
    EXPECT_EQ(all[16].code, "at");
    EXPECT_EQ(all[52], (Storefront{"ae", "United Arab Emirates", regionalIndicators("ae")}));
    EXPECT_EQ(all.back().code, "pe");
    std::set<std::string> codes;
    for (const auto& row : all) {
        // Every flag is derived from its code, so a row whose code and flag disagree fails here.
        EXPECT_EQ(row.flag, regionalIndicators(row.code)) << row.code;
        EXPECT_EQ(row.id(), row.code);
        codes.insert(row.code);
    }
    EXPECT_EQ(codes.size(), 64u);
}

struct NamedCase {
    const char* code;
    Storefront expected;
};

class StorefrontNamed : public ::testing::TestWithParam<NamedCase> {};

TEST_P(StorefrontNamed, FindsTableRowsAndNamesOthers)
{
    EXPECT_EQ(Storefronts::named(GetParam().code), GetParam().expected);
}

// Only an exact code finds a row: "US" gets a fallback row. "ßx" becoming "SSX" shows that the
// upper-casing uses full Unicode rules rather than mapping byte by byte.
INSTANTIATE_TEST_SUITE_P(Cases, StorefrontNamed,
                         ::testing::Values(NamedCase{"us", {"us", "United States", "\U0001F1FA\U0001F1F8"}},
                                           NamedCase{"US", {"US", "US", kWhiteFlag}},
                                           NamedCase{"xx", {"xx", "XX", kWhiteFlag}},
                                           NamedCase{"", {"", "", kWhiteFlag}},
                                           NamedCase{"ßx", {"ßx", "SSX", kWhiteFlag}}));

TEST(Storefronts, HashTakesAllThreeFields)
{
    const std::hash<Storefront> hash;
    const Storefront us = Storefronts::named("us");
    const std::unordered_set<Storefront> table(Storefronts::all().begin(), Storefronts::all().end());
    EXPECT_EQ(table.size(), 64u);
    EXPECT_TRUE(table.contains(Storefront{"us", "United States", regionalIndicators("us")}));
    EXPECT_EQ(hash(us), hash(Storefront{"us", "United States", regionalIndicators("us")}));
    // Each differs from the "us" row in one field only.
    for (const Storefront& other :
         {Storefront{"uk", us.name, us.flag}, Storefront{"us", "US", us.flag}, Storefront{"us", us.name, kWhiteFlag}}) {
        EXPECT_FALSE(table.contains(other)) << other.code << " " << other.name;
        EXPECT_NE(hash(other), hash(us)) << other.code << " " << other.name;
    }
}

TEST(Storefronts, Languages)
{
    // Languages are looked up by exact lowercase code; English markets and upper-case codes give
    // none.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"at", "de"}, {"no", "nb"}, {"il", "he"}, {"hk", "zh"}, {"vn", "vi"}, {"dk", "da"},
        {"gb", std::nullopt}, {"in", std::nullopt}, {"US", std::nullopt}, {"DE", std::nullopt}};
    for (const auto& [code, language] : cases)
        EXPECT_EQ(storefrontLanguage(code), language) << code;

    int mapped = 0;
    for (const auto& row : Storefronts::all())
        mapped += storefrontLanguage(row.code).has_value();
    // 40 of the 64 rows have a language; the other 24 give nullopt.
    EXPECT_EQ(mapped, 40);
}

TEST(Storefronts, EnglishMarkets)
{
    const auto& english = englishStorefronts();
    EXPECT_EQ(english.size(), 7u);
    for (const char* code : {"us", "gb", "au", "ca", "ie", "nz", "za"}) {
        EXPECT_TRUE(english.count(code)) << code;
        EXPECT_FALSE(storefrontLanguage(code)) << code;
    }
    // "in" also has no language (see the cases above), yet it is not in the English set, so the
    // two lists are not complements.
    EXPECT_FALSE(english.count("in"));
    EXPECT_FALSE(english.count("sg"));
}

} // namespace
