#include "OstrelKit/revenue/RevenueCatClient.h"

#include "OstrelKit/secrets/RevenueCatError.h"

namespace ostrel {

void RevenueCatClient::requireProjectID(const std::string& projectID)
{
    requireRevenueCatProjectID(projectID);
}

} // namespace ostrel
