#include "OstrelKit/secrets/RevenueCatError.h"

#include <utility>

namespace ostrel {

RevenueCatError::RevenueCatError(Kind kind, const std::string& description, std::string projectID)
    : Error(description), m_kind(kind), m_projectID(std::move(projectID))
{
}

RevenueCatError RevenueCatError::invalidProjectID(std::string projectID)
{
    const std::string description = "RevenueCat project id \u201C" + projectID + "\u201D is not a proj* id.";
    return RevenueCatError(Kind::invalidProjectID, description, std::move(projectID));
}

void requireRevenueCatProjectID(const std::string& projectID)
{
    if (!projectID.starts_with("proj"))
        throw RevenueCatError::invalidProjectID(projectID);
}

} // namespace ostrel
