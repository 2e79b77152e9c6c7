#pragma once

#include "OstrelKit/base/Error.h"

#include <string>

namespace ostrel {

// Failures of the RevenueCat client. what() is the user-facing description; equality compares the
// case and what it carries.
class RevenueCatError : public Error {
public:
    enum class Kind {
        invalidProjectID, // a project id that does not begin with "proj"; carries the rejected id
    };

    static RevenueCatError invalidProjectID(std::string projectID);

    Kind kind() const { return m_kind; }
    // The rejected project id (invalidProjectID).
    const std::string& projectID() const { return m_projectID; }

    bool operator==(const RevenueCatError& other) const
    {
        return m_kind == other.m_kind && m_projectID == other.m_projectID;
    }

private:
    RevenueCatError(Kind kind, const std::string& description, std::string projectID);

    Kind m_kind;
    std::string m_projectID;
};

// The project-id rule the client and the secret store share: throws invalidProjectID carrying the id
// unless it begins with "proj" (letter case counts). Trims nothing.
void requireRevenueCatProjectID(const std::string& projectID);

} // namespace ostrel
