#pragma once

#include "OstrelKit/net/HttpClient.h"

#include <memory>
#include <stop_token>

namespace ostrel::app {

// The program's transport: every transfer through the wrapped one also stops when `quit` is
// requested, besides its caller's own stop, so that no download or request (an image, a listing,
// a push) holds up the quit; the transfer ends with CancellationError as any stopped one does.
class StoppableTransport final : public HttpClient {
public:
    StoppableTransport(std::shared_ptr<HttpClient> transport, std::stop_token quit);

    Bytes data(const Url& url, std::stop_token stop = {}) override;
    Bytes post(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
               std::stop_token stop = {}) override;
    Bytes get(const Url& url, const Headers& headers, std::stop_token stop = {}) override;
    HttpResponse postForResponse(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                                 std::stop_token stop = {}) override;
    Bytes patch(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                std::stop_token stop = {}) override;

private:
    std::shared_ptr<HttpClient> m_transport;
    std::stop_token m_quit;
};

} // namespace ostrel::app
