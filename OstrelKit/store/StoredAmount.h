#pragma once

#include "OstrelKit/base/Decimal.h"

#include <string>
#include <string_view>

namespace ostrel {

// Amounts of money are stored as the plain text of Decimal::toString() and read back with
// Decimal::parse, so every stored amount keeps parse()'s bound: its digits lie within
// 10^±Decimal::kMaxDigitPosition. What the store writes, it reads back.

// The text an amount is stored as. An amount parse() would not read back is refused
// (DecodingError): every amount read from a reply fits, only a sum of absurd ones does not.
std::string storedAmountText(const Decimal& amount);

// A stored amount. A text that does not read is a damaged row, reported (DecodingError naming the
// column), never taken for zero.
Decimal storedAmount(std::string_view text, std::string_view column);

} // namespace ostrel
