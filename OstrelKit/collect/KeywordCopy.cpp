#include "OstrelKit/collect/KeywordCopy.h"

#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Record.h"

#include <string>
#include <tuple>

namespace ostrel {

namespace {

// Inserts a bare copy of the keyword; false when the insert failed and was skipped.
bool insertCopy(Database& db, std::int64_t appID, const std::string& text, const std::string& storefront)
{
    Keyword copy{.appID = appID, .text = text, .storefront = storefront};
    try {
        insert(db, copy);
        return true;
    } catch (const DatabaseError&) {
        // A plain insert that breaks a constraint undoes only itself. Some failures (a full disk,
        // an I/O error) make SQLite roll back the whole transaction: going on would commit the
        // remaining copies one by one outside the caller's transaction, so those are thrown.
        if (!db.isInTransaction())
            throw;
        return false;
    }
}

} // namespace

int copyKeywordsToStorefront(Database& db, std::int64_t appID, std::string_view from, std::string_view to)
{
    if (from == to)
        return 0;
    const std::string source(from);
    const std::string target(to);
    const auto texts =
        db.fetchColumn<std::string>("SELECT text FROM keyword WHERE appID = ? AND storefront = ? ORDER BY id", appID,
                                    source);
    int inserted = 0;
    for (const std::string& text : texts) {
        if (insertCopy(db, appID, text, target))
            ++inserted;
    }
    return inserted;
}

int copyKeywords(Database& db, std::int64_t fromAppID, std::int64_t toAppID)
{
    const auto rows = db.fetchAll<std::tuple<std::string, std::string>>(
        "SELECT text, storefront FROM keyword WHERE appID = ? ORDER BY id", fromAppID);
    int inserted = 0;
    for (const auto& [text, storefront] : rows) {
        if (insertCopy(db, toAppID, text, storefront))
            ++inserted;
    }
    return inserted;
}

} // namespace ostrel
