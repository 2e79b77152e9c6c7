/*
 * Converts App Store Connect key credentials to and from JSON text. toJSON writes issuerID, keyID
 * and privateKeyPEM in that order, and fromJSON requires all three as strings, rejecting a
 * non-object or a missing member through the json helpers.
 */
#include "OstrelKit/secrets/ASCCredentials.h"

#include "OstrelKit/base/Json.h"

namespace ostrel {

std::string ASCCredentials::toJSON() const
{
    nlohmann::ordered_json out;
    out["issuerID"] = issuerID;
    out["keyID"] = keyID;
    out["privateKeyPEM"] = privateKeyPEM;
    // Bytes that are not UTF-8 become U+FFFD instead of failing the save.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

ASCCredentials ASCCredentials::fromJSON(std::string_view text)
{
    const json::Json value = json::parse(text);
    const json::Json& object = json::object(value, "the App Store Connect key");
    return ASCCredentials{
        json::requiredString(object, "issuerID"),
        json::requiredString(object, "keyID"),
        json::requiredString(object, "privateKeyPEM"),
    };
}

} // namespace ostrel
