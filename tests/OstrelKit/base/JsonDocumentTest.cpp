/*
 * Tests JsonDocument, which parses a reply and keeps each number's written text alongside the
 * ordinary tree, so amounts can be read as exact Decimals through numberText, asDecimal and the
 * required and optional member readers. Cases cover text kept as written, exact money sums, strict
 * kind checks, invalid input, duplicate members and moves, peak heap use for a deep reply with
 * many numbers, the digit bound, and independence from the C numeric locale.
 */
#include "OstrelKit/base/JsonDocument.h"

#include "tests/support/HeapMeter.h"
#include "tests/support/Prerequisites.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using ostrel::Decimal;
using ostrel::DecodingError;
using ostrel::JsonDocument;

namespace {

TEST(DecimalJson, NumbersKeepTheTextTheyWereWrittenWith)
{
    const struct {
        std::string written;
        std::string text;  // numberText
        std::string plain; // the Decimal's storage text
    } cases[] = {
        {"0.1", "0.1", "0.1"},
        {"1.10", "1.10", "1.1"},
        {"1e-7", "1e-7", "0.0000001"},
        {"1E-7", "1E-7", "0.0000001"},
        {"-2.5e+3", "-2.5e+3", "-2500"},
        {"-0.0", "-0.0", "0"},
        {"12345678901234567890.12", "12345678901234567890.12", "12345678901234567890.12"},
        {"123456789012345678901", "123456789012345678901", "123456789012345678901"}, // past 64 bits
        {"0.1000000000000000055511151231257827", "0.1000000000000000055511151231257827",
         "0.1000000000000000055511151231257827"},
        {"18446744073709551615", "18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808", "-9223372036854775808"},
        {"12", "12", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        // The amount sits in the second row after a row without one, so its text must be found for
        // that node, not taken as the first number in the reply.
        const JsonDocument document = JsonDocument::parse(R"({"rows":[{"x":true},{"amount":)" + c.written + "}]}");
        const auto& number = document.root()["rows"][1]["amount"];
        // numberText gives the digits exactly as written, exponent letter and trailing zeros
        // included.
        EXPECT_EQ(document.numberText(number, "amount"), c.text);
        // asDecimal converts that text, so 1.10 becomes 1.1 and -0.0 becomes 0, while digits past
        // 64 bits stay exact.
        EXPECT_EQ(document.asDecimal(number, "amount").toString(), c.plain);
        EXPECT_EQ(document.requiredDecimal(document.root()["rows"][1], "amount").toString(), c.plain);
    }
}

TEST(DecimalJson, MoneyAddsUpExactlyFromAReply)
{
    const JsonDocument document = JsonDocument::parse(R"({"spend":[0.1,0.2],"total":0.3})");
    const auto& spend = document.root()["spend"];
    // 0.1 and 0.2 add up to exactly 0.3, a sum a double would miss.
    EXPECT_EQ(document.asDecimal(spend[0], "spend") + document.asDecimal(spend[1], "spend"),
              document.requiredDecimal(document.root(), "total"));
}

TEST(DecimalJson, KindsStayStrict)
{
    const JsonDocument document
        = JsonDocument::parse(R"({"text":"12.5","flag":true,"list":[1.5],"object":{},"null":null,"n":2.50})");
    const auto& root = document.root();
    // A string, a boolean, an array or an object where a number is expected is an error for both
    // readers, even when the string holds digits.
    for (const char* key : {"text", "flag", "list", "object"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(document.requiredDecimal(root, key), DecodingError);
        EXPECT_THROW(document.optionalDecimal(root, key), DecodingError);
    }
    EXPECT_THROW(document.requiredDecimal(root, "null"), DecodingError);
    EXPECT_THROW(document.requiredDecimal(root, "missing"), DecodingError);
    // The optional reader maps null and an absent member to nullopt; the required one throws for
    // both.
    EXPECT_EQ(document.optionalDecimal(root, "null"), std::nullopt);
    EXPECT_EQ(document.optionalDecimal(root, "missing"), std::nullopt);
    EXPECT_EQ(document.optionalDecimal(root, "n"), Decimal::parse("2.5"));
    // The tree is an ordinary one: the strict readers see numbers as numbers.
    EXPECT_EQ(ostrel::json::optionalDouble(root, "n"), 2.5);
    EXPECT_THROW(ostrel::json::optionalString(root, "n"), DecodingError);
}

TEST(DecimalJson, RejectsWhatIsNotOneJSONValue)
{
    // Each must fail to parse, among them leading zeros, a bare dot, trailing text, single quotes
    // and 1e400.
    for (const char* bytes : {"", "{", "[1,]", "01", "1.", ".5", "NaN", "1e400", "1 2", "{\"a\":1}x", "'a'"}) {
        SCOPED_TRACE(bytes);
        EXPECT_THROW(JsonDocument::parse(bytes), DecodingError);
    }
}

TEST(DecimalJson, TextsFollowTheTreeThroughMovesAndRepeatedMembers)
{
    JsonDocument moved = JsonDocument::parse(
        R"({"a":1.50,"a":2.50,"b":[1.5],"b":[7],"c":{"d":[0.10,{"e":[0.30,0.40]}]},"c":{"d":[0.20,{"e":[0.5]}]}})");
    // The document is moved before reading, so the texts must stay attached to the moved tree.
    const JsonDocument document = std::move(moved);
    const auto& root = document.root();
    // With repeated members the last one wins, and the texts follow it down into nested arrays and
    // objects.
    EXPECT_EQ(document.numberText(root["a"], "a"), "2.50");
    EXPECT_EQ(document.numberText(root["b"][0], "b"), "7");
    EXPECT_EQ(document.numberText(root["c"]["d"][0], "d"), "0.20");
    EXPECT_EQ(document.numberText(root["c"]["d"][1]["e"][0], "e"), "0.5");

    const JsonDocument scalar = JsonDocument::parse(" 0.250 ");
    // A scalar root keeps its written text, with the surrounding spaces left out.
    EXPECT_EQ(scalar.numberText(scalar.root(), "value"), "0.250");
}

TEST(DecimalJson, ManyDecimalsDeepDownCostMemoryInProportionToTheReply)
{
    // Decimals at the bottom of a deep reply, inside arrays and objects, all but the last number
    // of each row repeated under the same member name.
    constexpr std::size_t kLevels = ostrel::json::kMaxDepth - 3;
    constexpr int kRows = 4000;
    std::string rows;
    for (int i = 0; i < kRows; ++i)
        rows += std::string(i ? "," : "") + R"({"x":0.5,"x":[0.25,1.0],"y":)" + std::to_string(i) + ".50}";
    std::string bytes;
    for (std::size_t i = 0; i < kLevels; ++i)
        bytes += R"({"a":)";
    bytes += "[" + rows + "]";
    bytes += std::string(kLevels, '}');

    // The meter records the peak heap use during the parse, which must stay under 32 bytes per
    // byte of reply.
    const ostrel::test::HeapMeter meter;
    const JsonDocument document = JsonDocument::parse(bytes);
    EXPECT_LT(meter.peakBytes(), 32 * bytes.size());

    // Walks down the levels to reach the array of rows.
    const auto* node = &document.root();
    for (std::size_t i = 0; i < kLevels; ++i)
        node = &(*node)["a"];
    ASSERT_EQ(node->size(), static_cast<std::size_t>(kRows));
    const auto& last = (*node)[kRows - 1];
    // The texts of the last row must survive the repeated x members and the depth.
    EXPECT_EQ(document.numberText(last["x"][0], "x"), "0.25");
    EXPECT_EQ(document.numberText(last["x"][1], "x"), "1.0");
    EXPECT_EQ(document.numberText(last["y"], "y"), "3999.50");
}

TEST(DecimalJson, NumberBeyondTheDecimalDigitBoundIsOutOfRange)
{
    // The JSON parses; only the conversion to Decimal fails, because the 20000 digits pass the
    // Decimal digit bound.
    const JsonDocument document = JsonDocument::parse("[0." + std::string(20000, '3') + "]");
    try {
        (void)document.asDecimal(document.root()[0], "amount");
        FAIL() << "no error";
    } catch (const DecodingError& error) {
        // The member name given to asDecimal appears in the message.
        EXPECT_STREQ(error.what(), "The reply could not be read: amount is out of range.");
    }
}

TEST(DecimalJson, TextsDoNotDependOnTheNumericLocale)
{
    // The current numeric locale is saved so it can be restored after the parse.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* found = nullptr;
    // Tries common names for a locale that writes a decimal comma and stops at the first one
    // installed.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if ((found = std::setlocale(LC_NUMERIC, name)))
            break;
    }
    // The test is skipped, not failed, when no such locale is installed.
    OSTREL_GTEST_NEEDS(found, "a locale with a decimal comma (scripts/install-deps makes de_DE.UTF-8)");
    const JsonDocument document = JsonDocument::parse("[12.50]");
    // The locale is restored right after the parse, so the assertion that follows and later tests
    // run under the saved one.
    std::setlocale(LC_NUMERIC, previous.c_str());
    // The text must keep its dot even though the parse ran under a comma locale.
    EXPECT_EQ(document.numberText(document.root()[0], "amount"), "12.50");
}

} // namespace
