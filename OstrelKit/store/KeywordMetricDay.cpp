/*
 * Turns a metric day's decimal texts into Decimal values and stores rows through the generic
 * record upsert, keyed on the table's six-column unique key.
 */
#include "OstrelKit/store/KeywordMetricDay.h"

#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/StoredAmount.h"

namespace ostrel {

Decimal KeywordMetricDay::spendDecimal() const
{
    return storedAmount(spend, "spend");
}

std::optional<Decimal> KeywordMetricDay::suggestedBidMaxDecimal() const
{
    if (!suggestedBidMax)
        return std::nullopt;
    return Decimal::parse(*suggestedBidMax);
}

void upsert(Database& db, KeywordMetricDay& row)
{
    upsert(db, row, {"orgID", "appID", "campaignID", "keywordText", "storefront", "day"});
}

} // namespace ostrel
