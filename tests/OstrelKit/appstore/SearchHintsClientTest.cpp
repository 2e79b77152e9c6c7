#include "OstrelKit/appstore/SearchHintsClient.h"

#include "OstrelKit/appstore/Storefronts.h"
#include "OstrelKit/net/ITunesError.h"
#include "tests/support/FakeHttpClient.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <set>

namespace ostrel {
namespace {

using test::FakeHttpClient;

const std::string kHintsXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>title</key><string>Suggestions</string>
  <key>hints</key>
  <array>
    <dict><key>term</key><string> Photo Editor </string><key>priority</key><integer>1</integer></dict>
    <dict><key>url</key><string>x</string></dict>
    <dict><key>term</key><integer>7</integer></dict>
    <dict><key>term</key><string>caf&#233; &amp; more</string></dict>
  </array>
</dict>
</plist>
)";

std::string toBinary(const std::string& xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string out(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return out;
}

TEST(SearchHintsClient, SendsOneGetWithTheStoreFrontHeaderAndQueryInOrder)
{
    auto http = std::make_shared<FakeHttpClient>();
    http->reply(kHintsXML);
    std::stop_source stop;

    const auto hints = SearchHintsClient(http).hints("photo & c++", "de", stop.get_token());

    EXPECT_EQ(hints, (std::vector<std::string>{" Photo Editor ", "caf\xC3\xA9 & more"}));
    const auto request = http->requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.stop, stop.get_token());
    EXPECT_EQ(request.url.scheme(), "https");
    EXPECT_EQ(request.url.host(), "search.itunes.apple.com");
    EXPECT_EQ(request.url.path(), "/WebObjects/MZSearchHints.woa/wa/hints");
    EXPECT_EQ(request.url.queryItems(), (QueryItems{{"clientApplication", "Software"}, {"term", "photo & c++"}}));
    EXPECT_EQ(request.headers, (Headers{{"X-Apple-Store-Front", "143443-1,29"}}));
}

TEST(SearchHintsClient, TransportFailuresAreThrown)
{
    auto http = std::make_shared<FakeHttpClient>();
    http->reply("", 500);
    EXPECT_THROW(SearchHintsClient(http).hints("x", "us"), ITunesError);
}

TEST(AppleStorefrontID, ExactCodesMapAndEverythingElseFallsBackToUS)
{
    EXPECT_EQ(appleStorefrontID("us"), 143441);
    EXPECT_EQ(appleStorefrontID("de"), 143443);
    EXPECT_EQ(appleStorefrontID("ng"), 143561);
    EXPECT_EQ(appleStorefrontID("pe"), 143507);
    EXPECT_EQ(appleStorefrontID("DE"), 143441);
    EXPECT_EQ(appleStorefrontID("xx"), 143441);
    EXPECT_EQ(appleStorefrontID(""), 143441);
}

TEST(AppleStorefrontID, EveryMarketHasItsOwnId)
{
    std::set<std::int64_t> ids;
    for (const Storefront& market : Storefronts::all())
        ids.insert(appleStorefrontID(market.code));
    EXPECT_EQ(ids.size(), Storefronts::all().size());
}

struct ParseCase {
    const char* name;
    std::string body;
    std::vector<std::string> terms;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class HintsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HintsParse, ReadsTermsOrGivesNothing)
{
    EXPECT_EQ(SearchHintsClient::parse(GetParam().body), GetParam().terms);
}

std::string plistWithHints(const std::string& hintsValue)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>hints</key>)" + hintsValue
        + "</dict></plist>";
}

INSTANTIATE_TEST_SUITE_P(
    SearchHintsClient, HintsParse,
    ::testing::Values(
        ParseCase{"XML", kHintsXML, {" Photo Editor ", "caf\xC3\xA9 & more"}},
        ParseCase{"Binary", toBinary(kHintsXML), {" Photo Editor ", "caf\xC3\xA9 & more"}},
        ParseCase{"DuplicatesKept",
                  plistWithHints("<array><dict><key>term</key><string>a</string></dict>"
                                 "<dict><key>term</key><string>a</string></dict></array>"),
                  {"a", "a"}},
        ParseCase{"EmptyHints", plistWithHints("<array/>"), {}},
        ParseCase{"HintsNotAList", plistWithHints("<string>a</string>"), {}},
        ParseCase{"AnElementNotADictionary",
                  plistWithHints("<array><dict><key>term</key><string>a</string></dict><string>b</string></array>"),
                  {}},
        ParseCase{"RootNotADictionary", R"(<?xml version="1.0"?><plist version="1.0"><array/></plist>)", {}},
        ParseCase{"JSON", R"({"hints":[{"term":"photo"}]})", {}},
        ParseCase{"HTML", "<html><body>Service Unavailable</body></html>", {}},
        ParseCase{"Truncated", kHintsXML.substr(0, 200), {}},
        ParseCase{"TruncatedBinary", toBinary(kHintsXML).substr(0, 40), {}},
        ParseCase{"Empty", "", {}}),
    [](const auto& p) { return std::string(p.param.name); });

struct ExpandCase {
    const char* name;
    std::vector<std::string> candidates;
    std::map<std::string, std::vector<std::string>> hints;
    int cap;
    std::vector<std::string> expected;
};

void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.name; }

class ExpandCandidates : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandCandidates, AppendsNewLowerCasedHintsUpToTheCap)
{
    const ExpandCase& c = GetParam();
    EXPECT_EQ(expandCandidates(c.candidates, c.hints, c.cap), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    SearchHints, ExpandCandidates,
    ::testing::Values(
        ExpandCase{"SeenInLowerCase",
                   {"photo", "Photo Editor"},
                   {{"photo", {" Photo Editor ", "photo app", "photo app"}}},
                   50,
                   {"photo", "Photo Editor", "photo app"}},
        ExpandCase{"BlankHintsNeverAppendedNewlinesKept",
                   {"a"},
                   {{"a", {" \t\xC2\xA0\xE3\x80\x80 ", "b\n", "\tc\xE2\x80\x83"}}},
                   50,
                   {"a", "b\n", "c"}},
        ExpandCase{"FullUnicodeLowerCase",
                   {"x"},
                   {{"x", {"\xC3\x9C" "BER", "\xC3\xBC" "ber", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91"}}},
                   50,
                   {"x", "\xC3\xBC" "ber", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"}},
        ExpandCase{"ComposedAndDecomposedAccentsAreTheSame",
                   {"caf\xC3\xA9"},
                   {{"caf\xC3\xA9", {"cafe\xCC\x81"}}},
                   50,
                   {"caf\xC3\xA9"}},
        ExpandCase{"HintsLookedUpByTheUnchangedCandidate", {"Photo"}, {{"photo", {"photo app"}}}, 50, {"Photo"}},
        ExpandCase{"CapOfThreeWithTwoCandidates",
                   {"a", "b"},
                   {{"a", {"a1", "a2"}}, {"b", {"b1"}}},
                   3,
                   {"a", "b", "a1"}},
        ExpandCase{"CapNotAboveCandidateCountLeavesListUnchanged",
                   {"A", "b", "b"},
                   {{"A", {"x"}}, {"b", {"y"}}},
                   2,
                   {"A", "b", "b"}},
        ExpandCase{"LaterCandidatesAddAfterEarlier",
                   {"a", "b"},
                   {{"a", {"x"}}, {"b", {"x", "y"}}},
                   50,
                   {"a", "b", "x", "y"}},
        ExpandCase{"EmptyCandidatesStayEmpty", {}, {{"a", {"x"}}}, 50, {}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace ostrel
