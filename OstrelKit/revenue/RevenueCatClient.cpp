#include "OstrelKit/revenue/RevenueCatClient.h"

#include "OstrelKit/revenue/RevenueCatError.h"

namespace ostrel {

void RevenueCatClient::requireProjectID(const std::string& projectID)
{
    if (!projectID.starts_with("proj"))
        throw RevenueCatError::invalidProjectID(projectID);
}

} // namespace ostrel
