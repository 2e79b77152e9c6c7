#pragma once

#include "OstrelKit/base/Url.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

// One request as the loopback server received it.
struct LoopbackRequest {
    std::string method;
    std::string target; // path and query exactly as sent
    std::vector<std::pair<std::string, std::string>> headers; // as received, sorted by name
    std::string body;

    std::string path() const;        // percent-decoded
    QueryItems queryItems() const;   // percent-decoded, in order
    // The value of a header (name compared without regard to case), or nullopt.
    std::optional<std::string> header(const std::string& name) const;
    // Every header name, lower-cased.
    std::set<std::string> headerNames() const;
};

struct LoopbackReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // Content-Length is set by the server
    bool chunked = false;          // send the body with chunked transfer coding (no Content-Length)
    bool stallAfterBody = false;   // announce one byte more than the body, send the body, then wait
                                   // until the server closes
};

// A real HTTP server on 127.0.0.1 and an ephemeral port, for tests of the transport. Every
// request goes to the handler, whatever its method and path. The handler runs on a server thread;
// its stop_token is requested when the server is being destroyed, so a handler that stalls waits on
// it (never on the clock). With `tls` the server speaks HTTPS with a fresh self-signed certificate
// that no client trusts.
class LoopbackServer {
public:
    using Handler = std::function<LoopbackReply(const LoopbackRequest&, std::stop_token closing)>;

    explicit LoopbackServer(Handler handler, bool tls = false);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:<port>" (or https).
    Url url() const;
    // The TLS server's certificate (PEM), for a client that is to trust it; empty without TLS.
    const std::string& certificatePEM() const;
    std::vector<LoopbackRequest> requests() const;
    std::size_t requestCount() const;

    // Blocks until `closing` is requested: what a stalling handler does.
    static void waitUntil(const std::stop_token& closing);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel::test
