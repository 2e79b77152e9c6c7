/*
 * Converts Search Ads credentials to and from their stored JSON text. toJSON writes the five
 * members in field order through ordered_json, and fromJSON parses the text and requires each of
 * them, throwing through the json helpers on a missing member or a wrong kind.
 */
#include "OstrelKit/secrets/ASACredentials.h"

#include "OstrelKit/base/Json.h"

namespace ostrel {

std::string ASACredentials::toJSON() const
{
    nlohmann::ordered_json out;
    out["orgID"] = orgID;
    out["clientID"] = clientID;
    out["teamID"] = teamID;
    out["keyID"] = keyID;
    out["privateKeyPEM"] = privateKeyPEM;
    // Bytes that are not UTF-8 become U+FFFD instead of failing the save.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

ASACredentials ASACredentials::fromJSON(std::string_view text)
{
    const json::Json value = json::parse(text);
    const json::Json& object = json::object(value, "the Search Ads credentials");
    return ASACredentials{
        json::requiredInt64(object, "orgID"),
        json::requiredString(object, "clientID"),
        json::requiredString(object, "teamID"),
        json::requiredString(object, "keyID"),
        json::requiredString(object, "privateKeyPEM"),
    };
}

} // namespace ostrel
