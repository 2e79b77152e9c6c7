#pragma once

#include "OstrelKit/net/HttpClient.h"

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::test {

// A scripted transport that records every request. Replies are taken in order from a queue;
// a reply with a status other than 200 makes data/post/get/patch throw ITunesError exactly as the
// real transport does (postForResponse returns it). An empty queue fails the request with
// TransportError. Thread-safe.
class FakeHttpClient : public HttpClient {
public:
    struct Request {
        std::string method; // "GET", "POST", "PATCH"; "DATA" for data(from:)
        Url url;
        Headers headers;
        std::optional<Bytes> body;
        std::stop_token stop; // the caller's token, so tests can see it was passed on
    };

    struct Reply {
        int status = 200;
        Bytes body;
        Headers headers;                 // only "Retry-After" is read
        std::exception_ptr error;        // thrown instead of replying when set
        std::function<void()> onRequest; // runs before replying (latches, checks)
    };

    void reply(Bytes body, int status = 200);
    void replyJSON(const std::string& json) { reply(json, 200); }
    void fail(std::exception_ptr error);
    void enqueue(Reply reply);
    // Called for every request when the queue is empty, instead of failing.
    void setHandler(std::function<Reply(const Request&)> handler);

    std::vector<Request> requests() const;
    std::size_t requestCount() const;

    Bytes data(const Url& url, std::stop_token stop = {}) override;
    Bytes post(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
               std::stop_token stop = {}) override;
    Bytes get(const Url& url, const Headers& headers, std::stop_token stop = {}) override;
    HttpResponse postForResponse(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                                 std::stop_token stop = {}) override;
    Bytes patch(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                std::stop_token stop = {}) override;

private:
    Reply next(Request request);
    static Bytes bodyOrThrow(const Reply& reply);

    mutable std::mutex m_mutex;
    std::deque<Reply> m_replies;
    std::function<Reply(const Request&)> m_handler;
    std::vector<Request> m_requests;
};

} // namespace ostrel::test
