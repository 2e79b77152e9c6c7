#pragma once

#include <cstdint>
#include <optional>

// The selected Search Ads organisation. Search Ads rows of every organisation stay side by side,
// keyed by orgID; readers show those of the selected one (of all while none is selected). The
// selection is the one row (id 1) of the table "asaSelectedOrg", absent before the first choice.
//
// The database functions run inside the caller's AppDatabase read or write and throw its
// DatabaseError unchanged.
namespace ostrel {

class Database;

// Records orgID as known (asaAccount) and as the selected organisation. Inside a write.
void selectASAOrg(Database& db, std::int64_t orgID);

// The selected organisation, or absent before the first selection.
std::optional<std::int64_t> selectedASAOrgID(Database& db);

// Rows of keywordMetricDay of the organisation, campaign rollup rows included.
std::int64_t keywordMetricDayCount(Database& db, std::int64_t orgID);

// Selects newOrgID exactly as selectASAOrg() does. Nothing is deleted: the previous
// organisation's rows stay, keyed by their orgID, for when it is selected again. Inside a write.
void discardASAMetricsOnOrgChange(Database& db, std::optional<std::int64_t> previous, std::int64_t newOrgID);

// Whether a Search Ads pass for collectingOrgID may store its rows while storedOrgID is the
// organisation of the stored credentials: always when the pass names no organisation, otherwise
// only when both are the same.
bool asaCollectMatchesStoredOrg(std::optional<std::int64_t> collectingOrgID, std::optional<std::int64_t> storedOrgID);

} // namespace ostrel
