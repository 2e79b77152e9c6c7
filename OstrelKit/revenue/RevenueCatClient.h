#pragma once

#include <string>

namespace ostrel {

// The RevenueCat API client.
class RevenueCatClient {
public:
    // Throws RevenueCatError::invalidProjectID carrying the id unless it begins with "proj" (letter
    // case counts). Trims nothing: callers trim first where they want to.
    static void requireProjectID(const std::string& projectID);
};

} // namespace ostrel
