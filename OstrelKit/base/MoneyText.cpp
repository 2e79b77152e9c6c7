#include "OstrelKit/base/MoneyText.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace ostrel {

namespace {

constexpr std::size_t kFractionDigits = 2;

// Adds one unit in the last place of a string of decimal digits.
void incrementDigits(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// Whether dropping `rest` (the digits after the kept ones) rounds the kept digits up, half to
// even: more than half up, less than half down, exactly half to an even last kept digit.
bool roundsUp(std::string_view rest, char lastKept)
{
    if (rest.empty() || rest.front() < '5')
        return false;
    if (rest.front() > '5')
        return true;
    if (rest.find_first_not_of('0', 1) != std::string_view::npos)
        return true;
    return (lastKept - '0') % 2 == 1;
}

} // namespace

std::string moneyFmt(const Decimal& amount)
{
    // The storage text is exact and locale-free: "-1234.5", "0.125", "1000000".
    const std::string text = amount.toString();
    std::string_view plain = text;
    const bool negative = !plain.empty() && plain.front() == '-';
    if (negative)
        plain.remove_prefix(1);

    const std::size_t point = plain.find('.');
    std::string_view whole = plain.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view{} : plain.substr(point + 1);

    // The number in hundredths, as digits, then rounded on what is dropped.
    std::string cents(whole);
    const std::string_view kept = fraction.substr(0, std::min(fraction.size(), kFractionDigits));
    cents += kept;
    cents.append(kFractionDigits - kept.size(), '0');
    if (fraction.size() > kFractionDigits && roundsUp(fraction.substr(kFractionDigits), cents.back()))
        incrementDigits(cents);

    const std::string_view units = std::string_view(cents).substr(0, cents.size() - kFractionDigits);
    std::string out;
    if (negative)
        out += '-';
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i > 0 && (units.size() - i) % 3 == 0)
            out += ',';
        out += units[i];
    }
    out += '.';
    out += std::string_view(cents).substr(cents.size() - kFractionDigits);
    return out;
}

std::string moneyText(const Decimal& amount)
{
    // Appended rather than `"$" + moneyFmt(amount)`: GCC 12 at -O3 takes that insert at the front
    // for a copy of unbounded size and warns (-Wstringop-overflow, a false positive).
    const std::string figures = moneyFmt(amount);
    std::string text;
    text.reserve(1 + figures.size());
    text += '$';
    text += figures;
    return text;
}

} // namespace ostrel
