#include "OstrelKit/analysis/CustomProductPages.h"

#include "OstrelKit/store/Query.h"

namespace ostrel {

std::vector<CPPPage> productPages(Database& db, std::int64_t appID)
{
    // The default collation is binary; id only settles equal names.
    return Query<CPPPage>().filter("appID = ?", appID).order("name, id").fetchAll(db);
}

} // namespace ostrel
