/*
 * Tests CurlHttpClient against real sockets: a LoopbackServer that records each request, and a
 * RawServer that sends arbitrary bytes. The tests cover the status rule and its error text, the
 * exact method, headers and body on the wire, timeouts, deadlines, cancellation, the reply-size
 * cap, TLS checks and redirects. Each test builds its own server and client, so no state carries
 * across. Error text is also checked never to contain the request URL's host, path or query token.
 */
#include "OstrelKit/net/CurlHttpClient.h"

#include "OstrelKit/appstore/ITunesClient.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/net/ITunesError.h"
#include "tests/support/LoopbackServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

namespace ostrel {
namespace {

using test::LoopbackReply;
using test::LoopbackRequest;
using test::LoopbackServer;
using ::testing::HasSubstr;
using ::testing::Not;

// 64 KiB. ReplySize sets replies exactly at this cap, one byte above it, and 16 times it.
constexpr std::size_t kCap = 64 * 1024;

// Short limits keep the stall tests quick: a 1 s idle timeout ends a silent reply, and the 5 s
// connect timeout is not reached on loopback.
CurlHttpClient::Limits testLimits()
{
    CurlHttpClient::Limits limits;
    limits.connectTimeout = std::chrono::seconds(5);
    limits.idleTimeout = std::chrono::seconds(1);
    limits.maxReplyBytes = kCap;
    return limits;
}

// Returns the same reply to every request and ignores the stop token.
LoopbackServer::Handler replying(LoopbackReply reply)
{
    return [reply](const LoopbackRequest&, std::stop_token) { return reply; };
}

// A URL carrying a secret in its query, to show that no error text repeats it.
Url secretURL(const LoopbackServer& server)
{
    return server.url().appendingPath("v1/things").withQuery({{"token", "s3cr3t-token"}});
}

// Checks each of the three parts of secretURL: its query token, the host, and the path.
void expectNoURLIn(const std::string& text, const LoopbackServer& server)
{
    EXPECT_THAT(text, Not(HasSubstr("s3cr3t")));
    EXPECT_THAT(text, Not(HasSubstr(server.url().host())));
    EXPECT_THAT(text, Not(HasSubstr("v1/things")));
}

// --- status rule and error text ------------------------------------------------------------------

struct StatusCase {
    const char* name;
    int status;
    std::string body;
    // Empty means no Retry-After header is sent.
    std::string retryAfter;
    std::string expectedText;
    // what() is "HTTP <status>: " followed by the text, as in every case below.
    std::string expectedWhat;
};

// Makes gtest print the case name instead of the struct's raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusRule : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusRule, NonOKStatusesThrowBadStatusWithBodyPrefixAndRetryAfter)
{
    const StatusCase& c = GetParam();
    // Starts with no headers; Retry-After is added only when the case gives one.
    LoopbackReply reply{c.status, c.body, {}};
    if (!c.retryAfter.empty())
        reply.headers.emplace_back("Retry-After", c.retryAfter);
    LoopbackServer server(replying(reply));
    CurlHttpClient client(testLimits());

    try {
        // get throws for every status but 200, including 201, as the first case shows.
        client.get(secretURL(server), {});
        FAIL() << "expected ITunesError";
    } catch (const ITunesError& error) {
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.text(), c.expectedText);
        EXPECT_EQ(std::string(error.what()), c.expectedWhat);
        expectNoURLIn(error.what(), server);
    }
}

// With 511 bytes before it, the two-byte character takes bytes 512 and 513, so a 512-byte cut
// splits it and the whole character is dropped.
std::string cutInsideCharacter()
{
    // 511 ASCII bytes, then "é" (two bytes) straddling the 512-byte limit, then more text.
    return std::string(511, 'a') + "\xC3\xA9" + std::string(1500, 'b');
}

// Body text is trimmed of surrounding white space. Retry-After goes on its own line after the
// body, or alone when the body is empty, and is not added when the body already contains it. A
// body starting with bytes that are not UTF-8 gives no body text, but Retry-After stays. The
// 90,000-digit header is cut to 512 digits on its own, apart from the body.
INSTANTIATE_TEST_SUITE_P(
    Curl, StatusRule,
    ::testing::Values(
        StatusCase{"Created", 201, "{\"ok\":true}", "", "{\"ok\":true}", "HTTP 201: {\"ok\":true}"},
        StatusCase{"NotFound", 404, "  Not here \n", "", "Not here", "HTTP 404: Not here"},
        StatusCase{"TooManyRequestsEmptyBody", 429, "", "30", "Retry-After: 30", "HTTP 429: Retry-After: 30"},
        StatusCase{"Unavailable", 503, "  Service Unavailable\n", "120", "Service Unavailable\nRetry-After: 120",
                   "HTTP 503: Service Unavailable\nRetry-After: 120"},
        StatusCase{"RetryAfterAlreadyInBody", 429, "retry-after: 5", "5", "retry-after: 5", "HTTP 429: retry-after: 5"},
        StatusCase{"CutInsideMultiByteCharacter", 500, cutInsideCharacter(), "", std::string(511, 'a'),
                   "HTTP 500: " + std::string(511, 'a')},
        StatusCase{"NotUTF8", 502, "\xFF\xFEoops", "7", "Retry-After: 7", "HTTP 502: Retry-After: 7"},
        StatusCase{"HugeRetryAfter", 503, "busy", std::string(90'000, '9'),
                   "busy\nRetry-After: " + std::string(512, '9'),
                   "HTTP 503: busy\nRetry-After: " + std::string(512, '9')}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CurlHttpClient, EveryOperationButPostForResponseRequiresStatus200)
{
    LoopbackServer server([](const LoopbackRequest& request, std::stop_token) {
        // "/ok" gets 200; every other path gets 201, which is enough to fail every operation but
        // postForResponse.
        return request.path() == "/ok" ? LoopbackReply{200, "fine", {}} : LoopbackReply{201, "made", {}};
    });
    CurlHttpClient client(testLimits());
    const Url ok = server.url().appendingPath("ok");
    const Url created = server.url().appendingPath("created");

    EXPECT_EQ(client.data(ok), "fine");
    EXPECT_EQ(client.get(ok, {}), "fine");
    // post with no body still follows the same 200-only rule.
    EXPECT_EQ(client.post(ok, {}, std::nullopt), "fine");
    EXPECT_EQ(client.patch(ok, {}, std::nullopt), "fine");

    EXPECT_THROW(client.data(created), ITunesError);
    EXPECT_THROW(client.get(created, {}), ITunesError);
    EXPECT_THROW(client.post(created, {}, Bytes("x")), ITunesError);
    EXPECT_THROW(client.patch(created, {}, Bytes("x")), ITunesError);
    // postForResponse returns the 201 and its body as a value instead of throwing.
    EXPECT_EQ(client.postForResponse(created, {}, Bytes("x")), (HttpResponse{"made", 201}));
}

TEST(CurlHttpClient, PostForResponseReturnsAnyStatusWithoutThrowing)
{
    // Even a 401 error body comes back as a plain response.
    LoopbackServer server(replying({401, "{\"error\":\"invalid_client\"}", {}}));
    CurlHttpClient client(testLimits());

    EXPECT_EQ(client.postForResponse(server.url(), {}, Bytes("a=b")),
              (HttpResponse{"{\"error\":\"invalid_client\"}", 401}));
}

// --- what goes on the wire -----------------------------------------------------------------------

struct WireCase {
    const char* name;
    // Calls one client operation against the given URL; the reply body is ignored.
    std::function<void(HttpClient&, const Url&)> send;
    std::string method;
    std::set<std::string> headerNames; // lower-case
    std::string body;
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class Wire : public ::testing::TestWithParam<WireCase> {};

// Header names are compared as a lower-case set, so the client must add nothing beyond Host and,
// for bodies, Content-Length. Headers such as Accept, User-Agent or Expect would fail the check.
TEST_P(Wire, SendsExactlyTheGivenMethodHeadersAndBody)
{
    const WireCase& c = GetParam();
    LoopbackServer server(replying({200, "ok", {}}));
    CurlHttpClient client(testLimits());

    c.send(client, server.url().appendingPath("v1/x"));

    ASSERT_EQ(server.requestCount(), 1u);
    const LoopbackRequest request = server.requests().front();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.path(), "/v1/x");
    EXPECT_EQ(request.headerNames(), c.headerNames);
    EXPECT_EQ(request.body, c.body);
}

// The length is given because the literal has a zero byte, which would otherwise end the string
// after one byte. This tests that the body is sent byte for byte.
const std::string kBinaryBody = std::string("\x00\x01\xFF{\"k\":1}", 10);
// 2u << 20 is 2 MiB.
const std::string kLargeBody(2u << 20, 'z'); // large enough for curl to want "Expect: 100-continue"

INSTANTIATE_TEST_SUITE_P(
    Curl, Wire,
    ::testing::Values(
        WireCase{"DataSendsNoHeaderOfItsOwn", [](HttpClient& c, const Url& u) { c.data(u); }, "GET", {"host"}, ""},
        WireCase{"GetSendsTheGivenHeaders",
                 [](HttpClient& c, const Url& u) {
                     c.get(u, {{"Authorization", "Bearer t"}, {"X-AP-Context", "orgId=1"}});
                 },
                 "GET",
                 {"host", "authorization", "x-ap-context"},
                 ""},
        WireCase{"PostWithoutContentTypeGetsNone",
                 [](HttpClient& c, const Url& u) { c.post(u, {}, kBinaryBody); }, "POST",
                 {"host", "content-length"}, kBinaryBody},
        WireCase{"PostKeepsTheCallersContentType",
                 [](HttpClient& c, const Url& u) {
                     c.post(u, {{"Content-Type", "application/json"}}, Bytes("{}"));
                 },
                 "POST",
                 {"host", "content-length", "content-type"},
                 "{}"},
        WireCase{"PostWithoutBody", [](HttpClient& c, const Url& u) { c.post(u, {}, std::nullopt); }, "POST",
                 {"host", "content-length"}, ""},
        WireCase{"LargePostHasNoExpect", [](HttpClient& c, const Url& u) { c.post(u, {}, kLargeBody); }, "POST",
                 {"host", "content-length"}, kLargeBody},
        WireCase{"PostForResponse",
                 [](HttpClient& c, const Url& u) { c.postForResponse(u, {{"X-A", "1"}}, Bytes("b")); }, "POST",
                 {"host", "content-length", "x-a"}, "b"},
        WireCase{"Patch",
                 [](HttpClient& c, const Url& u) {
                     c.patch(u, {{"Content-Type", "application/json"}}, Bytes("{\"a\":1}"));
                 },
                 "PATCH",
                 {"host", "content-length", "content-type"},
                 "{\"a\":1}"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CurlHttpClient, HeaderValuesArriveExactly)
{
    LoopbackServer server(replying({200, "", {}}));
    CurlHttpClient client(testLimits());

    // Values with a comma and spaces must arrive unchanged, not split or folded.
    client.get(server.url(), {{"X-Apple-Store-Front", "143441-1,29"}, {"Authorization", "Bearer a b"}});

    const LoopbackRequest request = server.requests().at(0);
    EXPECT_EQ(request.header("X-Apple-Store-Front"), "143441-1,29");
    EXPECT_EQ(request.header("Authorization"), "Bearer a b");
}

TEST(CurlHttpClient, QueryValuesReachTheServerIntact)
{
    LoopbackServer server(replying({200, "", {}}));
    CurlHttpClient client(testLimits());
    // "+", "&", "=", "?", "#", "/", "%" and a non-ASCII character must be percent-encoded by the
    // URL, then decoded by the server into the very same items. An unencoded "+" would be read as
    // a space.
    const QueryItems items{{"term", "c++"}, {"genre", "photo & video"}, {"q", "caf\xC3\xA9 =?#/%"}};

    client.data(server.url().appendingPath("search").withQuery(items));

    const LoopbackRequest request = server.requests().at(0);
    EXPECT_EQ(request.path(), "/search");
    EXPECT_EQ(request.queryItems(), items);
}

TEST(CurlHttpClient, SearchTermReachesTheSearchServiceIntact)
{
    LoopbackServer server(replying({200, R"({"results":[{"trackId":1,"trackName":"C++ Photo & Video"}]})", {}}));
    const ITunesClient client(std::make_shared<CurlHttpClient>(testLimits()), server.url());

    // The search term holds "&" and "+", yet must arrive as one term value among the client's
    // fixed query items.
    const auto results = client.search("photo & video c++", "us", 200);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].trackName, "C++ Photo & Video");
    const LoopbackRequest request = server.requests().at(0);
    EXPECT_EQ(request.path(), "/search");
    EXPECT_EQ(request.queryItems(), (QueryItems{{"term", "photo & video c++"},
                                                {"country", "us"},
                                                {"media", "software"},
                                                {"entity", "software"},
                                                {"limit", "200"}}));
    // Only Host: the search call adds no header of its own.
    EXPECT_EQ(request.headerNames(), (std::set<std::string>{"host"}));
}

TEST(CurlHttpClient, HeaderThatWouldSplitIntoTwoIsRefusedAndNothingIsSent)
{
    LoopbackServer server(replying({200, "", {}}));
    CurlHttpClient client(testLimits());

    // A CR LF in a value would start a second header line, and a space makes an invalid header
    // name. Both are refused before connecting, so the server counts no request.
    EXPECT_THROW(client.get(server.url(), {{"X-A", "1\r\nX-Injected: 1"}}), TransportError);
    EXPECT_THROW(client.get(server.url(), {{"Bad Name", "1"}}), TransportError);
    EXPECT_EQ(server.requestCount(), 0u);
}

// --- failures below HTTP -------------------------------------------------------------------------

struct StallCase {
    const char* name;
    bool headersFirst; // reply headers and part of the body, then stall
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class Stall : public ::testing::TestWithParam<StallCase> {};

TEST_P(Stall, EndsWithTimeoutErrorInsteadOfHanging)
{
    // Without headersFirst, the handler holds the request until the server closes, so no byte of
    // the reply ever arrives. With it, the headers and "partial" are sent, and then the connection
    // stalls.
    LoopbackServer server([headersFirst = GetParam().headersFirst](const LoopbackRequest&, std::stop_token closing) {
        if (!headersFirst)
            LoopbackServer::waitUntil(closing);
        LoopbackReply reply{200, "partial", {}};
        reply.stallAfterBody = true;
        return reply;
    });
    CurlHttpClient client(testLimits());

    try {
        client.get(secretURL(server), {{"Authorization", "Bearer s3cr3t"}});
        FAIL() << "expected TransportError";
    } catch (const TransportError& error) {
        // The 1 s idle timeout from testLimits ends both shapes, giving the generic timeout
        // message.
        EXPECT_STREQ(error.what(), "The connection timed out.");
        expectNoURLIn(error.what(), server);
    }
}

TEST_P(Stall, EndsAtTheDeadlineWhateverTheIdleTimeout)
{
    LoopbackServer server([headersFirst = GetParam().headersFirst](const LoopbackRequest&, std::stop_token closing) {
        if (!headersFirst)
            LoopbackServer::waitUntil(closing);
        LoopbackReply reply{200, "partial", {}};
        reply.stallAfterBody = true;
        return reply;
    });
    CurlHttpClient::Limits limits = testLimits();
    // With a 10-minute idle timeout, only the 300 ms overall deadline can end the request. It
    // gives a message distinct from the idle timeout.
    limits.idleTimeout = std::chrono::minutes(10); // only the deadline can end this in time
    limits.deadline = std::chrono::milliseconds(300);
    CurlHttpClient client(limits);

    try {
        client.get(secretURL(server), {});
        FAIL() << "expected TransportError";
    } catch (const TransportError& error) {
        EXPECT_STREQ(error.what(), "The server took too long to send its reply.");
        expectNoURLIn(error.what(), server);
    }
}

INSTANTIATE_TEST_SUITE_P(Curl, Stall,
                         ::testing::Values(StallCase{"BeforeReply", false}, StallCase{"MidBody", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CurlHttpClient, StopRequestedMidRequestThrowsCancellation)
{
    // Fulfilled once the handler holds the request, so the stop comes while the request is open
    // rather than before it is sent.
    std::promise<void> arrived;
    LoopbackServer server([&arrived](const LoopbackRequest&, std::stop_token closing) {
        arrived.set_value();
        LoopbackServer::waitUntil(closing);
        return LoopbackReply{};
    });
    CurlHttpClient client; // default 60 s idle timeout: only the stop request can end this early
    std::stop_source stop;

    // The request runs on another thread so this one can wait for its arrival and then request the
    // stop.
    auto request = std::async(std::launch::async, [&] { return client.get(server.url(), {}, stop.get_token()); });
    arrived.get_future().wait();
    stop.request_stop();

    // A stop gives CancellationError, not TransportError.
    EXPECT_THROW(request.get(), CancellationError);
}

TEST(CurlHttpClient, StopRequestedBeforehandSendsNothing)
{
    LoopbackServer server(replying({200, "", {}}));
    CurlHttpClient client(testLimits());
    std::stop_source stop;
    // Stopped before the call: post throws at once, and the server's count shows nothing was sent.
    stop.request_stop();

    EXPECT_THROW(client.post(server.url(), {}, Bytes("x"), stop.get_token()), CancellationError);
    EXPECT_EQ(server.requestCount(), 0u);
}

struct SizeCase {
    const char* name;
    std::size_t bodyBytes;
    bool chunked;
    // When true, data() must return the whole body; when false, it must throw the "too large"
    // TransportError.
    bool accepted;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ReplySize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ReplySize, RepliesAboveTheCapFail)
{
    const SizeCase& c = GetParam();
    LoopbackReply reply{200, std::string(c.bodyBytes, 'x'), {}};
    reply.chunked = c.chunked;
    LoopbackServer server(replying(reply));
    CurlHttpClient client(testLimits());

    if (c.accepted) {
        EXPECT_EQ(client.data(server.url()).size(), c.bodyBytes);
    } else {
        try {
            client.data(server.url());
            FAIL() << "expected TransportError";
        } catch (const TransportError& error) {
            EXPECT_STREQ(error.what(), "The reply from the server was too large.");
        }
    }
}

// The cap is inclusive, both with Content-Length and chunked. A chunked reply declares no length,
// so failing at kCap + 1 shows the bytes actually received are counted.
INSTANTIATE_TEST_SUITE_P(Curl, ReplySize,
                         ::testing::Values(SizeCase{"ExactlyTheCap", kCap, false, true},
                                           SizeCase{"ExactlyTheCapChunked", kCap, true, true},
                                           SizeCase{"HugeWithLength", 16 * kCap, false, false},
                                           SizeCase{"HugeChunked", 16 * kCap, true, false},
                                           SizeCase{"OneByteOverChunked", kCap + 1, true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CurlHttpClient, RefusedConnectionIsATransportErrorWithoutTheURL)
{
    // The server lives only inside the inner scope, so its port is closed when the request is
    // made.
    Url url;
    std::string host;
    {
        LoopbackServer gone(replying({}));
        url = secretURL(gone);
        host = gone.url().host();
    }
    CurlHttpClient client(testLimits());

    try {
        client.get(url, {});
        FAIL() << "expected TransportError";
    } catch (const TransportError& error) {
        EXPECT_STREQ(error.what(), "Could not connect to the server.");
        // The host must not appear in the connect failure message either.
        EXPECT_THAT(error.what(), Not(HasSubstr(host)));
    }
}

// A server on 127.0.0.1 that reads its one connection's request and answers with whatever bytes
// `reply` sends through the given function (false once the client is gone), then closes.
class RawServer {
public:
    using Send = std::function<bool(std::string_view)>;

    // The address is all zeros apart from the family and loopback address, so the port is 0 and
    // the system picks a free one, which getsockname then reads back.
    explicit RawServer(std::function<void(const Send&)> reply)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        // Any failure throws before the thread starts, so there is no thread to join.
        if (m_socket < 0 || ::bind(m_socket, generic, length) != 0 || ::listen(m_socket, 1) != 0
            || ::getsockname(m_socket, generic, &length) != 0)
            throw std::runtime_error("no listening socket");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, reply = std::move(reply)] {
            // Serves exactly one connection. The destructor's join therefore waits until a client
            // has connected and reply has returned.
            const int client = ::accept(m_socket, nullptr, nullptr);
            char request[4096];
            (void)::recv(client, request, sizeof request, 0);
            reply([client](std::string_view bytes) {
                // MSG_NOSIGNAL turns a send to a closed peer into a failed call instead of
                // SIGPIPE. A short or failed send returns false, which ends the senders' loops.
                return ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
            });
            ::close(client);
        });
    }
    ~RawServer()
    {
        m_thread.join();
        ::close(m_socket);
    }

    // The port chosen at construction, with the root path.
    Url url() const { return Url("http://127.0.0.1:" + std::to_string(m_port) + "/"); }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

void expectTransportError(HttpClient& client, const Url& url, const char* message)
{
    try {
        client.data(url);
        FAIL() << "expected TransportError";
    } catch (const TransportError& error) {
        EXPECT_STREQ(error.what(), message);
    }
}

TEST(CurlHttpClient, ReplyThatIsNotHTTPIsAnUnreadableReply)
{
    // No status line, so the reply cannot be parsed as HTTP.
    RawServer server([](const RawServer::Send& send) { send("hello there\r\n\r\n"); });
    CurlHttpClient client(testLimits());

    expectTransportError(client, server.url(), "The server sent a reply that could not be read.");
}

// Headers without end, sent until the client hangs up (or 8 MiB went out, whatever it does).
void endlessHeaderLines(const RawServer::Send& send)
{
    // Each line is 1012 bytes, so about 8,290 lines fit before the 8 MiB stop, unless a send fails
    // first.
    const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
    if (!send("HTTP/1.1 200 OK\r\n"))
        return;
    for (std::size_t sent = 0; sent < (8u << 20) && send(line); sent += line.size()) {
    }
}

// One header line that never ends.
void endlessHeaderLine(const RawServer::Send& send)
{
    // One header value sent in 64 KiB pieces with no line end, up to 128 pieces.
    const std::string piece(64 * 1024, 'h');
    if (!send("HTTP/1.1 200 OK\r\nX-Huge: "))
        return;
    for (std::size_t sent = 0; sent < (8u << 20) && send(piece); sent += piece.size()) {
    }
}

TEST(CurlHttpClient, EndlessHeadersAreAReplyTooLarge)
{
    // A new server and client for each shape, since RawServer serves one connection.
    for (const auto& reply : {endlessHeaderLines, endlessHeaderLine}) {
        RawServer server(reply);
        CurlHttpClient client(testLimits());
        expectTransportError(client, server.url(), "The reply from the server was too large.");
    }
}

TEST(CurlHttpClient, VerifiesTLSCertificates)
{
    // The client is not given this server's certificate, so the handshake fails and no request is
    // ever read.
    LoopbackServer server(replying({200, "should not be read", {}}), /*tls=*/true);
    CurlHttpClient client(testLimits());

    try {
        client.data(server.url());
        FAIL() << "expected TransportError";
    } catch (const TransportError& error) {
        EXPECT_STREQ(error.what(), "The server's certificate could not be verified.");
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(CurlHttpClient, FollowsRedirectsOnlyToHTTP)
{
    LoopbackServer server([](const LoopbackRequest& request, std::stop_token) {
        if (request.path() == "/moved")
            return LoopbackReply{302, "", {{"Location", "/final"}, {"Retry-After", "9"}}};
        if (request.path() == "/to-file")
            return LoopbackReply{302, "", {{"Location", "file:///etc/hostname"}}};
        return LoopbackReply{404, "gone", {}};
    });
    CurlHttpClient client(testLimits());

    try {
        client.get(server.url().appendingPath("moved"), {});
        FAIL() << "expected ITunesError";
    } catch (const ITunesError& error) {
        // The final reply counts; the redirect's own Retry-After does not leak into it.
        EXPECT_EQ(error, ITunesError(404, "gone"));
    }
    try {
        client.get(server.url().appendingPath("to-file"), {});
        FAIL() << "expected TransportError";
    } catch (const TransportError& error) {
        EXPECT_STREQ(error.what(), "The server redirected the request to an address that is not supported.");
    }
}

TEST(CurlHttpClient, NeverFollowsARedirectFromHTTPSToHTTP)
{
    LoopbackServer plain(replying({200, "in clear", {}}));
    LoopbackServer secure(
        [target = plain.url().appendingPath("final").text()](const LoopbackRequest& request, std::stop_token) {
            if (request.path() == "/to-http")
                return LoopbackReply{307, "", {{"Location", target}}};
            if (request.path() == "/to-https")
                return LoopbackReply{302, "", {{"Location", "/final"}}};
            return LoopbackReply{200, "secure", {}};
        },
        /*tls=*/true);
    // Trusting the secure server's certificate lets the HTTPS-to-HTTPS redirect succeed, so only
    // the scheme change is refused.
    CurlHttpClient client(testLimits(), secure.certificatePEM());

    EXPECT_EQ(client.get(secure.url().appendingPath("to-https"), {}), "secure");
    try {
        // A POST with an Authorization header; the plain server's zero count shows neither it nor
        // the body ever left over HTTP.
        client.post(secure.url().appendingPath("to-http"), {{"Authorization", "Bearer s3cr3t"}}, Bytes("body"));
        FAIL() << "expected TransportError";
    } catch (const TransportError& error) {
        EXPECT_STREQ(error.what(), "The server redirected the request to an address that is not supported.");
    }
    EXPECT_EQ(plain.requestCount(), 0u);
}

TEST(CurlHttpClient, NonHTTPURLIsStatusMinusOneAndNeverOpened)
{
    // A real file exists, so a client that opened file URLs would read its contents instead of
    // failing.
    const auto path = std::filesystem::temp_directory_path() / "ostrel-curl-file-url.txt";
    std::ofstream(path) << "local file contents";
    const Url fileURL("file://" + path.string());
    CurlHttpClient client(testLimits());

    try {
        client.data(fileURL);
        FAIL() << "expected ITunesError";
    } catch (const ITunesError& error) {
        // Status -1 with empty text, and no colon in what().
        EXPECT_EQ(error, ITunesError(-1, ""));
        EXPECT_STREQ(error.what(), "HTTP -1");
    }
    // postForResponse returns the same -1 as a value instead of throwing.
    EXPECT_EQ(client.postForResponse(fileURL, {}, std::nullopt), (HttpResponse{"", -1}));
    std::filesystem::remove(path);
}

} // namespace
} // namespace ostrel
