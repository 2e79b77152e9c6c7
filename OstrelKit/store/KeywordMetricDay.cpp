#include "OstrelKit/store/KeywordMetricDay.h"

#include "OstrelKit/store/Record.h"

namespace ostrel {

Decimal KeywordMetricDay::spendDecimal() const
{
    return Decimal::parse(spend).value_or(Decimal{});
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
