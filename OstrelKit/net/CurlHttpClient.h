#pragma once

#include "OstrelKit/net/HttpClient.h"

#include <chrono>
#include <cstddef>

namespace ostrel {

// The production transport over libcurl: one easy handle per request, run on the calling thread.
//
// It adds no header of its own (curl's Accept, Expect and default Content-Type are removed, no user
// agent is set), verifies TLS, speaks only http and https (redirects included), and never waits
// forever: every request has a connect timeout and an idle timeout (the transfer fails when no
// byte moves for that long). Replies above the size cap fail with TransportError. A stop request
// aborts the transfer within about a second and throws CancellationError.
//
// Holds only its limits, so one value may serve any number of threads at once.
class CurlHttpClient final : public HttpClient {
public:
    struct Limits {
        std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
        // The transfer fails when no byte moved for this long (checked about once a second).
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
        std::size_t maxReplyBytes = 32u << 20;  // 32 MiB
    };

    CurlHttpClient();
    explicit CurlHttpClient(Limits limits);

    const Limits& limits() const { return m_limits; }

    Bytes data(const Url& url, std::stop_token stop = {}) override;
    Bytes post(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
               std::stop_token stop = {}) override;
    Bytes get(const Url& url, const Headers& headers, std::stop_token stop = {}) override;
    HttpResponse postForResponse(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                                 std::stop_token stop = {}) override;
    Bytes patch(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                std::stop_token stop = {}) override;

private:
    Limits m_limits;
};

} // namespace ostrel
