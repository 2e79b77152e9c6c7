/*
 * Checks parseDecimalInt64 against a table: one optional sign, then ASCII digits only, within the
 * signed 64-bit range; anything else gives an empty result.
 */
#include "OstrelKit/base/DecimalInteger.h"

#include <gtest/gtest.h>

#include <limits>

namespace ostrel {
namespace {

TEST(DecimalInteger, ReadsOneOptionalSignThenDigitsWithin64Bits)
{
    // The negative end has one more unit of magnitude, so -9223372036854775808 reads while
    // 9223372036854775808 is one past kMax and does not.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"4", 4},
        {"+4", 4},
        {"-1", -1},
        {"007", 7},
        {"-0", 0},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        // One sign only, whichever comes first.
        {"+-5", std::nullopt},
        {"-+5", std::nullopt},
        {"--5", std::nullopt},
        {"++5", std::nullopt},
        {"4.5", std::nullopt},
        {" 4", std::nullopt},
        {"4 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"\xD9\xA3", std::nullopt}, // ARABIC-INDIC DIGIT THREE: digits are ASCII only
    };
    // The text is quoted in the failure message so leading and trailing spaces stay visible.
    for (const auto& c : cases)
        EXPECT_EQ(parseDecimalInt64(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
} // namespace ostrel
