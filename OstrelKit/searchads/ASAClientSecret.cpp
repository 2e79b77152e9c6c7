#include "OstrelKit/searchads/ASAClientSecret.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/secrets/P256SigningKey.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>

namespace ostrel {

namespace {

// Compact JSON with keys in ascending order (nlohmann's objects are sorted maps), "/" escaped
// the way the service's reference writer does. Only strings can hold a "/" here, so escaping
// every one in the output touches nothing else. Ill-formed UTF-8 becomes U+FFFD instead of
// failing the token.
std::string sortedCompactJSON(const nlohmann::json& object)
{
    const std::string plain = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(plain.size() + 8);
    for (char c : plain) {
        if (c == '/')
            out += "\\/";
        else
            out += c;
    }
    return out;
}

// RFC 4648 base64url without "=" padding.
std::string base64URL(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8)
            | uint32_t(uint8_t(bytes[i + 2]));
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest == 1) {
        const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
    } else if (rest == 2) {
        const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
    }
    return out;
}

std::int64_t wholeSeconds(double seconds)
{
    // 2^63 is exactly representable; anything at or beyond it (or NaN) has no 64-bit form.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(seconds) || seconds >= kLimit || seconds < -kLimit)
        throw Error("The client secret could not be made: its time is out of range.");
    return static_cast<std::int64_t>(std::trunc(seconds));
}

} // namespace

std::string ASAClientSecret::make(const ASACredentials& credentials, TimePoint issuedAt, double lifetime,
                                  const Url& oauthRoot)
{
    // The key comes first so that an unusable one fails before any other work.
    const P256SigningKey key = P256SigningKey::fromPEM(credentials.privateKeyPEM);

    const nlohmann::json header = {{"alg", "ES256"}, {"kid", credentials.keyID}, {"typ", "JWT"}};

    const double issuedSeconds = std::chrono::duration<double>(issuedAt.time_since_epoch()).count();
    const std::int64_t iat = wholeSeconds(issuedSeconds);
    const std::int64_t exp = wholeSeconds(issuedSeconds + lifetime);

    const nlohmann::json claims = {
        {"aud", oauthRoot.scheme() + "://" + oauthRoot.host()},
        {"exp", exp},
        {"iat", iat},
        {"iss", credentials.teamID},
        {"sub", credentials.clientID},
    };

    const std::string signingInput = base64URL(sortedCompactJSON(header)) + "." + base64URL(sortedCompactJSON(claims));
    return signingInput + "." + base64URL(key.sign(signingInput));
}

} // namespace ostrel
