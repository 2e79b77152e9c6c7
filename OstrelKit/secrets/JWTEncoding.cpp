#include "OstrelKit/secrets/JWTEncoding.h"

#include "OstrelKit/secrets/P256SigningKey.h"

#include <chrono>
#include <cmath>

namespace ostrel {

namespace {

std::optional<std::int64_t> wholeSeconds(double seconds)
{
    // 2^63 is exactly representable; anything at or beyond it (or NaN) has no 64-bit form.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(seconds) || seconds >= kLimit || seconds < -kLimit)
        return std::nullopt;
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

std::string sortedCompactJSON(const nlohmann::json& value)
{
    // nlohmann's objects are sorted maps, so dump() already orders the keys. Only strings can hold
    // a "/", so escaping every one in the output touches nothing else.
    const std::string plain = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

std::optional<JWTTimes> jwtTimes(TimePoint issuedAt, std::chrono::duration<double> lifetime)
{
    const double issuedSeconds = secondsSince1970(issuedAt);
    const auto iat = wholeSeconds(issuedSeconds);
    const auto exp = wholeSeconds(issuedSeconds + lifetime.count());
    if (!iat || !exp)
        return std::nullopt;
    return JWTTimes{*iat, *exp};
}

std::string signedJWT(const P256SigningKey& key, const nlohmann::json& header, const nlohmann::json& claims)
{
    const std::string signingInput = base64URL(sortedCompactJSON(header)) + "." + base64URL(sortedCompactJSON(claims));
    return signingInput + "." + base64URL(key.sign(signingInput));
}

} // namespace ostrel
