/*
 * Gives RevenueDay its exact decimal revenue and an upsert keyed by (appID, day).
 */
#include "OstrelKit/store/RevenueDay.h"

#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/StoredAmount.h"

namespace ostrel {

Decimal RevenueDay::revenueDecimal() const
{
    return storedAmount(revenue, "revenue");
}

void upsert(Database& db, RevenueDay& row)
{
    upsert(db, row, {"appID", "day"});
}

} // namespace ostrel
