// GCC 12 at -O3 reports a false -Wrestrict inside boost's cpp_int::str() (its `result = "0"`), which
// this file instantiates. Included here first, ahead of our own header, so that the silencing covers
// boost's code only, not the standard string headers.
#include <string>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include <boost/multiprecision/cpp_int.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "OstrelKit/base/Decimal.h"

#include "OstrelKit/base/Error.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace ostrel {

namespace {

using Int = detail::DecimalCoefficient;
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UnsignedWide;

// Money sums, shares and their rounding stay within a few dozen digits; their powers of ten are
// made once.
constexpr std::int64_t kCachedPowers = 80;

const Int& cachedPow10(std::int64_t n)
{
    static const std::vector<Int> powers = [] {
        std::vector<Int> table(kCachedPowers);
        table[0] = 1;
        for (std::size_t i = 1; i < table.size(); ++i)
            table[i] = table[i - 1] * 10;
        return table;
    }();
    return powers[static_cast<std::size_t>(n)];
}

Int pow10(std::int64_t n)
{
    if (n < kCachedPowers)
        return cachedPow10(n);
    return boost::multiprecision::pow(Int(10), static_cast<unsigned>(n));
}

// Number of decimal digits of a non-zero magnitude. Its bit length gives a lower bound
// (0.30102999 < log10 2), which is at most two short.
std::int64_t digitCount(const Int& magnitude)
{
    const auto msb = static_cast<std::int64_t>(boost::multiprecision::msb(magnitude));
    std::int64_t digits = msb * 30102999 / 100000000 + 1;
    while (digits < kCachedPowers && magnitude >= cachedPow10(digits))
        ++digits;
    if (digits >= kCachedPowers)
        return static_cast<std::int64_t>(magnitude.str().size());
    return digits;
}

// Amounts of money fit a machine word; their sums, products and quotients are worked out in 64 and
// 128 bits, with the big-integer code only for what does not fit.

// 10^0 … 10^19, all below 2^64.
constexpr auto kWordPowers = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

// 10^0 … 10^38, all below 2^128.
constexpr auto kWidePowers = [] {
    std::array<UnsignedWide, 39> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

// Decimal digits of a wide magnitude (0 for zero): its bit length gives the count or one less.
int wideDigitCount(UnsignedWide magnitude)
{
    const auto high = static_cast<std::uint64_t>(magnitude >> 64);
    const auto low = static_cast<std::uint64_t>(magnitude);
    const int bits = high ? 128 - __builtin_clzll(high) : low ? 64 - __builtin_clzll(low) : 0;
    const int estimate = bits * 1233 >> 12; // ⌊bits × log10 2⌋, at most the count
    return estimate + (magnitude >= kWidePowers[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// The coefficient when it lies strictly between −2^63 and 2^63.
std::optional<std::int64_t> asWord(const Int& coefficient)
{
    const auto& backend = coefficient.backend();
    if (backend.size() != 1)
        return std::nullopt;
    const auto magnitude = static_cast<std::uint64_t>(*backend.limbs());
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    const auto value = static_cast<std::int64_t>(magnitude);
    return backend.sign() ? -value : value;
}

// The magnitude of a coefficient of at most 128 bits.
std::optional<UnsignedWide> wideMagnitude(const Int& coefficient)
{
    const auto& backend = coefficient.backend();
    if (backend.size() > 2)
        return std::nullopt;
    UnsignedWide magnitude = static_cast<std::uint64_t>(backend.limbs()[0]);
    if (backend.size() == 2)
        magnitude |= static_cast<UnsignedWide>(static_cast<std::uint64_t>(backend.limbs()[1])) << 64;
    return magnitude;
}

// The order of |a| × 10^ea and |b| × 10^eb (both non-zero) when it can be told in 128 bits.
std::optional<std::strong_ordering> compareWideMagnitudes(const Int& a, std::int64_t ea, const Int& b, std::int64_t eb)
{
    const auto x = wideMagnitude(a);
    const auto y = wideMagnitude(b);
    if (!x || !y)
        return std::nullopt;
    const Wide leadA = static_cast<Wide>(wideDigitCount(*x)) + ea;
    const Wide leadB = static_cast<Wide>(wideDigitCount(*y)) + eb;
    if (leadA != leadB)
        return leadA <=> leadB;
    // The same leading position, so the exponents differ by at most 38 digits.
    UnsignedWide scaledA = *x;
    UnsignedWide scaledB = *y;
    const Wide shift = static_cast<Wide>(ea) - eb;
    UnsignedWide& scaled = shift > 0 ? scaledA : scaledB;
    const auto digits = static_cast<std::size_t>(shift > 0 ? shift : -shift);
    if (digits >= kWidePowers.size() || __builtin_mul_overflow(scaled, kWidePowers[digits], &scaled))
        return std::nullopt;
    return scaledA <=> scaledB;
}

// Exponents of words differ by at most this for one to be scaled onto the other in 128 bits:
// (2^63 − 1) × 10^19 + 2^63 < 2^127.
constexpr std::int64_t kMaxWordShift = 19;

// Whether two exponents are close enough, without overflowing on absurd ones.
std::optional<int> wordShift(std::int64_t larger, std::int64_t smaller)
{
    const Wide shift = static_cast<Wide>(larger) - smaller;
    if (shift < 0 || shift > kMaxWordShift)
        return std::nullopt;
    return static_cast<int>(shift);
}

// Moves the trailing zeros of a non-zero magnitude into the exponent.
void stripZeros(UnsignedWide& magnitude, std::int64_t& exponent)
{
    // The remainder by 10 from the two halves (2^64 ≡ 6 mod 10), so that a wide division happens only
    // for an actual factor 10.
    const auto isMultipleOf10 = [](UnsignedWide value) {
        return (static_cast<std::uint64_t>(value >> 64) % 10 * 6 + static_cast<std::uint64_t>(value) % 10) % 10 == 0;
    };
    while ((magnitude >> 64) != 0 && isMultipleOf10(magnitude)) {
        magnitude /= 10;
        ++exponent;
    }
    auto word = static_cast<std::uint64_t>(magnitude);
    if ((magnitude >> 64) == 0) {
        while (word % 10 == 0) {
            word /= 10;
            ++exponent;
        }
        magnitude = word;
    }
}

Int toInt(bool negative, UnsignedWide magnitude)
{
    Int value(magnitude);
    if (negative)
        value.backend().negate();
    return value;
}

// Whether the digits of a normalised value, the lowest at 10^exponent, all lie within
// 10^±kMaxDigitPosition.
bool withinDigitPositions(std::int64_t exponent, std::int64_t digits)
{
    return exponent >= -Decimal::kMaxDigitPosition && exponent + digits - 1 <= Decimal::kMaxDigitPosition;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::strong_ordering compareInts(const Int& a, const Int& b)
{
    if (a < b)
        return std::strong_ordering::less;
    if (a == b)
        return std::strong_ordering::equal;
    return std::strong_ordering::greater;
}

} // namespace

Decimal::Decimal(std::int64_t value) : m_coefficient(value)
{
    normalise();
}

Decimal::Decimal(Int coefficient, std::int64_t exponent) : m_coefficient(std::move(coefficient)), m_exponent(exponent)
{
    normalise();
}

Decimal Decimal::fromWide(Wide coefficient, std::int64_t exponent)
{
    if (coefficient == 0)
        return Decimal();
    UnsignedWide magnitude = coefficient < 0 ? -static_cast<UnsignedWide>(coefficient) : static_cast<UnsignedWide>(coefficient);
    stripZeros(magnitude, exponent);
    Decimal result;
    result.m_coefficient = toInt(coefficient < 0, magnitude);
    result.m_exponent = exponent;
    return result;
}

void Decimal::normalise()
{
    if (m_coefficient.is_zero()) {
        m_exponent = 0;
        return;
    }
    // An odd coefficient has no factor 10; most results end here without a division.
    if (boost::multiprecision::bit_test(m_coefficient, 0))
        return;
    if (const auto word = asWord(m_coefficient)) {
        UnsignedWide magnitude = static_cast<std::uint64_t>(*word < 0 ? -*word : *word);
        stripZeros(magnitude, m_exponent);
        m_coefficient = toInt(*word < 0, magnitude);
        return;
    }
    while (!boost::multiprecision::bit_test(m_coefficient, 0)
           && boost::multiprecision::integer_modulus(m_coefficient, 10U) == 0) {
        m_coefficient /= 10U;
        ++m_exponent;
    }
}

std::optional<Decimal> Decimal::parse(std::string_view text)
{
    // Stored amounts are nearly always [sign] digits ["." digits] with at most 19 digits: read in one
    // pass into a machine word. Anything else takes the full reading below.
    {
        std::size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
        std::uint64_t value = 0;
        std::int64_t digits = 0;
        std::int64_t fractionDigits = -1; // digits after the point, -1 before it
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (isDigit(c)) {
                value = value * 10 + static_cast<std::uint64_t>(c - '0');
                ++digits;
                fractionDigits += fractionDigits >= 0 ? 1 : 0;
            } else if (c == '.' && fractionDigits < 0 && digits > 0) {
                fractionDigits = 0;
            } else {
                break;
            }
        }
        if (i == text.size() && digits > 0 && digits < static_cast<std::int64_t>(kWordPowers.size()) && fractionDigits != 0) {
            if (value == 0)
                return Decimal();
            std::int64_t exponent = fractionDigits > 0 ? -fractionDigits : 0;
            while (value % 10 == 0) {
                value /= 10;
                ++exponent;
            }
            Decimal result;
            result.m_coefficient = toInt(text[0] == '-', value);
            result.m_exponent = exponent;
            return result;
        }
    }

    const std::size_t n = text.size();
    std::size_t i = 0;
    const auto digitRun = [&] {
        const std::size_t start = i;
        while (i < n && isDigit(text[i]))
            ++i;
        return text.substr(start, i - start);
    };

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view whole = digitRun();
    if (whole.empty())
        return std::nullopt;

    std::string_view fraction;
    if (i < n && text[i] == '.') {
        ++i;
        fraction = digitRun();
        if (fraction.empty())
            return std::nullopt;
    }

    std::int64_t writtenExponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        const std::string_view written = digitRun();
        if (written.empty())
            return std::nullopt;
        for (const char c : written) {
            writtenExponent = writtenExponent * 10 + (c - '0');
            if (writtenExponent > kMaxParsedExponent)
                return std::nullopt;
        }
        if (negativeExponent)
            writtenExponent = -writtenExponent;
    }

    if (i != n)
        return std::nullopt;

    // Checked before any big-integer work, whose cost grows with the square of the digits.
    const auto exponentMagnitude = static_cast<std::size_t>(writtenExponent < 0 ? -writtenExponent : writtenExponent);
    if (whole.size() + fraction.size() + exponentMagnitude > kMaxParsedDigits)
        return std::nullopt;

    std::int64_t exponent = writtenExponent - static_cast<std::int64_t>(fraction.size());
    if (whole.size() + fraction.size() < kWordPowers.size()) {
        // Below 10^19, so within a machine word; most amounts are, and need no big-integer parse.
        std::uint64_t value = 0;
        for (const char c : whole)
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        for (const char c : fraction)
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value == 0)
            return Decimal();
        UnsignedWide magnitude = value;
        stripZeros(magnitude, exponent);
        if (!withinDigitPositions(exponent, digitCount(Int(magnitude))))
            return std::nullopt;
        Decimal result;
        result.m_coefficient = toInt(negative, magnitude);
        result.m_exponent = exponent;
        return result;
    }

    std::string digits(whole);
    digits.append(fraction);

    // Leading zeros go (a leading "0" would make the big-integer reader take octal); trailing
    // zeros move into the exponent, which is the normal form.
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return Decimal();
    const auto last = digits.find_last_not_of('0');
    exponent += static_cast<std::int64_t>(digits.size() - 1 - last);
    const std::string_view significant = std::string_view(digits).substr(first, last - first + 1);
    if (!withinDigitPositions(exponent, static_cast<std::int64_t>(significant.size())))
        return std::nullopt;
    Decimal result;
    result.m_coefficient = Int(std::string(significant));
    if (negative)
        result.m_coefficient = -result.m_coefficient;
    result.m_exponent = exponent;
    return result;
}

std::string Decimal::toString() const
{
    if (m_coefficient.is_zero())
        return "0";
    const std::string digits = Int(boost::multiprecision::abs(m_coefficient)).str();
    std::string out = m_coefficient.sign() < 0 ? "-" : "";
    if (m_exponent >= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(m_exponent), '0');
        return out;
    }
    const auto fractionDigits = static_cast<std::size_t>(-m_exponent);
    if (digits.size() > fractionDigits) {
        out += digits.substr(0, digits.size() - fractionDigits);
        out += '.';
        out += digits.substr(digits.size() - fractionDigits);
    } else {
        out += "0.";
        out.append(fractionDigits - digits.size(), '0');
        out += digits;
    }
    return out;
}

Decimal operator+(const Decimal& a, const Decimal& b)
{
    const auto x = asWord(a.m_coefficient);
    const auto y = asWord(b.m_coefficient);
    if (x && y) {
        if (*x == 0)
            return b;
        if (*y == 0)
            return a;
        std::optional<Wide> sum;
        std::int64_t exponent = 0;
        if (const auto aboveB = wordShift(a.m_exponent, b.m_exponent)) {
            sum = static_cast<Wide>(*x) * kWordPowers[static_cast<std::size_t>(*aboveB)] + *y;
            exponent = b.m_exponent;
        } else if (const auto aboveA = wordShift(b.m_exponent, a.m_exponent)) {
            sum = *x + static_cast<Wide>(*y) * kWordPowers[static_cast<std::size_t>(*aboveA)];
            exponent = a.m_exponent;
        }
        if (sum)
            return Decimal::fromWide(*sum, exponent);
    }
    if (a.m_exponent == b.m_exponent)
        return Decimal(a.m_coefficient + b.m_coefficient, a.m_exponent);
    if (a.m_exponent < b.m_exponent)
        return Decimal(a.m_coefficient + b.m_coefficient * pow10(b.m_exponent - a.m_exponent), a.m_exponent);
    return Decimal(a.m_coefficient * pow10(a.m_exponent - b.m_exponent) + b.m_coefficient, b.m_exponent);
}

Decimal operator-(const Decimal& a, const Decimal& b)
{
    return a + (-b);
}

Decimal Decimal::operator-() const
{
    Decimal result = *this;
    result.m_coefficient = -result.m_coefficient;
    return result;
}

Decimal operator*(const Decimal& a, const Decimal& b)
{
    if (const auto x = asWord(a.m_coefficient), y = asWord(b.m_coefficient); x && y) {
        return Decimal::fromWide(static_cast<Wide>(*x) * *y, a.m_exponent + b.m_exponent); // below 2^126
    }
    return Decimal(a.m_coefficient * b.m_coefficient, a.m_exponent + b.m_exponent);
}

Decimal operator/(const Decimal& a, const Decimal& b)
{
    if (b.m_coefficient.is_zero())
        throw Error("A decimal amount cannot be divided by zero.");
    if (a.m_coefficient.is_zero())
        return Decimal();

    if (const auto x = asWord(a.m_coefficient), y = asWord(b.m_coefficient); x && y) {
        // Long division in chunks of up to 19 digits: each remainder is below the divisor (< 2^63),
        // so remainder × 10^19 fits 128 bits, and the digits kept stay below 10^38. It stops when
        // the division comes out exact or 38 significant digits are there; the remainder then
        // decides the rounding, half to even.
        const std::uint64_t divisor = static_cast<std::uint64_t>(*y < 0 ? -*y : *y);
        const std::uint64_t dividend = static_cast<std::uint64_t>(*x < 0 ? -*x : *x);
        UnsignedWide kept = dividend / divisor;
        std::uint64_t remainder = dividend % divisor;
        std::int64_t exponent = a.m_exponent - b.m_exponent;
        int digits = wideDigitCount(kept);
        while (remainder != 0 && digits < Decimal::kDivisionDigits) {
            const int chunk = std::min<int>(kMaxWordShift, Decimal::kDivisionDigits - digits);
            const std::uint64_t power = kWordPowers[static_cast<std::size_t>(chunk)];
            const UnsignedWide scaled = static_cast<UnsignedWide>(remainder) * power;
            const auto part = static_cast<std::uint64_t>(scaled / divisor);
            remainder = static_cast<std::uint64_t>(scaled - static_cast<UnsignedWide>(part) * divisor);
            kept = kept * power + part;
            exponent -= chunk;
            digits = wideDigitCount(kept);
        }
        if (remainder != 0) {
            const UnsignedWide twice = static_cast<UnsignedWide>(remainder) * 2;
            if (twice > divisor || (twice == divisor && (kept & 1) != 0))
                ++kept;
        }
        stripZeros(kept, exponent);
        Decimal result;
        result.m_coefficient = toInt((*x < 0) != (*y < 0), kept);
        result.m_exponent = exponent;
        return result;
    }

    const Int dividend = boost::multiprecision::abs(a.m_coefficient);
    const Int divisor = boost::multiprecision::abs(b.m_coefficient);

    // Scale the dividend so the integer quotient has at least one digit more than we keep; that
    // digit and the remainder decide the rounding.
    const std::int64_t scale
        = std::max<std::int64_t>(0, Decimal::kDivisionDigits + 1 - digitCount(dividend) + digitCount(divisor));
    Int quotient;
    Int remainder;
    boost::multiprecision::divide_qr(dividend * pow10(scale), divisor, quotient, remainder);

    const std::int64_t dropped = digitCount(quotient) - Decimal::kDivisionDigits;
    const Int unit = pow10(dropped);
    Int kept;
    Int rest;
    boost::multiprecision::divide_qr(quotient, unit, kept, rest);
    const Int half = unit / 2;
    const bool roundUp = rest > half || (rest == half && (!remainder.is_zero() || boost::multiprecision::bit_test(kept, 0)));
    if (roundUp)
        ++kept;

    if ((a.m_coefficient.sign() < 0) != (b.m_coefficient.sign() < 0))
        kept = -kept;
    return Decimal(std::move(kept), a.m_exponent - b.m_exponent - scale + dropped);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    const int signA = a.m_coefficient.sign();
    const int signB = b.m_coefficient.sign();
    if (signA != signB || signA == 0)
        return signA <=> signB;

    if (const auto x = asWord(a.m_coefficient), y = asWord(b.m_coefficient); x && y) {
        if (const auto aboveB = wordShift(a.m_exponent, b.m_exponent))
            return static_cast<Wide>(*x) * kWordPowers[static_cast<std::size_t>(*aboveB)] <=> static_cast<Wide>(*y);
        if (const auto aboveA = wordShift(b.m_exponent, a.m_exponent))
            return static_cast<Wide>(*x) <=> static_cast<Wide>(*y) * kWordPowers[static_cast<std::size_t>(*aboveA)];
    }

    // Same sign, both non-zero: the position of the leading digit settles most comparisons
    // without scaling either coefficient; coefficients of up to 128 bits (shares, costs per
    // install) are told apart in 128 bits.
    if (const auto magnitude = compareWideMagnitudes(a.m_coefficient, a.m_exponent, b.m_coefficient, b.m_exponent))
        return signA > 0 ? *magnitude : 0 <=> *magnitude;
    const Int magnitudeA = boost::multiprecision::abs(a.m_coefficient);
    const Int magnitudeB = boost::multiprecision::abs(b.m_coefficient);
    const std::int64_t leadA = digitCount(magnitudeA) + a.m_exponent;
    const std::int64_t leadB = digitCount(magnitudeB) + b.m_exponent;
    std::strong_ordering magnitude = leadA <=> leadB;
    if (magnitude == 0) {
        const std::int64_t exponent = std::min(a.m_exponent, b.m_exponent);
        magnitude = compareInts(magnitudeA * pow10(a.m_exponent - exponent), magnitudeB * pow10(b.m_exponent - exponent));
    }
    return signA > 0 ? magnitude : 0 <=> magnitude;
}

DecimalSum& DecimalSum::operator+=(const Decimal& amount)
{
    if (const auto word = asWord(amount.m_coefficient))
        addWide(*word, amount.m_exponent);
    else
        addBig(amount.m_coefficient, amount.m_exponent);
    return *this;
}

void DecimalSum::addProduct(const Decimal& a, const Decimal& b)
{
    if (const auto x = asWord(a.m_coefficient), y = asWord(b.m_coefficient); x && y)
        addWide(static_cast<Wide>(*x) * *y, a.m_exponent + b.m_exponent); // below 2^126
    else
        addBig(a.m_coefficient * b.m_coefficient, a.m_exponent + b.m_exponent);
}

void DecimalSum::addWide(Wide coefficient, std::int64_t exponent)
{
    if (coefficient == 0)
        return;
    if (!m_hasWords) {
        m_words = coefficient;
        m_exponent = exponent;
        m_hasWords = true;
        return;
    }
    // The term over the running exponent, or the running sum over the term's lower one.
    Wide term = coefficient;
    Wide sum = m_words;
    std::int64_t sumExponent = m_exponent;
    bool fits = false;
    if (const auto above = wordShift(exponent, m_exponent)) {
        fits = !__builtin_mul_overflow(term, static_cast<Wide>(kWordPowers[static_cast<std::size_t>(*above)]), &term);
    } else if (const auto below = wordShift(m_exponent, exponent)) {
        fits = !__builtin_mul_overflow(sum, static_cast<Wide>(kWordPowers[static_cast<std::size_t>(*below)]), &sum);
        sumExponent = exponent;
    }
    if (fits && !__builtin_add_overflow(sum, term, &sum)) {
        m_words = sum;
        m_exponent = sumExponent;
        return;
    }
    // Too far apart or too large: the running sum moves to the big one and starts over.
    addBig(toInt(m_words < 0, m_words < 0 ? -static_cast<UnsignedWide>(m_words) : static_cast<UnsignedWide>(m_words)),
           m_exponent);
    m_words = coefficient;
    m_exponent = exponent;
}

void DecimalSum::addBig(const Int& coefficient, std::int64_t exponent)
{
    if (coefficient.is_zero())
        return;
    if (!m_hasBig) {
        m_big = coefficient;
        m_bigExponent = exponent;
        m_hasBig = true;
        return;
    }
    if (exponent < m_bigExponent) {
        const std::int64_t shift = m_bigExponent - exponent;
        m_big *= shift < kCachedPowers ? cachedPow10(shift) : pow10(shift);
        m_bigExponent = exponent;
    }
    const std::int64_t shift = exponent - m_bigExponent;
    if (shift == 0)
        m_big += coefficient;
    else if (shift < kCachedPowers)
        m_big += coefficient * cachedPow10(shift);
    else
        m_big += coefficient * pow10(shift);
}

Decimal DecimalSum::total() const
{
    Decimal result = m_hasBig ? Decimal(m_big, m_bigExponent) : Decimal();
    return m_hasWords ? result + Decimal::fromWide(m_words, m_exponent) : result;
}

} // namespace ostrel
