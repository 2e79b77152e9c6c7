#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/secrets/ASCCredentials.h"

#include <chrono>
#include <string>

namespace ostrel {

// The bearer token every App Store Connect request carries: a compact ES256 JSON Web Token signed
// with the API key. Made afresh for each request; nothing is cached.
struct ASCToken {
    ASCToken() = delete;

    // Header {"alg":"ES256","kid":keyID,"typ":"JWT"}; claims {"aud":"appstoreconnect-v1","exp","iat",
    // "iss":issuerID}; both compact with sorted keys. "iat" is issuedAt in whole seconds since 1970
    // (toward zero), "exp" the whole seconds of issuedAt + lifetime summed as floating point.
    // Throws JWTError(badPrivateKey) before anything else when the key is not a P-256 private key,
    // and Error when the times have no 64-bit form.
    static std::string make(const ASCCredentials& credentials, TimePoint issuedAt, std::chrono::duration<double> lifetime);
};

} // namespace ostrel
