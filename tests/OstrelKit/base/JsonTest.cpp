#include "OstrelKit/base/Json.h"

#include "OstrelKit/base/JsonDocument.h"
#include "tests/support/HeapMeter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ostrel {
namespace {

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

const struct Reader {
    const char* name;
    std::function<void(std::string_view)> read;
} kReaders[] = {
    {"json::parse", [](std::string_view bytes) { (void)json::parse(bytes); }},
    {"JsonDocument::parse", [](std::string_view bytes) { (void)JsonDocument::parse(bytes); }},
};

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
    const std::string endless(8u << 20, '[');
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        const test::HeapMeter meter;
        expectTooDeep(reader, endless);
        EXPECT_LT(meter.peakBytes(), 256u * 1024);
    }
}

} // namespace
} // namespace ostrel
