/*
 * Decides whether a Search Ads writer may store its rows by reading the organisation in the stored
 * credentials and comparing it with the pass's own; a store that fails to load counts as a
 * refusal.
 */
#include "OstrelKit/collect/ASAWriteGuard.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/SecretStore.h"
#include "OstrelKit/store/ASAOrgSelection.h"

#include <optional>

namespace ostrel {

bool asaStoredOrgAllowsWrite(SecretStore* secrets, std::int64_t orgID)
{
    if (!secrets)
        return true;
    std::optional<std::int64_t> storedOrgID;
    try {
        if (const auto credentials = secrets->loadCredentials())
            storedOrgID = credentials->orgID;
    } catch (const CancellationError&) {
        // A stop is passed on rather than being turned into a refusal, so a cancelled pass ends as
        // cancelled.
        throw;
    } catch (const std::exception&) {
        return false;
    }
    return storedOrgID && asaCollectMatchesStoredOrg(orgID, storedOrgID);
}

} // namespace ostrel
