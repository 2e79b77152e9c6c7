/*
 * Keeps the selected Search Ads organisation as the single row id 1 of asaSelectedOrg, records
 * each selected one in asaAccount, and checks whether a collecting pass matches the stored
 * organisation.
 */
#include "OstrelKit/store/ASAOrgSelection.h"

#include "OstrelKit/store/Database.h"

namespace ostrel {

void selectASAOrg(Database& db, std::int64_t orgID)
{
    // The unique orgID makes selecting a known organisation again leave asaAccount unchanged.
    db.execute("INSERT OR IGNORE INTO asaAccount (orgID) VALUES (?)", orgID);
    // The upsert keeps exactly one row, id 1, replacing its orgID.
    db.execute("INSERT INTO asaSelectedOrg (id, orgID) VALUES (1, ?)\n"
               "ON CONFLICT(id) DO UPDATE SET orgID = excluded.orgID",
               orgID);
}

std::optional<std::int64_t> selectedASAOrgID(Database& db)
{
    // Before any selection there is no row, and the empty outer result becomes nullopt.
    return db.fetchOne<std::optional<std::int64_t>>("SELECT orgID FROM asaSelectedOrg WHERE id = 1")
        .value_or(std::nullopt);
}

std::int64_t keywordMetricDayCount(Database& db, std::int64_t orgID)
{
    return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM keywordMetricDay WHERE orgID = ?", orgID).value_or(0);
}

void discardASAMetricsOnOrgChange(Database& db, std::optional<std::int64_t> /*previous*/, std::int64_t newOrgID)
{
    selectASAOrg(db, newOrgID);
}

bool asaCollectMatchesStoredOrg(std::optional<std::int64_t> collectingOrgID, std::optional<std::int64_t> storedOrgID)
{
    // For example, collecting 5 against stored 7 or nullopt gives false.
    return !collectingOrgID || storedOrgID == collectingOrgID;
}

} // namespace ostrel
