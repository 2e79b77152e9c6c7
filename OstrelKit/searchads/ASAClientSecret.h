#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/base/Url.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "OstrelKit/secrets/ASACredentials.h"

#include <chrono>
#include <string>

// The client secret the Search Ads token endpoint takes in place of a password: a compact ES256
// JSON Web Token signed with the credentials' private key.
namespace ostrel::ASAClientSecret {

// Header {"alg":"ES256","kid":keyID,"typ":"JWT"}; claims {"aud","exp","iat","iss":teamID,
// "sub":clientID}, both compact with sorted keys and "/" written as "\/". "iat" is issuedAt in
// whole seconds since 1970 (toward zero); "exp" the whole seconds of issuedAt + lifetime summed
// as floating point. "aud" is the origin (scheme://host) of `oauthRoot`, the token endpoint's
// root. Throws JWTError(badPrivateKey) before anything else when the key is unusable, and
// Error when the times cannot be written as 64-bit seconds.
std::string make(const ASACredentials& credentials, TimePoint issuedAt, std::chrono::duration<double> lifetime,
                 const Url& oauthRoot = ServiceEndpoints{}.oauth);

} // namespace ostrel::ASAClientSecret
