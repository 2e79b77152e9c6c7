#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// The Search Ads API credentials: which organisation to read and the API client identity with its
// P-256 signing key (PEM). Stored only in the secret store, as the JSON form below.
struct ASACredentials {
    std::int64_t orgID = 0;
    std::string clientID;
    std::string teamID;
    std::string keyID;
    std::string privateKeyPEM;

    bool operator==(const ASACredentials&) const = default;

    // {"orgID":…,"clientID":…,"teamID":…,"keyID":…,"privateKeyPEM":…}, members in field order.
    std::string toJSON() const;
    // All five members required with their JSON kinds; other members ignored. Throws DecodingError.
    static ASACredentials fromJSON(std::string_view json);
};

} // namespace ostrel
