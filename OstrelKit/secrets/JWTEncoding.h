#pragma once

#include "OstrelKit/base/DateTime.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The compact JSON Web Token pieces every ES256 signer of the system shares.
namespace ostrel {

class P256SigningKey;

// RFC 4648 base64url without "=" padding.
std::string base64URL(std::string_view bytes);

// Compact JSON (no white space) with object keys in ascending order and "/" written as "\/", the
// form the services' reference writer produces. Ill-formed UTF-8 becomes U+FFFD instead of
// failing.
std::string sortedCompactJSON(const nlohmann::json& value);

// The "iat" and "exp" claims: whole seconds since 1970 (toward zero) of issuedAt, and of issuedAt
// plus lifetime summed as floating point. nullopt when either has no 64-bit form.
struct JWTTimes {
    std::int64_t iat = 0;
    std::int64_t exp = 0;
};
std::optional<JWTTimes> jwtTimes(TimePoint issuedAt, std::chrono::duration<double> lifetime);

// header.claims.signature: each JSON part in sortedCompactJSON form, base64url-encoded, signed
// with ES256 as the raw 64-byte r‖s.
std::string signedJWT(const P256SigningKey& key, const nlohmann::json& header, const nlohmann::json& claims);

} // namespace ostrel
