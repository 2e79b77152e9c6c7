/*
 * Scripts HTTP replies for tests. reply, fail and enqueue push onto a queue under one mutex. Each
 * transport call builds a Request and passes it to next, which records it and takes the front
 * queued reply, else asks the handler, else fails with TransportError. The Bytes-returning calls
 * turn any status but 200 into ITunesError through bodyOrThrow, while postForResponse hands back
 * status and body as they are. Queued replies win over the handler, so a test can script the first
 * answers and let the handler cover the rest.
 */
#include "tests/support/FakeHttpClient.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/net/ITunesError.h"

namespace ostrel::test {

void FakeHttpClient::reply(Bytes body, int status)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    enqueue(std::move(r));
}

void FakeHttpClient::fail(std::exception_ptr error)
{
    Reply r;
    r.error = std::move(error);
    enqueue(std::move(r));
}

void FakeHttpClient::enqueue(Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_replies.push_back(std::move(reply));
}

void FakeHttpClient::setHandler(std::function<Reply(const Request&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<FakeHttpClient::Request> FakeHttpClient::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t FakeHttpClient::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

// The request is recorded before a reply is chosen, so a failing request still counts. The handler
// is copied out and called after the lock is released, so a handler that calls back into this
// client, for instance to enqueue, does not deadlock.
FakeHttpClient::Reply FakeHttpClient::next(Request request)
{
    Reply reply;
    std::function<Reply(const Request&)> handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        if (!m_replies.empty()) {
            reply = std::move(m_replies.front());
            m_replies.pop_front();
        } else if (m_handler) {
            handler = m_handler;
        } else {
            reply.error = std::make_exception_ptr(TransportError("No scripted reply."));
        }
    }
    if (handler)
        reply = handler(request);
    // onRequest runs before a scripted error is rethrown, so a reply made by fail can still
    // release a latch.
    if (reply.onRequest)
        reply.onRequest();
    if (reply.error)
        std::rethrow_exception(reply.error);
    return reply;
}

Bytes FakeHttpClient::bodyOrThrow(const Reply& reply)
{
    if (reply.status != 200) {
        // Retry-After reaches errorBody as a pointer, null when the reply carries no such header.
        const auto it = reply.headers.find("Retry-After");
        throw ITunesError(reply.status,
                          ITunesError::errorBody(reply.body, it == reply.headers.end() ? nullptr : &it->second));
    }
    return reply.body;
}

Bytes FakeHttpClient::data(const Url& url, std::stop_token stop)
{
    return bodyOrThrow(next({"DATA", url, {}, std::nullopt, stop}));
}

Bytes FakeHttpClient::post(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                           std::stop_token stop)
{
    return bodyOrThrow(next({"POST", url, headers, body, stop}));
}

Bytes FakeHttpClient::get(const Url& url, const Headers& headers, std::stop_token stop)
{
    return bodyOrThrow(next({"GET", url, headers, std::nullopt, stop}));
}

HttpResponse FakeHttpClient::postForResponse(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                                             std::stop_token stop)
{
    // There is no bodyOrThrow here, so a 503 reply returns with status 503 instead of throwing; a
    // scripted error is still thrown by next.
    const Reply reply = next({"POST", url, headers, body, stop});
    return {reply.body, reply.status};
}

Bytes FakeHttpClient::patch(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                            std::stop_token stop)
{
    return bodyOrThrow(next({"PATCH", url, headers, body, stop}));
}

} // namespace ostrel::test
