#include "OstrelKit/base/MoneyText.h"

#include "tests/support/Prerequisites.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>

using ostrel::Decimal;

namespace {

Decimal dec(std::string_view text)
{
    const auto value = Decimal::parse(text);
    if (!value)
        ADD_FAILURE() << "does not parse: " << text;
    return value.value_or(Decimal());
}

TEST(MoneyText, WritesDollarsWithGroupingAndTwoFractionDigits)
{
    // A decimal-comma locale in the process must change nothing.
    OSTREL_GTEST_NEEDS(std::setlocale(LC_ALL, "de_DE.UTF-8"), "the de_DE.UTF-8 locale (scripts/install-deps makes it)");
    const struct {
        std::string_view amount;
        std::string text;
    } cases[] = {
        {"1234.5", "$1,234.50"},
        {"0", "$0.00"},
        {"1000000", "$1,000,000.00"},
        {"-3.2", "$-3.20"},
        {"-1234567.891", "$-1,234,567.89"},
        {"999.995", "$1,000.00"},   // a carry through every digit and into a new group
        {"99999.999", "$100,000.00"},
        {"0.125", "$0.12"},         // ties go to the even hundredth
        {"0.135", "$0.14"},
        {"0.1250000000000000000001", "$0.13"}, // just above the tie: up
        {"-0.125", "$-0.12"},
        {"-0.001", "$-0.00"},       // a negative amount keeps its sign
        {"0.004", "$0.00"},
        {"7", "$7.00"},
        {"123", "$123.00"},
        {"1234", "$1,234.00"},
        {"123456", "$123,456.00"},
        {"12345678901234567890123456789012345678901.5", // beyond any double or 38 digits
         "$12,345,678,901,234,567,890,123,456,789,012,345,678,901.50"},
        {"1e-30", "$0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.amount));
        EXPECT_EQ(ostrel::moneyText(dec(c.amount)), c.text);
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace
