/*
 * Writes a page through the generic record upsert, conflicting on id.
 */
#include "OstrelKit/store/CPPPage.h"

#include "OstrelKit/store/Record.h"

namespace ostrel {

void upsert(Database& db, const CPPPage& page)
{
    CPPPage row = page;
    upsert(db, row, {"id"});
}

} // namespace ostrel
