/*
 * Tests SearchHintsClient, which sends one GET to the store's search-hints endpoint and reads the
 * "term" strings out of a property-list reply in XML or binary form. It also tests
 * appleStorefrontID, which maps an exact lowercase storefront code to the numeric id used in the
 * store-front header and otherwise gives the US id. The parse cases show which reply shapes yield
 * terms and which yield an empty list instead of an exception. Hand-built binary property lists
 * check shared object references and replies nested or branched far enough to exhaust the reader.
 * expandCandidates is tested for appending new, trimmed, lower-cased hints up to a cap.
 */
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

// Only string terms are taken: the dictionary holding just "url" and the integer term are skipped
// rather than failing the parse. Entities come out as UTF-8, and surrounding spaces are kept by
// parse.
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

// Produces the binary encoding of the same content through libplist, so both encodings can be
// checked against one expected list. The buffer is copied into the string before it is released
// with plist_to_bin_free, and then the tree is freed.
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

    // The term holds '&' and '+', which carry meaning in a query string; the check below expects
    // it back as one unchanged "term" item after clientApplication.
    const auto hints = SearchHintsClient(http).hints("photo & c++", "de", stop.get_token());

    EXPECT_EQ(hints, (std::vector<std::string>{" Photo Editor ", "caf\xC3\xA9 & more"}));
    const auto request = http->requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.stop, stop.get_token());
    EXPECT_EQ(request.url.scheme(), "https");
    EXPECT_EQ(request.url.host(), "search.itunes.apple.com");
    EXPECT_EQ(request.url.path(), "/WebObjects/MZSearchHints.woa/wa/hints");
    EXPECT_EQ(request.url.queryItems(), (QueryItems{{"clientApplication", "Software"}, {"term", "photo & c++"}}));
    // The header begins with the id that appleStorefrontID gives for "de" (see the checks below),
    // followed by a fixed suffix.
    EXPECT_EQ(request.headers, (Headers{{"X-Apple-Store-Front", "143443-1,29"}}));
}

TEST(SearchHintsClient, TransportFailuresAreThrown)
{
    auto http = std::make_shared<FakeHttpClient>();
    http->reply("", 500);
    // Transport failures throw, whereas malformed bodies only yield an empty list in parse.
    EXPECT_THROW(SearchHintsClient(http).hints("x", "us"), ITunesError);
}

TEST(AppleStorefrontID, ExactCodesMapAndEverythingElseFallsBackToUS)
{
    EXPECT_EQ(appleStorefrontID("us"), 143441);
    EXPECT_EQ(appleStorefrontID("de"), 143443);
    EXPECT_EQ(appleStorefrontID("ng"), 143561);
    EXPECT_EQ(appleStorefrontID("pe"), 143507);
    // Lookup is case-sensitive: "DE" is not found and gets the US id.
    EXPECT_EQ(appleStorefrontID("DE"), 143441);
    EXPECT_EQ(appleStorefrontID("xx"), 143441);
    EXPECT_EQ(appleStorefrontID(""), 143441);
}

TEST(AppleStorefrontID, EveryMarketHasItsOwnId)
{
    std::set<std::int64_t> ids;
    // Because "us" itself maps to the US id, any other market falling back to it would shrink the
    // set below the table size.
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
    // parse is static and takes the raw body, so these cases need no HTTP fake.
    EXPECT_EQ(SearchHintsClient::parse(GetParam().body), GetParam().terms);
}

std::string plistWithHints(const std::string& hintsValue)
{
    // Places the given XML as the value of a "hints" key in an otherwise empty root dictionary.
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>hints</key>)" + hintsValue
        + "</dict></plist>";
}

// XML and binary give the same terms, and duplicates survive parse. A wrong shape anywhere gives
// an empty list rather than partial terms: hints not an array, one element that is not a
// dictionary, a root that is not a dictionary, JSON or HTML, truncation in either encoding, or an
// empty body.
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

// --- replies that would make the property-list reader crash or run away ---------------------------

// A binary property list written by hand so that a test decides which objects share references:
// objects are raw encodings, references 2-byte indexes, offsets 4 bytes, object 0 the root.
std::string binaryPlist(const std::vector<std::string>& objects)
{
    // Writes the low `width` bytes of value, most significant first: 0x0102 with width 4 gives 00
    // 00 01 02.
    auto bigEndian = [](std::uint64_t value, int width) {
        std::string out;
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            out += static_cast<char>((value >> shift) & 0xFF);
        return out;
    };
    std::string out = "bplist00";
    std::string offsets;
    for (const std::string& object : objects) {
        // Each offset is recorded before its object is appended, so it points at that object's
        // first byte.
        offsets += bigEndian(out.size(), 4);
        out += object;
    }
    const std::size_t table = out.size();
    out += offsets;
    // Six zero bytes, then the offset width 4 and reference width 2 that the offset loop and ref()
    // actually write. Then come the object count, the root index 0 and the position of the offset
    // table, each in 8 bytes.
    out += std::string(6, '\0') + '\x04' + '\x02';
    out += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(table, 8);
    return out;
}

std::string ref(std::size_t index)
{
    // Two bytes, high first, so an index must stay below 65536.
    return {static_cast<char>(index >> 8), static_cast<char>(index & 0xFF)};
}

std::string ascii(const std::string& text) // shorter than 15 bytes
{
    // The length is OR-ed into the low four bits of the marker, which is why the text must stay
    // under 15 bytes; "term" gives the marker 0x54.
    return static_cast<char>(0x50 | text.size()) + text;
}

// A list that holds the given objects (fewer than 15).
std::string list(const std::vector<std::size_t>& items)
{
    // Same layout as ascii(): the count goes in the marker's low four bits, followed by one
    // two-byte reference per item.
    std::string out(1, static_cast<char>(0xA0 | items.size()));
    for (std::size_t item : items)
        out += ref(item);
    return out;
}

// A dictionary of one entry.
std::string entry(std::size_t key, std::size_t value)
{
    return "\xD1" + ref(key) + ref(value);
}

// {"hints": [{"term": "a"}], "more": <object 7>}; the caller appends object 7 and what it holds.
std::vector<std::string> hintsAndMore()
{
    // Indexes: 0 is the root (keys 1 and 2, values 3 and 7), 3 is the hints list holding 4, and 4
    // is the dictionary mapping 5 to 6. The vector holds seven objects, so the caller's first push
    // lands at index 7.
    return {"\xD2" + ref(1) + ref(2) + ref(3) + ref(7), ascii("hints"), ascii("more"), list({4}), entry(5, 6),
            ascii("term"), ascii("a")};
}

std::string deepXML(std::size_t levels)
{
    std::string out = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
    for (std::size_t i = 0; i < levels; ++i)
        out += "<array>";
    for (std::size_t i = 0; i < levels; ++i)
        out += "</array>";
    return out + "</plist>";
}

// "more" is a list nested `levels` deep.
std::string deepBinary(std::size_t levels)
{
    std::vector<std::string> objects = hintsAndMore();
    for (std::size_t level = 0; level < levels; ++level)
        objects.push_back(list({objects.size() + 1}));
    objects.push_back(list({}));
    return binaryPlist(objects);
}

// "more" starts `levels` levels of two lists, each holding both lists of the next level: a few
// hundred bytes that, copied out as a tree, make 2^levels nodes.
std::string sharedLattice(std::size_t levels)
{
    std::vector<std::string> objects = hintsAndMore();
    for (std::size_t level = 0; level < levels; ++level) {
        // Level 0 pushes one list (object 7) pointing at 8 and 9. Each later level pushes two
        // lists that both point at the next pair; for example, level 1 puts two copies of list
        // {10, 11} at 8 and 9. The two empty lists close the last pair.
        const std::size_t next = objects.size() + (level == 0 ? 1 : 2);
        objects.push_back(list({next, next + 1}));
        if (level > 0)
            objects.push_back(list({next, next + 1}));
    }
    objects.push_back(list({}));
    objects.push_back(list({}));
    return binaryPlist(objects);
}

TEST(SearchHintsClient, ReadsBinaryRepliesWhoseObjectsShareReferences)
{
    // The hints list names the same dictionary twice; both dictionaries' key is one shared string.
    const std::string body = binaryPlist({entry(1, 2), ascii("hints"), list({3, 3}), entry(4, 5), ascii("term"),
                                          ascii("photo")});

    // Both references to the one dictionary must be read as separate hints, giving "photo" twice.
    EXPECT_EQ(SearchHintsClient::parse(body), (std::vector<std::string>{"photo", "photo"}));
}

TEST(SearchHintsClient, RepliesTooLargeOrTooDeepToReadSafelyGiveNoHints)
{
    // At a modest depth the unused "more" branch is ignored and the hint is still read, so the
    // limits below reject only extreme replies.
    EXPECT_EQ(SearchHintsClient::parse(deepBinary(20)), (std::vector<std::string>{"a"}));

    // Each of these made the reader overflow its stack or run out of memory.
    EXPECT_EQ(SearchHintsClient::parse(deepXML(300000)), std::vector<std::string>{});
    EXPECT_EQ(SearchHintsClient::parse(deepBinary(1000)), std::vector<std::string>{});
    EXPECT_EQ(SearchHintsClient::parse(sharedLattice(40)), std::vector<std::string>{});
}

struct ExpandCase {
    const char* name;
    std::vector<std::string> candidates;
    std::map<std::string, std::vector<std::string>> hints;
    // Cap on the length of the whole returned list, candidates included.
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

// Hints are looked up by the candidate exactly as given ("Photo" does not find "photo"). Each hint
// is trimmed, lower-cased with full Unicode rules and dropped if blank. A hint is also dropped if
// it matches, up to accent composition, a lower-cased candidate or an earlier hint. Candidates are
// never changed or deduplicated; when the cap is not above their count, nothing is appended.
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
