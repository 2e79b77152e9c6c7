/*
 * Builds the bearer token for one App Store Connect request. The PEM key is parsed first, jwtTimes
 * turns the issue time and lifetime into claim seconds, and the header and claims go to signedJWT,
 * which signs them with the key and returns the compact token.
 */
#include "OstrelKit/connect/ASCToken.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/secrets/JWTEncoding.h"
#include "OstrelKit/secrets/P256SigningKey.h"

#include <nlohmann/json.hpp>

namespace ostrel {

std::string ASCToken::make(const ASCCredentials& credentials, TimePoint issuedAt, std::chrono::duration<double> lifetime)
{
    // The key comes first so that an unusable one fails before any JSON is built.
    const P256SigningKey key = P256SigningKey::fromPEM(credentials.privateKeyPEM);

    const auto times = jwtTimes(issuedAt, lifetime);
    // An absent result stops the token before any JSON is built.
    if (!times)
        throw Error("The App Store Connect token could not be made: its time is out of range.");

    const nlohmann::json header = {{"alg", "ES256"}, {"kid", credentials.keyID}, {"typ", "JWT"}};
    const nlohmann::json claims = {
        {"aud", "appstoreconnect-v1"},
        {"exp", times->exp},
        {"iat", times->iat},
        {"iss", credentials.issuerID},
    };
    return signedJWT(key, header, claims);
}

} // namespace ostrel
