/*
 * Converts amounts to and from their stored text; writing checks that Decimal::parse reads the
 * text back, so every stored amount can also be read.
 */
#include "OstrelKit/store/StoredAmount.h"

#include "OstrelKit/base/Error.h"

namespace ostrel {

std::string storedAmountText(const Decimal& amount)
{
    std::string text = amount.toString();
    // The round-trip check is what refuses an amount too large to store.
    if (!Decimal::parse(text))
        throw DecodingError("The service reported an amount beyond what the app can store.");
    return text;
}

Decimal storedAmount(std::string_view text, std::string_view column)
{
    if (const std::optional<Decimal> amount = Decimal::parse(text))
        return *amount;
    throw DecodingError("The database holds an amount the app cannot read (column \u201c" + std::string(column)
                        + "\u201d).");
}

} // namespace ostrel
