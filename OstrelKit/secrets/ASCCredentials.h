#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// An App Store Connect API key: issuer, key id and the key file's PEM text. Stored only in the
// secret store, as the JSON form below.
struct ASCCredentials {
    std::string issuerID;
    std::string keyID;
    std::string privateKeyPEM;

    bool operator==(const ASCCredentials&) const = default;

    // {"issuerID":…,"keyID":…,"privateKeyPEM":…}, members in field order, compact.
    std::string toJSON() const;
    // All three members required as JSON strings; other members ignored. Throws DecodingError.
    static ASCCredentials fromJSON(std::string_view json);
};

} // namespace ostrel
