/*
 * Tests that four JSON readers (plain and document parse, and their streaming-list variants) share
 * one nesting limit and refuse deeper input early and cheaply. They also check that the streaming
 * readers pass each entry of the list at a given path to a callback and return the rest of the
 * tree with that list left empty. `nested` builds bracketed texts of a chosen depth, `kReaders`
 * wraps the four readers so every depth case runs against each, and `streamed` collects the dumped
 * entries and, if asked, the dumped remainder. `HeapMeter` brackets a parse to show its peak heap
 * use stays bounded.
 */
#include "OstrelKit/base/Json.h"

#include "OstrelKit/base/JsonDocument.h"
#include "tests/support/HeapMeter.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// Appends `open` `levels` times, then `inner`, then `close` `levels` times; for example `nested(2,
// "[", "1", "]")` gives "[[1]]", and with `levels` 0 the result is `inner` alone.
std::string nested(std::size_t levels, const std::string& open, const std::string& inner, const std::string& close)
{
    std::string text;
    for (std::size_t i = 0; i < levels; ++i)
        text += open;
    text += inner;
    for (std::size_t i = 0; i < levels; ++i)
        text += close;
    return text;
}

// Each reader discards its result, so only whether it throws matters; the streaming readers all
// use the path {"a"}, so the object-shaped inputs below put their list on that path.
const struct Reader {
    const char* name;
    std::function<void(std::string_view)> read;
} kReaders[] = {
    {"json::parse", [](std::string_view bytes) { (void)json::parse(bytes); }},
    {"JsonDocument::parse", [](std::string_view bytes) { (void)JsonDocument::parse(bytes); }},
    {"json::parseStreamingList",
     [](std::string_view bytes) { (void)json::parseStreamingList(bytes, {"a"}, [](const json::Json&) {}); }},
    {"JsonDocument::parseStreamingList",
     [](std::string_view bytes) { (void)JsonDocument::parseStreamingList(bytes, {"a"}, [](const JsonDocument&) {}); }},
};

// Passes only on a `DecodingError` with exactly this message; a normal return is recorded as a
// failure, and an exception of any other type escapes the test.
void expectTooDeep(const Reader& reader, std::string_view bytes)
{
    try {
        reader.read(bytes);
        ADD_FAILURE() << "no error";
    } catch (const DecodingError& error) {
        EXPECT_STREQ(error.what(), "The reply could not be read: it is nested too deeply.");
    }
}

TEST(Json, EveryReaderHasTheSameDepthLimit)
{
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        // Every open array or object counts as one level: `kMaxDepth` arrays around a number is
        // accepted, and so is `kMaxDepth - 1` objects holding an empty array, the same total; the
        // next two inputs go one level further with each kind.
        EXPECT_NO_THROW(reader.read(nested(json::kMaxDepth, "[", "1.5", "]")));
        EXPECT_NO_THROW(reader.read(nested(json::kMaxDepth - 1, R"({"a":)", "[]", "}")));
        expectTooDeep(reader, nested(json::kMaxDepth + 1, "[", "", "]"));
        expectTooDeep(reader, nested(json::kMaxDepth, R"({"a":)", "{}", "}"));
        // Refused as soon as the limit is passed: what follows is never looked at.
        expectTooDeep(reader, nested(json::kMaxDepth + 1, "[", "", "") + "not JSON");
    }
}

TEST(Json, EndlessOpeningBracketsFailAfterAFewHundredBytes)
{
    // 8u << 20 is 8,388,608 opening brackets with no closers; the 256 KiB bound below is far
    // smaller than that, so a reader that copied the input or built state for each level before
    // checking the depth would fail.
    const std::string endless(8u << 20, '[');
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        // Created inside the loop, so each reader's peak is measured from its own start.
        const test::HeapMeter meter;
        expectTooDeep(reader, endless);
        EXPECT_LT(meter.peakBytes(), 256u * 1024);
    }
}

// --- Lists read entry by entry ------------------------------------------------------------------

std::vector<std::string> streamed(std::string_view bytes, std::initializer_list<std::string_view> path,
                                  std::string* rest = nullptr)
{
    std::vector<std::string> entries;
    // The callback turns each entry into text as it arrives; the returned tree is what remains
    // once the list at `path` has been emptied, and it is dumped into `rest` only when a target is
    // given.
    const json::Json tree
        = json::parseStreamingList(bytes, path, [&](const json::Json& entry) { entries.push_back(entry.dump()); });
    if (rest)
        *rest = tree.dump();
    return entries;
}

TEST(JsonStreamedList, HandsOverTheEntriesAtItsPathAndLeavesTheListEmpty)
{
    const struct {
        const char* bytes;
        std::initializer_list<std::string_view> path;
        std::vector<std::string> entries;
        const char* rest;
    } cases[] = {
        {R"({"a":1,"data":[{"x":1},2,[3,{"y":null}],"s"],"links":{"next":"n"}})",
         {"data"},
         {R"({"x":1})", "2", R"([3,{"y":null}])", R"("s")"},
         R"({"a":1,"data":[],"links":{"next":"n"}})"},
        {R"({"feed":{"entry":[1,2],"x":[3]},"entry":[4]})",
         {"feed", "entry"},
         {"1", "2"},
         R"({"entry":[4],"feed":{"entry":[],"x":[3]}})"},
        // The same name inside an entry or elsewhere is no concern of the path.
        {R"({"data":[{"data":[5]}],"x":{"data":[6]}})",
         {"data"},
         {R"({"data":[5]})"},
         R"({"data":[],"x":{"data":[6]}})"},
        // Where the path leads to no list, the tree holds what is there.
        {R"({"data":{"x":1}})", {"data"}, {}, R"({"data":{"x":1}})"},
        {R"({"data":null})", {"data"}, {}, R"({"data":null})"},
        {R"({"feed":[{"entry":[1]}]})", {"feed", "entry"}, {}, R"({"feed":[{"entry":[1]}]})"},
        {"[1,2]", {"data"}, {}, "[1,2]"},
        // A value replaced before the list is read is only the tree's concern.
        {R"({"data":7,"data":[8]})", {"data"}, {"8"}, R"({"data":[]})"},
    };
    // In the second case the remainder lists "entry" before "feed" although the input has them the
    // other way round, so `dump` writes object members in key order. The last case shows that a
    // duplicate key read before the list is simply replaced, and the later list is the one
    // streamed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string rest;
        EXPECT_EQ(streamed(c.bytes, c.path, &rest), c.entries);
        EXPECT_EQ(rest, c.rest);
    }
}

// Once entries have been handed over, any later member of the path is refused, whether it is a
// second list, a null, a parent replaced by an empty object, or a repeated inner key.
TEST(JsonStreamedList, AMemberOfItsPathAfterTheListMakesTheReplyUnreadable)
{
    for (const char* bytes : {R"({"data":[1],"data":[2]})", R"({"data":[1],"data":null})",
                              R"({"feed":{"entry":[1]},"feed":{}})", R"({"feed":{"entry":[1],"entry":[]}})"}) {
        SCOPED_TRACE(bytes);
        try {
            // The path is picked from the first key of the text, so the "feed" inputs are read
            // with the two-step path.
            if (std::string_view(bytes).starts_with(R"({"feed")"))
                streamed(bytes, {"feed", "entry"});
            else
                streamed(bytes, {"data"});
            ADD_FAILURE() << "no error";
        } catch (const DecodingError& error) {
            EXPECT_STREQ(error.what(), "The reply could not be read: it gives its list twice.");
        }
    }
    // A different key after the list is accepted, and only the list's own entry is streamed.
    EXPECT_EQ(streamed(R"({"data":[1],"other":[2]})", {"data"}), std::vector<std::string>{"1"});
}

// `numberText` returns a number exactly as written ("0.10", "1E-7"), both in each entry's document
// and in the outer document; the duplicate "v" inside an entry keeps its later value, 4.0.
TEST(JsonStreamedList, EntriesKeepTheirNumberTextsAndDepthCountsFromTheTop)
{
    std::vector<std::string> texts;
    const JsonDocument document = JsonDocument::parseStreamingList(
        R"({"total":1.50,"values":[0.10,[2,1E-7],{"v":3.250,"v":4.0}]})", {"values"}, [&](const JsonDocument& entry) {
            const json::Json& root = entry.root();
            if (root.is_number())
                texts.push_back(entry.numberText(root, "value"));
            else if (root.is_array())
                texts.push_back(entry.numberText(root[1], "value"));
            else
                texts.push_back(entry.numberText(root["v"], "value"));
        });
    EXPECT_EQ(texts, (std::vector<std::string>{"0.10", "1E-7", "4.0"}));
    EXPECT_EQ(document.numberText(document.root()["total"], "total"), "1.50");
    EXPECT_TRUE(document.root()["values"].empty());

    // The enclosing object counts as one level, so `kMaxDepth - 1` arrays under "a" reach the
    // limit and stream as one entry (the list's single inner array); one more array throws even
    // though that entry alone would fit.
    const std::string deepest = R"({"a":)" + nested(json::kMaxDepth - 1, "[", "", "]") + "}";
    EXPECT_EQ(streamed(deepest, {"a"}).size(), 1u);
    EXPECT_THROW(streamed(R"({"a":)" + nested(json::kMaxDepth, "[", "", "]") + "}", {"a"}), DecodingError);
}

TEST(JsonStreamedList, AnEntryThatThrowsEndsTheParse)
{
    // The callback's exception propagates out of `parseStreamingList`, and `seen` being 2 shows
    // the third entry never reached the callback.
    int seen = 0;
    EXPECT_THROW(json::parseStreamingList(R"({"data":[1,2,3]})", {"data"},
                                          [&](const json::Json& entry) {
                                              ++seen;
                                              if (entry == 2)
                                                  throw DecodingError("no");
                                          }),
                 DecodingError);
    EXPECT_EQ(seen, 2);
}

// A reply that is one wide list of the smallest entries costs one entry at a time, where a tree
// of it would cost many times the reply.
TEST(JsonStreamedList, AWideListCostsNoTree)
{
    // Each entry "[1714521600,0.5]" is 16 bytes plus a comma, so about 8 MiB of text holds roughly
    // 493,000 entries, above the 400,000 checked below.
    std::string bytes = R"({"values":[)";
    for (int i = 0; bytes.size() < (8u << 20); ++i)
        bytes += (i ? "," : "") + std::string("[1714521600,0.5]");
    bytes += "]}";
    std::size_t entries = 0;
    const test::HeapMeter meter;
    (void)JsonDocument::parseStreamingList(bytes, {"values"}, [&](const JsonDocument&) { ++entries; });
    // The 64 KiB bound is far below the size of the reply, so it holds only if neither all the
    // entries nor a full tree are kept at once.
    EXPECT_LT(meter.peakBytes(), 64u * 1024);
    EXPECT_GT(entries, 400'000u);
}

} // namespace
} // namespace ostrel
