#include "OstrelKit/searchads/ASAAuth.h"

#include "OstrelKit/base/Json.h"
#include "OstrelKit/searchads/ASAClientSecret.h"

#include <algorithm>

namespace ostrel {

namespace {

struct TokenResponse {
    std::string access_token;
    std::string token_type; // read for completeness; its value is not checked
    std::int64_t expires_in = 0;
};

TokenResponse decodeTokenResponse(const Bytes& body)
{
    const json::Json value = json::parse(body);
    json::object(value, "the token reply");
    return {json::requiredString(value, "access_token"), json::requiredString(value, "token_type"),
            json::requiredInt64(value, "expires_in")};
}

} // namespace

ASAAuth::ASAAuth(ASACredentials credentials, std::shared_ptr<HttpClient> http, Clock now, Url oauthRoot)
    : m_credentials(std::move(credentials)), m_http(std::move(http)), m_now(std::move(now)),
      m_oauthRoot(std::move(oauthRoot))
{
}

std::string ASAAuth::accessToken(std::stop_token stop)
{
    const TimePoint t = m_now();
    {
        std::lock_guard lock(m_mutex);
        if (m_cachedToken && m_expiry && t <= *m_expiry - kRenewalMargin)
            return *m_cachedToken;
    }
    return fetchToken(stop);
}

std::string ASAAuth::fetchToken(const std::stop_token& stop)
{
    // One reading serves as the secret's issued-at and as the base of the new expiry.
    const TimePoint t0 = m_now();
    const std::string clientSecret = ASAClientSecret::make(m_credentials, t0, kClientSecretLifetime, m_oauthRoot);

    // The client secret travels in this URL: it must never reach a log or an error text.
    const Url url = m_oauthRoot.appendingPath("auth/oauth2/token")
                        .withQuery({{"grant_type", "client_credentials"},
                                    {"client_id", m_credentials.clientID},
                                    {"client_secret", clientSecret},
                                    {"scope", "searchadsorg"}});
    const Headers headers{{"Content-Type", "application/x-www-form-urlencoded"}};

    const Bytes body = m_http->post(url, headers, std::nullopt, stop);
    const TokenResponse reply = decodeTokenResponse(body);

    // Bounded so that an absurd lifetime cannot overflow the time arithmetic; ±30 years is far
    // beyond any token the service issues.
    constexpr std::int64_t kMaxSeconds = 30LL * 366 * 24 * 3600;
    const std::int64_t lifetime = std::clamp(reply.expires_in, -kMaxSeconds, kMaxSeconds);

    std::lock_guard lock(m_mutex);
    m_cachedToken = reply.access_token;
    m_expiry = t0 + std::chrono::seconds(lifetime);
    return reply.access_token;
}

} // namespace ostrel
