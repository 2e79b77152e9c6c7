#pragma once

#include "OstrelKit/net/HttpClient.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace ostrel {

// The production transport over libcurl: one easy handle per request, run on the calling thread.
//
// It adds no header of its own (curl's Accept, Expect and default Content-Type are removed, no user
// agent is set), verifies TLS, speaks only http and https (redirects included; a request that
// starts on https follows redirects to https only), and never waits forever: every request has a
// connect timeout, an idle timeout (the transfer fails when no byte moves for that long) and an
// overall deadline. Replies above the size cap, or with more than 128 KiB of headers, fail with
// TransportError. A stop request aborts the transfer within about a second and throws
// CancellationError.
//
// Holds only its settings, so one value may serve any number of threads at once.
class CurlHttpClient final : public HttpClient {
public:
    struct Limits {
        std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
        // The transfer fails when no byte moved for this long (checked about once a second).
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
        // The whole request, connecting included, fails after this long however slowly the bytes
        // keep coming. Real replies take seconds; even a full-size one needs less at 1 Mbit/s.
        std::chrono::milliseconds deadline{std::chrono::minutes(5)};
        std::size_t maxReplyBytes = 32u << 20;  // 32 MiB
    };

    CurlHttpClient();
    explicit CurlHttpClient(Limits limits);
    // Verifies servers against these certificates (PEM) in place of the system's CA bundle: for
    // tests against a loopback TLS server.
    CurlHttpClient(Limits limits, std::string trustedCertificatesPEM);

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
    std::string m_trustedCertificatesPEM; // empty: the system's CA bundle
};

} // namespace ostrel
