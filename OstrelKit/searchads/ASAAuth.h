#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/base/Url.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "OstrelKit/secrets/ASACredentials.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace ostrel {

// OAuth access tokens for one set of Search Ads credentials (client-credentials grant, signed
// client secret). Keeps the last token until 300 s before it expires. Thread-safe; one object is
// shared by the clients of a Search Ads pass so their requests share one token.
//
// There is deliberately no single-flight: callers that find no usable token each request their
// own, each gets the token of its own request, and the cache keeps whichever finished last.
class ASAAuth {
public:
    using Clock = std::function<TimePoint()>;

    static constexpr std::chrono::seconds kRenewalMargin{300};
    static constexpr std::chrono::seconds kClientSecretLifetime{15552000}; // 180 days

    // `now` must be safe to call from any thread. `oauthRoot` is the token host; the request goes
    // to its path "/auth/oauth2/token", and its origin is the client secret's audience.
    ASAAuth(ASACredentials credentials, std::shared_ptr<HttpClient> http,
            Clock now = [] { return std::chrono::system_clock::now(); }, Url oauthRoot = ServiceEndpoints{}.oauth);

    ASAAuth(const ASAAuth&) = delete;
    ASAAuth& operator=(const ASAAuth&) = delete;

    // The cached token while the clock is at or before expiry − 300 s, otherwise a new one from the
    // token endpoint. Throws JWTError (unusable key, nothing sent), ITunesError (a reply other than
    // 200), DecodingError (a reply without access_token, token_type and expires_in), the transport's
    // errors and CancellationError; a failure leaves the cache as it was.
    std::string accessToken(std::stop_token stop = {});

    const ASACredentials& credentials() const { return m_credentials; }

private:
    std::string fetchToken(const std::stop_token& stop);

    const ASACredentials m_credentials;
    const std::shared_ptr<HttpClient> m_http;
    const Clock m_now;
    const Url m_oauthRoot;

    // Guards the two cache fields only; never held while the token request is out.
    std::mutex m_mutex;
    std::optional<std::string> m_cachedToken;
    std::optional<TimePoint> m_expiry;
};

} // namespace ostrel
