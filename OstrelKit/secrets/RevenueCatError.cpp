/*
 * Makes each RevenueCatError through a named factory that fixes its kind, its user-facing text and
 * what it carries, and holds the project-id rule that throws invalidProjectID.
 */
#include "OstrelKit/secrets/RevenueCatError.h"

#include <utility>

namespace ostrel {

RevenueCatError::RevenueCatError(Kind kind, const std::string& description, std::string projectID,
                                 std::vector<std::string> projectIDs)
    : Error(description), m_kind(kind), m_projectID(std::move(projectID)), m_projectIDs(std::move(projectIDs))
{
}

RevenueCatError RevenueCatError::invalidProjectID(std::string projectID)
{
    const std::string description = "RevenueCat project id \u201C" + projectID + "\u201D is not a proj* id.";
    // The id is moved only after the description has copied it into its text.
    return RevenueCatError(Kind::invalidProjectID, description, std::move(projectID));
}

RevenueCatError RevenueCatError::needsProjectPick(std::vector<std::string> projectIDs)
{
    // projectID stays empty, so equality compares only the kind and the list.
    return RevenueCatError(Kind::needsProjectPick, "Pick a RevenueCat project in Settings.", {},
                           std::move(projectIDs));
}

RevenueCatError RevenueCatError::noProjects()
{
    return RevenueCatError(Kind::noProjects, "This RevenueCat key has no projects.");
}

RevenueCatError RevenueCatError::incompleteChartOptions()
{
    return RevenueCatError(Kind::incompleteChartOptions,
                           "RevenueCat chart options are missing a day resolution or app filter.");
}

RevenueCatError RevenueCatError::offOriginPage()
{
    return RevenueCatError(Kind::offOriginPage, "RevenueCat's reply pointed to another server.");
}

void requireRevenueCatProjectID(const std::string& projectID)
{
    // Case-sensitive prefix test on the id as given: "Proj1" and " proj1" both throw, while "proj"
    // alone passes.
    if (!projectID.starts_with("proj"))
        throw RevenueCatError::invalidProjectID(projectID);
}

} // namespace ostrel
