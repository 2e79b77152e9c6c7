/*
 * Stores a popularity row through the generic upsert, keyed on (orgID, keywordID).
 */
#include "OstrelKit/store/KeywordPopularity.h"

#include "OstrelKit/store/Record.h"

namespace ostrel {

void upsert(Database& db, KeywordPopularity& row)
{
    upsert(db, row, {"orgID", "keywordID"});
}

} // namespace ostrel
