#include "OstrelKit/store/RevenueDay.h"

#include "OstrelKit/store/Record.h"

namespace ostrel {

Decimal RevenueDay::revenueDecimal() const
{
    return Decimal::parse(revenue).value_or(Decimal{});
}

void upsert(Database& db, RevenueDay& row)
{
    upsert(db, row, {"appID", "day"});
}

} // namespace ostrel
