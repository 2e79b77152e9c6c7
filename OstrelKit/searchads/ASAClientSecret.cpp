#include "OstrelKit/searchads/ASAClientSecret.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/secrets/P256SigningKey.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>

namespace ostrel::ASAClientSecret {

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

// Seconds since 1970 as a double, whole seconds and fraction converted apart: the nanosecond count
// has more digits than a double holds, and rounding it first can cost the sum below a whole second
// (X.25 s + 0.75 s must give X+1).
double secondsSince1970(TimePoint time)
{
    const auto sinceEpoch = time.time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    return static_cast<double>(whole.count()) + std::chrono::duration<double>(sinceEpoch - whole).count();
}

} // namespace

std::string make(const ASACredentials& credentials, TimePoint issuedAt, std::chrono::duration<double> lifetime,
                 const Url& oauthRoot)
{
    // The key comes first so that an unusable one fails before any other work.
    const P256SigningKey key = P256SigningKey::fromPEM(credentials.privateKeyPEM);

    const nlohmann::json header = {{"alg", "ES256"}, {"kid", credentials.keyID}, {"typ", "JWT"}};

    const double issuedSeconds = secondsSince1970(issuedAt);
    const std::int64_t iat = wholeSeconds(issuedSeconds);
    const std::int64_t exp = wholeSeconds(issuedSeconds + lifetime.count());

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

} // namespace ostrel::ASAClientSecret
