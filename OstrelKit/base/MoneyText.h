#pragma once

#include "OstrelKit/base/Decimal.h"

#include <string>

namespace ostrel {

// The one way every amount of money is written on screen.
//
// moneyFmt: en_US digits whatever the process locale — groups of three joined by ",", "." before
// exactly two fraction digits, rounded half to even at the second one on the exact value (0.125 →
// "0.12", 0.135 → "0.14"). A negative amount keeps its "-" in front, also when it rounds to zero.
std::string moneyFmt(const Decimal& amount);

// "$" followed by moneyFmt's text, the sign after the dollar: "$1,234.50", "$-3.20".
std::string moneyText(const Decimal& amount);

} // namespace ostrel
