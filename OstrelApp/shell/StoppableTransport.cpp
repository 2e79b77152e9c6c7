/*
 * Forwards every HTTP call to the wrapped client with a token that stops when either the caller's
 * token or the quit token does. Each method builds that combined token with stoppedByEither for
 * the length of one call; the wrapped client does the transfer and reports the stop.
 */
#include "OstrelApp/shell/StoppableTransport.h"

#include <stdexcept>
#include <utility>

namespace ostrel::app {

namespace {

// Runs `transfer` with a token that stops on either request.
template<class Transfer>
auto stoppedByEither(const std::stop_token& caller, const std::stop_token& quit, Transfer&& transfer)
{
    // Each call gets its own source, so a caller's stop ends only that transfer, while quit ends
    // all of them.
    std::stop_source either;
    // A token already stopped runs its callback during construction, so the transfer starts
    // stopped. The callbacks, declared after `either`, are destroyed before it, so no late stop
    // reaches a destroyed source.
    const std::stop_callback onCaller(caller, [&either] { either.request_stop(); });
    const std::stop_callback onQuit(quit, [&either] { either.request_stop(); });
    return transfer(either.get_token());
}

} // namespace

StoppableTransport::StoppableTransport(std::shared_ptr<HttpClient> transport, std::stop_token quit)
    : m_transport(std::move(transport)), m_quit(std::move(quit))
{
    // Checked once here, so the forwarding methods never test for null.
    if (!m_transport)
        throw std::invalid_argument("StoppableTransport needs a transport");
}

Bytes StoppableTransport::data(const Url& url, std::stop_token stop)
{
    // Capturing by reference holds because the transfer runs and returns within this call.
    return stoppedByEither(stop, m_quit, [&](std::stop_token either) { return m_transport->data(url, either); });
}

Bytes StoppableTransport::post(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                               std::stop_token stop)
{
    return stoppedByEither(stop, m_quit,
                           [&](std::stop_token either) { return m_transport->post(url, headers, body, either); });
}

Bytes StoppableTransport::get(const Url& url, const Headers& headers, std::stop_token stop)
{
    return stoppedByEither(stop, m_quit,
                           [&](std::stop_token either) { return m_transport->get(url, headers, either); });
}

HttpResponse StoppableTransport::postForResponse(const Url& url, const Headers& headers,
                                                 const std::optional<Bytes>& body, std::stop_token stop)
{
    return stoppedByEither(
        stop, m_quit, [&](std::stop_token either) { return m_transport->postForResponse(url, headers, body, either); });
}

Bytes StoppableTransport::patch(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                                std::stop_token stop)
{
    return stoppedByEither(stop, m_quit,
                           [&](std::stop_token either) { return m_transport->patch(url, headers, body, either); });
}

} // namespace ostrel::app
