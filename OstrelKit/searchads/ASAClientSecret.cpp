/*
 * Builds the Search Ads client secret as a signed JWT. The PEM key, a fixed ES256 header and the
 * claims drawn from the credentials and jwtTimes go to signedJWT, which signs and encodes them.
 */
#include "OstrelKit/searchads/ASAClientSecret.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/secrets/JWTEncoding.h"
#include "OstrelKit/secrets/P256SigningKey.h"

#include <nlohmann/json.hpp>

namespace ostrel::ASAClientSecret {

std::string make(const ASACredentials& credentials, TimePoint issuedAt, std::chrono::duration<double> lifetime,
                 const Url& oauthRoot)
{
    // The key comes first so that an unusable one fails before any other work.
    const P256SigningKey key = P256SigningKey::fromPEM(credentials.privateKeyPEM);

    const nlohmann::json header = {{"alg", "ES256"}, {"kid", credentials.keyID}, {"typ", "JWT"}};

    const auto times = jwtTimes(issuedAt, lifetime);
    if (!times)
        throw Error("The client secret could not be made: its time is out of range.");

    // Only the scheme and host of oauthRoot are joined, so any path on it never reaches the
    // audience claim.
    const nlohmann::json claims = {
        {"aud", oauthRoot.scheme() + "://" + oauthRoot.host()},
        {"exp", times->exp},
        {"iat", times->iat},
        {"iss", credentials.teamID},
        {"sub", credentials.clientID},
    };
    return signedJWT(key, header, claims);
}

} // namespace ostrel::ASAClientSecret
