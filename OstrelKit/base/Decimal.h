#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

namespace detail {
// An unbounded integer with room for 256 bits in place: money, shares of it and their sums, with
// their scaling, stay below that and so never allocate.
using DecimalCoefficient = boost::multiprecision::number<
    boost::multiprecision::cpp_int_backend<256, 0, boost::multiprecision::signed_magnitude,
                                           boost::multiprecision::unchecked,
                                           std::allocator<boost::multiprecision::limb_type>>>;
} // namespace detail

// An exact decimal number: coefficient × 10^exponent with an unbounded integer coefficient. Money
// is always a Decimal, never a double, so 0.1 + 0.2 is exactly 0.3.
//
// Values are kept normalised (no trailing zeros in the coefficient, zero as 0 × 10^0), so equal
// numbers have equal representations: 1.10 == 1.1, and there is no negative zero.
//
// Addition, subtraction and multiplication are exact. Division rounds to 38 significant digits,
// half to even; a quotient that fits in 38 digits (1 / 4 = 0.25) is exact.
class Decimal {
public:
    static constexpr int kDivisionDigits = 38;
    // Largest exponent magnitude parse() accepts in exponent notation ("1e9999"), so that a few
    // characters of input cannot expand into megabytes of plain text.
    static constexpr std::int64_t kMaxParsedExponent = 9999;
    // Most digits a parsed number may have written out in full (as toString() writes it): parse()
    // counts the digits before the exponent plus the exponent's magnitude. Reading and writing a
    // coefficient takes time in the square of its digits (a million take seconds); real amounts
    // have a few dozen. 10,000 is far above them and keeps a parse or toString() near a
    // millisecond; it bounds the text (leading and trailing zeros included), kMaxDigitPosition
    // below bounds the value. toString() of a parsed value never writes more digits than that
    // count, so every storage text parses again.
    static constexpr std::size_t kMaxParsedDigits = 10000;
    // parse() reads only values whose digits all lie between 10^-kMaxDigitPosition and
    // 10^kMaxDigitPosition ("1e100" and "1e-100", not "1e101" or "1.5e-100"). Real figures lie
    // between 10^-18 (the smallest subunit any currency is counted in) and 10^19 (a 64-bit count);
    // the dust a double leaves sits about 16 digits below its figure. 100 is far beyond all of them,
    // and keeps an exact sum of readable values within a few machine words: summing a chart of
    // absurd exponents ("9e9999" beside "1e-9999") would otherwise work on 20,000-digit numbers
    // at every point.
    static constexpr std::int64_t kMaxDigitPosition = 100;

    Decimal() = default;
    explicit Decimal(std::int64_t value);

    // Reads decimal text. The whole text must match, with "." as the only decimal separator
    // whatever the locale:
    //     [sign] digits ["." digits] [("e" | "E") [sign] digits]      sign = "+" | "-"
    // so "12", "-0.50", "+3", "1e-7", "2.5E+3" parse, while "", " 1", "1 ", ".", ".5", "1.",
    // "1,5", "1e", "NaN", "inf" and "0x1A" do not (nullopt). Leading zeros are allowed; the
    // exponent may be at most kMaxParsedExponent in magnitude, and the digits before it plus the
    // exponent's magnitude at most kMaxParsedDigits (longer input is unreadable, nullopt). A value
    // with a digit beyond kMaxDigitPosition on either side is unreadable too.
    static std::optional<Decimal> parse(std::string_view text);

    // Plain text for storage: no exponent, no trailing fractional zeros, no "+" sign, "-" only
    // for values below zero: "0.3", "-0.0000001", "12", "100". Parsing it gives the same value.
    std::string toString() const;

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    // Throws ostrel::Error when b is zero.
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    Decimal operator-() const;

    friend bool operator==(const Decimal& a, const Decimal& b) = default;
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    friend class DecimalSum;
    using Int = detail::DecimalCoefficient;
    __extension__ typedef __int128 Wide;

    Decimal(Int coefficient, std::int64_t exponent);
    // The normalised value of coefficient × 10^exponent.
    static Decimal fromWide(Wide coefficient, std::int64_t exponent);
    void normalise();

    Int m_coefficient = 0;
    std::int64_t m_exponent = 0;
};

// The exact total of many amounts, added up faster than with operator+ one by one: terms that fit
// 128 bits are summed in 128 bits over a common exponent, the others in one big integer, and the
// total is normalised once at the end.
//
//   DecimalSum sum;
//   for (const Decimal& amount : amounts)
//       sum += amount;
//   Decimal total = sum.total(); // the same as amounts[0] + amounts[1] + …
class DecimalSum {
public:
    DecimalSum& operator+=(const Decimal& amount);
    // Adds a × b, exactly, without making the product a Decimal first.
    void addProduct(const Decimal& a, const Decimal& b);
    Decimal total() const;

private:
    using Int = detail::DecimalCoefficient;
    __extension__ typedef __int128 Wide;

    void addWide(Wide coefficient, std::int64_t exponent);
    void addBig(const Int& coefficient, std::int64_t exponent);

    Wide m_words = 0; // terms of up to 127 bits, over m_exponent
    std::int64_t m_exponent = 0;
    bool m_hasWords = false;
    Int m_big = 0; // the others, over m_bigExponent
    std::int64_t m_bigExponent = 0;
    bool m_hasBig = false;
};

} // namespace ostrel
