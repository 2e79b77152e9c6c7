/*
 * Reads and stores drafts through the generic record helpers, keyed on (appID, storefront).
 */
#include "OstrelKit/store/MetadataDraft.h"

#include "OstrelKit/store/Record.h"

namespace ostrel {

std::optional<MetadataDraft> MetadataDraft::fetchOne(Database& db, std::int64_t appID, std::string_view storefront)
{
    return ostrel::fetchOne<MetadataDraft>(db, appID, storefront);
}

void upsert(Database& db, const MetadataDraft& draft)
{
    // The generic upsert takes a mutable row, so the const draft is copied first.
    MetadataDraft row = draft;
    upsert(db, row, {"appID", "storefront"});
}

} // namespace ostrel
