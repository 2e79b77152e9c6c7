/*
 * Tests the exact decimal type: parsing to canonical plain text, the bounds on written digits and
 * on digit positions, exact sum, difference and product, division rounded half-even to a fixed
 * count of significant digits, ordering by value, and the running DecimalSum. Table tests check
 * fixed cases by their text. The machine-word tests build operands near 2^63, 2^64 and 2^128 and
 * compare every pair's results with boost's unbounded cpp_int, through Exact values read back from
 * toString. dec turns a literal into a Decimal for all of them.
 */
#include "OstrelKit/base/Decimal.h"

#include "OstrelKit/base/Error.h"

#include <boost/multiprecision/cpp_int.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace std::string_view_literals;
using ostrel::Decimal;

namespace {

// Records a test failure and returns zero instead of stopping, so one bad literal in a table does
// not hide the other cases.
Decimal dec(std::string_view text)
{
    const auto value = Decimal::parse(text);
    if (!value)
        ADD_FAILURE() << "does not parse: " << text;
    return value.value_or(Decimal());
}

// N = 10^37, the smallest integer with 38 digits: the digit after N's last one is the first
// one division drops.
const std::string kN = "1" + std::string(37, '0');

// The plain text drops trailing zeros, a leading plus and the sign of zero, and writes any
// exponent out in full: 2.5e+3 becomes 2500 and 1e-7 becomes 0.0000001.
TEST(Decimal, ParsesToPlainText)
{
    const struct {
        std::string_view text;
        std::string plain;
    } cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"+0.000", "0"},
        {"12", "12"},
        {"+3", "3"},
        {"12.50", "12.5"},
        {"0.30", "0.3"},
        {"007.10", "7.1"},
        {"-0.0000001", "-0.0000001"},
        {"1e-7", "0.0000001"},
        {"1E2", "100"},
        {"100", "100"},
        {"2.5e+3", "2500"},
        {"1.5e-3", "0.0015"},
        {"-1e-0", "-1"},
        {"12345678901234567890.12", "12345678901234567890.12"},
        {"123456789012345678901234567890e-30", "0.12345678901234567890123456789"},
        // Either side of the 18 digits that fit a machine word.
        {"-999999999999999999", "-999999999999999999"},
        {"1234567890123456789", "1234567890123456789"},
        {"18446744073709551617.5", "18446744073709551617.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const auto value = Decimal::parse(c.text);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->toString(), c.plain);
        // The plain text must parse back to an equal value, since it is the storage form.
        EXPECT_EQ(Decimal::parse(value->toString()), value); // the storage text reads back
    }
    // The exponent is expanded even at its bound: 1e100 is a 1 followed by 100 zeros.
    EXPECT_EQ(dec("1e100").toString(), "1" + std::string(100, '0'));
}

TEST(Decimal, RejectsAnythingButWholeDecimalText)
{
    // Whitespace, a bare or doubled sign, a dot without digits on both sides, separators, special
    // names, hex, a suffix, an embedded NUL and an exponent without digits or past the position
    // bound are all refused.
    const std::string_view rejected[] = {
        "",    " ",    " 1",   "1 ",  "\t1",   ".",      ".5",       "1.",   ",",      "1,5",  "1.2.3", "-",
        "+",   "--1",  "+-1",  "e5",  "1e",    "1e+",    "1e-",      "1e5.5", "NaN",   "nan",  "inf",   "Infinity",
        "0x1A", "1_000", "1 000", "1e10000", "1e-10000", "١٢", "1\0"sv, "$1",  "1%",
    };
    for (const auto text : rejected) {
        SCOPED_TRACE(std::string(text));
        EXPECT_FALSE(Decimal::parse(text));
    }
}

TEST(Decimal, DigitsWrittenOutInFullAreBounded)
{
    // The bound counts digits as written, leading and trailing zeros included, not the digits the
    // value needs.
    const std::size_t bound = Decimal::kMaxParsedDigits;
    // The two exponent rows count the shift with the written digits: bound/2 digits shifted by
    // bound/2 give 0.1 and pass, while bound/2 + 1 digits with the same shift give exactly 1 and
    // are refused.
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        // Leading and trailing zeros are digits written, whatever the value.
        {std::string(bound - 1, '0') + "7", true},
        {std::string(bound, '0') + "7", false},
        {"1." + std::string(bound - 1, '0'), true},
        {"1." + std::string(bound, '0'), false},
        {"-" + std::string(bound / 2, '0') + ".9" + std::string(bound / 2 - 1, '0'), true},
        {"0." + std::string(bound, '0') + "1", false},
        {"1" + std::string(bound / 2 - 1, '0') + "e-" + std::to_string(bound / 2), true}, // 0.1
        {"1" + std::string(bound / 2, '0') + "e-" + std::to_string(bound / 2), false},    // 1
        {std::string(1'000'000, '5'), false},
        {std::string(500'000, '5') + "." + std::string(500'000, '5') + "e-3", false},
    };
    for (const auto& c : cases) {
        // The trace shows only the first 40 characters and the length, since some texts are a
        // million characters long.
        SCOPED_TRACE(c.text.substr(0, 40) + "… (" + std::to_string(c.text.size()) + " characters)");
        const auto value = Decimal::parse(c.text);
        ASSERT_EQ(value.has_value(), c.accepted);
        // Values accepted near the bound must still round-trip through their plain text.
        if (value) { // the storage text of the longest values parses again
            EXPECT_EQ(Decimal::parse(value->toString()), value);
        }
    }
}

// A figure far outside any real one is unreadable, however it is written: its exact sums would
// otherwise grow to tens of thousands of digits.
TEST(Decimal, ValuesBeyondTheDigitPositionBoundAreUnreadable)
{
    // The rows fix this bound at 100: 1e100 is accepted and 1e101 is not.
    const std::int64_t bound = Decimal::kMaxDigitPosition;
    // bound + 1 ones put the highest digit at 10^bound, the largest position allowed.
    const std::string ones(static_cast<std::size_t>(bound) + 1, '1');
    const struct {
        std::string text;
        // The lowest digit counts too: 1.5e-100 has its 5 at 10^-101 and is refused, while
        // 100e-102 is 1e-100 once its trailing zeros go and is accepted.
        bool accepted;
    } cases[] = {
        {"1e100", true},
        {"-9.99e100", true}, // its highest digit is at 10^100
        {"9e100", true},
        {"1e101", false},
        {"10e100", false},
        {"0.01e102", true},
        {"1e-100", true},
        {"-1e-100", true},
        {"1e-101", false},
        {"1.5e-100", false},
        {"100e-102", true},
        {ones, true},                  // 101 digits written out: the highest at 10^100
        {ones + "1", false},
        {"0." + ones.substr(1), true}, // down to 10^-100
        {"0." + ones, false},
        {"9e9999", false},
        {"1e-9999", false},
        {"0e9999", true}, // zero is within every bound
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Decimal::parse(c.text).has_value(), c.accepted);
    }
}

TEST(Decimal, ArithmeticIsExact)
{
    const struct {
        char op;
        std::string_view a;
        std::string_view b;
        std::string result;
    } cases[] = {
        // Values a double gets wrong.
        {'+', "0.1", "0.2", "0.3"},
        {'+', "1e-7", "0.0000002", "0.0000003"},
        {'+', "99999999999999999999.99", "0.01", "100000000000000000000"},
        {'+', "12345678901234567890.12", "0.01", "12345678901234567890.13"},
        {'-', "0.3", "0.1", "0.2"},
        {'-', "0.1", "0.3", "-0.2"},
        {'-', "1", "1.000", "0"},
        {'-', "-5.5", "-5.5", "0"},
        {'*', "1.1", "1.1", "1.21"},
        {'*', "-0.5", "0.2", "-0.1"},
        {'*', "0", "-7", "0"},
        {'*', "12345678901234567890", "98765432109876543210", "1219326311370217952237463801111263526900"},
        {'*', "0.0000001", "0.0000001", "0.00000000000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + std::string(c.b));
        const Decimal a = dec(c.a);
        const Decimal b = dec(c.b);
        // The op character picks the operator, so one table covers sum, difference and product.
        const Decimal result = c.op == '+' ? a + b : c.op == '-' ? a - b : a * b;
        EXPECT_EQ(result.toString(), c.result);
        // The result is checked both as text and by value against the parsed expectation.
        EXPECT_EQ(result, dec(c.result));
    }
}

// With 38 digits kept, 1 / 3 ends in a 3 and 2 / 3 ends in a 7, since the dropped digit is 6; a
// 50-digit value divided by 1 keeps 38 digits, rounds ...5678 up to ...5679 because the next digit
// is 9, and pads with 12 zeros.
TEST(Decimal, DivisionRoundsHalfEvenTo38SignificantDigits)
{
    const struct {
        std::string a;
        std::string b;
        std::string result;
    } cases[] = {
        {"1", "3", "0.33333333333333333333333333333333333333"},
        {"2", "3", "0.66666666666666666666666666666666666667"},
        {"-2", "3", "-0.66666666666666666666666666666666666667"},
        {"2", "-3", "-0.66666666666666666666666666666666666667"},
        {"1", "7", "0.14285714285714285714285714285714285714"},
        {"1", "4", "0.25"}, // exact quotients stay exact
        {"10", "4", "2.5"},
        {"1e-7", "2", "0.00000005"},
        {"100", "0.5", "200"},
        {"0", "7", "0"},
        {"12345678901234567890123456789012345678901234567890", "1",
         "12345678901234567890123456789012345679000000000000"},
        // Ties on the digit after the 38th go to the even neighbour...
        {"2" + std::string(36, '0') + "1", "2", kN},                     // N + 0.5 -> N
        {"2" + std::string(36, '0') + "3", "2", kN.substr(0, 37) + "2"},  // N + 1.5 -> N + 2
        {"2" + std::string(36, '0') + "5", "2", kN.substr(0, 37) + "2"},  // N + 2.5 -> N + 2
        {"2" + std::string(36, '0') + "7", "2", kN.substr(0, 37) + "4"},  // N + 3.5 -> N + 4
        {"-2" + std::string(36, '0') + "3", "2", "-" + kN.substr(0, 37) + "2"}, // symmetric below zero
        // The same with word-sized operands: 1 ÷ 2^55 and 3 ÷ 2^55 have 39 digits ending in 5.
        {"1", "36028797018963968", "0.000000000000000027755575615628913510590791702270507812"},
        {"3", "36028797018963968", "0.000000000000000083266726846886740531772375106811523438"},
        {"-5", "72057594037927936", "-0.000000000000000069388939039072283776476979255676269531"},
        // ...but anything past the tie rounds up.
        {kN + ".5000001", "1", kN.substr(0, 37) + "1"},
        {kN + ".4999999", "1", kN},
        {"2" + std::string(36, '0') + "1.0000000001", "2", kN.substr(0, 37) + "1"}, // past the tie only in the remainder
        {std::string(37, '9') + ".95", "1", kN}, // the carry adds a digit
        // Long operands, around powers of ten.
        {"1" + std::string(79, '0'), "3", std::string(38, '3') + std::string(41, '0')},
        {"1" + std::string(90, '0'), "1" + std::string(89, '0'), "10"},
        {"99999999999999999999", "1e19", "9.9999999999999999999"},
    };
    // Only the quotient's plain text is compared, so the row fixes both its digits and its place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ((dec(c.a) / dec(c.b)).toString(), c.result);
    }
}

TEST(Decimal, DivisionByZeroThrowsAClearError)
{
    // The divisor is written 0.000 but is zero by value, and a zero dividend must be refused too.
    for (const auto* dividend : {"1", "0", "-0.5"}) {
        SCOPED_TRACE(dividend);
        try {
            (void)(dec(dividend) / dec("0.000"));
            ADD_FAILURE() << "no error";
        } catch (const ostrel::Error& error) {
            // The exact sentence is checked, since it is the text the user sees.
            EXPECT_STREQ(error.what(), "A decimal amount cannot be divided by zero.");
        }
    }
}

TEST(Decimal, ComparesByValue)
{
    // 79 and 85 nines are far beyond 2^128, so these rows leave the word-sized comparison.
    const std::string nines79(79, '9');
    const std::string nines85(85, '9');
    const struct {
        std::string_view a;
        std::string_view b;
        std::strong_ordering order;
    } cases[] = {
        {"1.10", "1.1", std::strong_ordering::equal},
        {"100", "1e2", std::strong_ordering::equal},
        {"-0", "0", std::strong_ordering::equal},
        {"0.1", "0.10000000000000000001", std::strong_ordering::less},
        {"0.999", "1", std::strong_ordering::less},
        {"9", "10", std::strong_ordering::less},
        {"-1", "0", std::strong_ordering::less},
        {"-2", "-1", std::strong_ordering::less},
        {"-10", "-9", std::strong_ordering::less},
        {"1e-7", "0", std::strong_ordering::greater},
        {"12345678901234567891", "12345678901234567890", std::strong_ordering::greater},
        {"0.30", "0.29999999999999999999999999999999999999999", std::strong_ordering::greater},
        {"9999999999999999999", "1e19", std::strong_ordering::less},
        {nines79, "1e79", std::strong_ordering::less},
        {nines85, "1e85", std::strong_ordering::less},
        {"1e85", nines85, std::strong_ordering::greater},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
        const Decimal a = dec(c.a);
        const Decimal b = dec(c.b);
        EXPECT_EQ(a <=> b, c.order);
        // 0 <=> order reverses the expected order, so swapping the operands must flip the result.
        EXPECT_EQ(b <=> a, 0 <=> c.order);
        // Equality must agree with <=>, so 1.10 and 1.1 are equal as values.
        EXPECT_EQ(a == b, c.order == 0);
    }
}

// --- Machine-word arithmetic against plain big integers ------------------------------------------
//
// Amounts that fit 64 bits are added, multiplied, compared and divided in machine words (compared
// in 128 bits up to 2^128); each result is checked here against the same operation on unbounded
// integers, over operands on both sides of 2^63, 2^64 and 2^128 and exponents near and far apart.

using Big = boost::multiprecision::cpp_int;

// A value as unbounded coefficient × 10^exponent, read from its plain text, without trailing zeros.
struct Exact {
    // Signed, with trailing zeros moved into the exponent, so each value has exactly one Exact
    // form.
    Big coefficient;
    std::int64_t exponent = 0;
};

// Reads the number back from toString: -12.50 prints as -12.5, loses its sign and dot to give 125
// with exponent -1, then takes the sign back.
Exact exactOf(const Decimal& value)
{
    std::string text = value.toString();
    const bool negative = text.front() == '-';
    if (negative)
        text.erase(0, 1);
    std::int64_t exponent = 0;
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        exponent = -static_cast<std::int64_t>(text.size() - dot - 1);
        text.erase(dot, 1);
    }
    const auto first = text.find_first_not_of('0'); // a leading 0 would read as octal
    Exact exact{first == std::string::npos ? Big(0) : Big(text.substr(first)), exponent};
    // Strips trailing zeros: 1200 becomes 12 with exponent 2; zero stays 0 with exponent 0.
    while (exact.coefficient != 0 && exact.coefficient % 10 == 0) {
        exact.coefficient /= 10;
        ++exact.exponent;
    }
    if (negative)
        exact.coefficient = -exact.coefficient;
    return exact;
}

// Both coefficients over the smaller exponent.
std::pair<Big, Big> aligned(const Exact& a, const Exact& b)
{
    // The smaller exponent is the common unit, so each shift below is zero or positive and the
    // cast to unsigned holds.
    const std::int64_t exponent = std::min(a.exponent, b.exponent);
    const auto scale = [&](const Exact& e) -> Big {
        // For 12e2 and 5e-1 the unit is 10^-1: 12 is scaled by 10^3 to 12000 and 5 stays 5.
        return e.coefficient * boost::multiprecision::pow(Big(10), static_cast<unsigned>(e.exponent - exponent));
    };
    return {scale(a), scale(b)};
}

std::strong_ordering exactOrder(const Exact& a, const Exact& b)
{
    const auto [x, y] = aligned(a, b);
    return x < y ? std::strong_ordering::less : x == y ? std::strong_ordering::equal : std::strong_ordering::greater;
}

Exact exactProduct(const Exact& a, const Exact& b)
{
    // Coefficients multiply and exponents add, with no rounding.
    return {a.coefficient * b.coefficient, a.exponent + b.exponent};
}

Exact exactSum(const Exact& a, const Exact& b)
{
    const auto [x, y] = aligned(a, b);
    // The sum lies over the common exponent, and its trailing zeros may stay, since exactOrder
    // compares by value.
    return {x + y, std::min(a.exponent, b.exponent)};
}

std::vector<Decimal> wordBoundaryOperands()
{
    // 19 fixed coefficients on and around the word limits, plus 60 random ones, each used at two
    // exponents, give 158 operands and so 24964 ordered pairs.
    std::vector<std::string> coefficients = {"1", "2", "3", "5", "7", "9", "10", "999999999999999999",
                                             "36028797018963968", // 2^55: its reciprocal ends in a tie
                                             "9223372036854775807",  // 2^63 - 1
                                             "9223372036854775808",  // 2^63
                                             "18446744073709551615", // 2^64 - 1
                                             "18446744073709551616", "9999999999999999999", "3000000000000000000",
                                             "12345678901234567890123",
                                             "99999999999999999999999999999999999999", // 38 digits
                                             "340282366920938463463374607431768211455", // 2^128 - 1
                                             "340282366920938463463374607431768211456"};
    // A fixed seed keeps the operands the same on every run, so a failure repeats.
    std::mt19937_64 random(20250630);
    for (int i = 0; i < 60; ++i) {
        // Between 1 and 22 digits, spanning one and two machine words.
        std::string digits(1 + random() % 22, '0');
        for (char& digit : digits)
            digit = static_cast<char>('0' + random() % 10);
        // A nonzero leading digit keeps the written length.
        digits.front() = static_cast<char>('1' + random() % 9);
        coefficients.push_back(digits);
    }
    std::vector<Decimal> operands;
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        // Exponents from -25 to 25, so two operands can be up to 50 places apart.
        const auto exponent = static_cast<int>(random() % 51) - 25; // shifts of 0 to 50
        // Every third coefficient, from the second on, is negative.
        const std::string sign = i % 3 == 1 ? "-" : "";
        operands.push_back(dec(sign + coefficients[i] + "e" + std::to_string(exponent)));
        // Dividing by 5 gives exponents from -5 to 5, so these copies lie close together.
        operands.push_back(dec(sign + coefficients[i] + "e" + std::to_string(exponent / 5))); // closer exponents
    }
    return operands;
}

TEST(Decimal, WordSizedSumsProductsAndOrderMatchBigIntegers)
{
    const std::vector<Decimal> operands = wordBoundaryOperands();
    for (const Decimal& a : operands) {
        for (const Decimal& b : operands) {
            SCOPED_TRACE(a.toString() + " and " + b.toString());
            const Exact x = exactOf(a);
            const Exact y = exactOf(b);
            ASSERT_EQ(exactOrder(exactOf(a + b), exactSum(x, y)), std::strong_ordering::equal);
            // The difference is checked as the sum with b's coefficient negated.
            ASSERT_EQ(exactOrder(exactOf(a - b), exactSum(x, {-y.coefficient, y.exponent})), std::strong_ordering::equal);
            ASSERT_EQ(exactOrder(exactOf(a * b), exactProduct(x, y)), std::strong_ordering::equal);
            // Ordering is compared directly, since the operands themselves come from this table.
            ASSERT_EQ(a <=> b, exactOrder(x, y));
        }
    }
}

TEST(Decimal, WordSizedQuotientsAreTheNearest38DigitValuesTiesToEven)
{
    const std::vector<Decimal> operands = wordBoundaryOperands();
    for (const Decimal& a : operands) {
        for (const Decimal& b : operands) {
            SCOPED_TRACE(a.toString() + " / " + b.toString());
            const Exact x = exactOf(a);
            const Exact y = exactOf(b);
            const Exact q = exactOf(a / b);
            // The last place kept: 38 digits from the quotient's leading one.
            const auto digits = static_cast<std::int64_t>(Big(abs(q.coefficient)).str().size());
            // The exponent of the last place kept: for 1 / 3, 38 threes at exponent -38 give 38 -
            // 38 - 38 = -38.
            const std::int64_t unitExponent = digits + q.exponent - Decimal::kDivisionDigits;
            // No quotient may carry more than the division's digit count.
            ASSERT_LE(digits, Decimal::kDivisionDigits);
            // No digit may sit below the last kept place.
            ASSERT_GE(q.exponent, unitExponent);
            // |a − q·b| ≤ unit × |b| ÷ 2, so |a ÷ b − q| is at most half a unit in the last place.
            const Exact error = exactSum(x, exactProduct({-q.coefficient, q.exponent}, y));
            const Exact twiceError{2 * abs(error.coefficient), error.exponent};
            // |b| in units of the last place, so twice the remainder may reach this bound but
            // never exceed it.
            const Exact bound{abs(y.coefficient), y.exponent + unitExponent};
            const auto order = exactOrder(twiceError, bound);
            ASSERT_NE(order, std::strong_ordering::greater);
            // Only at an exact tie, as for 1 divided by 2^55, does the last kept digit have to be
            // even.
            if (order == std::strong_ordering::equal) { // a tie: the last digit kept is even
                // q's coefficient scaled to whole units of the last place, so its parity is that
                // of the last digit kept.
                const Big lastPlaces = q.coefficient * boost::multiprecision::pow(Big(10), static_cast<unsigned>(q.exponent - unitExponent));
                ASSERT_EQ(lastPlaces % 2, 0);
            }
        }
    }
}

TEST(DecimalSum, TotalIsTheSumAddedOneByOne)
{
    // A fixed seed keeps the random sequences the same on every run.
    std::mt19937_64 random(7);
    const std::vector<Decimal> operands = wordBoundaryOperands();
    std::vector<std::vector<Decimal>> sequences = {
        {},
        {dec("0"), dec("-0.00")},
        {dec("0.1"), dec("0.2"), dec("-0.3")},
        // Words that overflow 128 bits once over a common exponent.
        std::vector<Decimal>(40, dec("9223372036854775807e19")),
        {dec("1e-19"), dec("9223372036854775807"), dec("9223372036854775807"), dec("9223372036854775807")},
        {dec("-1e-19"), dec("-9223372036854775807"), dec("-9223372036854775807"), dec("-1")},
        {dec("9223372036854775807"), dec("1e-19"), dec("9223372036854775807e19"), dec("-1e-40")},
        // Money with two decimals now and then a big term.
        {dec("12.34"), dec("0.5"), dec("3"), dec("1" + std::string(45, '0') + ".01"), dec("-7.25"), dec("0.05")},
    };
    for (int i = 0; i < 200; ++i) {
        // Between 1 and 40 terms drawn from the word-boundary operands.
        std::vector<Decimal> sequence(1 + random() % 40);
        for (Decimal& term : sequence)
            term = operands[random() % operands.size()];
        sequences.push_back(std::move(sequence));
    }
    for (const std::vector<Decimal>& sequence : sequences) {
        // The expected total is the plain Decimal sum, added one term at a time.
        Decimal expected;
        ostrel::DecimalSum sum;
        for (const Decimal& term : sequence) {
            expected = expected + term;
            sum += term;
        }
        SCOPED_TRACE(expected.toString());
        // The empty sequence must total zero, the value of a default Decimal.
        EXPECT_EQ(sum.total(), expected);
    }
}

TEST(DecimalSum, ProductsAddUpAsTheirProductsWould)
{
    std::mt19937_64 random(11);
    const std::vector<Decimal> operands = wordBoundaryOperands();
    // Money times 38-digit shares, as revenue is split by share of spend.
    const std::vector<Decimal> shares = {dec("1") / dec("3"), dec("2") / dec("7"), dec("5") / dec("11"), dec("1"),
                                         dec("0.25"), dec("0")};
    for (int i = 0; i < 300; ++i) {
        Decimal expected;
        ostrel::DecimalSum sum;
        const std::size_t terms = 1 + random() % 31;
        for (std::size_t t = 0; t < terms; ++t) {
            const Decimal& a = operands[random() % operands.size()];
            // Odd rounds multiply by a share, even rounds by another operand.
            const Decimal& b = i % 2 ? shares[random() % shares.size()] : operands[random() % operands.size()];
            expected = expected + a * b;
            // Every third term is passed as a finished product, so both ways of adding mix in one
            // sum.
            if (t % 3 == 2) {
                sum += a * b; // mixed with plain terms
            } else {
                sum.addProduct(a, b);
            }
        }
        SCOPED_TRACE(expected.toString());
        // addProduct must give the same total as adding each product a * b.
        EXPECT_EQ(sum.total(), expected);
    }
}

TEST(Decimal, FromIntegers)
{
    EXPECT_EQ(Decimal().toString(), "0");
    EXPECT_EQ(Decimal(1200).toString(), "1200");
    EXPECT_EQ(Decimal(1200), dec("1.2e3"));
    // The smallest 64-bit value has no positive counterpart in 64 bits, yet converts and prints
    // exactly.
    EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::min()).toString(), "-9223372036854775808");
    // Unary minus gives the negated value, checked against Decimal(5).
    EXPECT_EQ(-Decimal(-5), Decimal(5));
}

} // namespace
