#pragma once

#include "OstrelKit/base/Error.h"

#include <string>
#include <vector>

namespace ostrel {

// Failures of the RevenueCat client. what() is the user-facing description; equality compares the
// case and what it carries. It lives beside the secret store because saving a project id applies
// the same rule the client does.
class RevenueCatError : public Error {
public:
    enum class Kind {
        invalidProjectID,       // a project id that does not begin with "proj"; carries the rejected id
        needsProjectPick,       // the key sees several projects; carries their ids in listed order
        noProjects,             // the key sees no project
        incompleteChartOptions, // a chart offers no day resolution or no app filter
        offOriginPage,          // a listing's next page is on another server than the API's
    };

    static RevenueCatError invalidProjectID(std::string projectID);
    static RevenueCatError needsProjectPick(std::vector<std::string> projectIDs);
    static RevenueCatError noProjects();
    static RevenueCatError incompleteChartOptions();
    static RevenueCatError offOriginPage();

    Kind kind() const { return m_kind; }
    // The rejected project id (invalidProjectID).
    const std::string& projectID() const { return m_projectID; }
    // The projects to choose from (needsProjectPick).
    const std::vector<std::string>& projectIDs() const { return m_projectIDs; }

    bool operator==(const RevenueCatError& other) const
    {
        return m_kind == other.m_kind && m_projectID == other.m_projectID && m_projectIDs == other.m_projectIDs;
    }

private:
    RevenueCatError(Kind kind, const std::string& description, std::string projectID = {},
                    std::vector<std::string> projectIDs = {});

    Kind m_kind;
    std::string m_projectID;
    std::vector<std::string> m_projectIDs;
};

// The project-id rule the client and the secret store share: throws invalidProjectID carrying the id
// unless it begins with "proj" (letter case counts). Trims nothing.
void requireRevenueCatProjectID(const std::string& projectID);

} // namespace ostrel
