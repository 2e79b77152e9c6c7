/*
 * Mirrors a fetched list of an app's custom product pages into cppPage rows.
 */
#include "OstrelKit/collect/ProductPageSync.h"

#include "OstrelKit/store/CPPPage.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Record.h"

#include <set>
#include <string>

namespace ostrel {

void syncProductPages(Database& db, std::int64_t appID, const CPPPageList& fetched)
{
    if (fetched.complete) {
        std::set<std::string> fetchedIDs;
        for (const CPPInfo& page : fetched.pages)
            fetchedIDs.insert(page.id);
        // Stored ids are compared with the fetched ids, so an empty but complete list deletes
        // every page of the app.
        for (const std::string& id :
             db.fetchColumn<std::string>("SELECT id FROM cppPage WHERE appID = ?", appID))
            if (!fetchedIDs.contains(id))
                deleteRecord<CPPPage>(db, id);
    }
    for (const CPPInfo& page : fetched.pages)
        upsert(db, CPPPage{page.id, appID, page.name, page.visible, page.url});
}

} // namespace ostrel
