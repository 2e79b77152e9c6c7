#include "OstrelKit/net/CurlHttpClient.h"

#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/net/ITunesError.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>

namespace ostrel {

namespace {

void ensureCurlInitialised()
{
    // curl_global_init is not thread-safe itself; a function-local static runs it exactly once.
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
        throw TransportError("The network library could not be started.");
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

enum class Method { get, post, patch };

struct Reply {
    Bytes body;
    int status = -1;
    std::optional<std::string> retryAfter;
};

using Clock = std::chrono::steady_clock;

// Header bytes a transfer accepts, all replies of it together (redirects and interim replies
// included). Real replies send a few kilobytes; curl itself gives up only at 300 KiB, and then with
// an error that reads like a lost connection.
constexpr std::size_t kMaxHeaderBytes = 128 * 1024;

// State the callbacks of one transfer share with the caller.
struct Transfer {
    std::stop_token stop;
    std::size_t maxBytes = 0;
    Clock::duration idleTimeout{};
    Reply reply;
    std::size_t headerBytes = 0;
    bool tooLarge = false;
    bool idleTooLong = false;
    curl_off_t lastMoved = -1; // bytes up and down at the last check
    Clock::time_point lastActivity = Clock::now();
};

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::string_view trimOptionalWhitespace(std::string_view text)
{
    constexpr std::string_view kBlank = " \t\r\n";
    const size_t start = text.find_first_not_of(kBlank);
    if (start == std::string_view::npos)
        return {};
    const size_t end = text.find_last_not_of(kBlank);
    return text.substr(start, end - start + 1);
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (length > transfer.maxBytes - transfer.reply.body.size()) {
        transfer.tooLarge = true;
        return 0; // makes curl fail the transfer with a write error
    }
    transfer.reply.body.append(data, length);
    return length;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    transfer.headerBytes += length;
    if (transfer.headerBytes > kMaxHeaderBytes) {
        transfer.tooLarge = true;
        return 0; // makes curl fail the transfer with a write error
    }
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new reply begins (after a redirect or an interim 1xx): only the last one counts.
        transfer.reply.retryAfter.reset();
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        if (equalsIgnoringCase(line.substr(0, colon), "Retry-After"))
            transfer.reply.retryAfter = std::string(trimOptionalWhitespace(line.substr(colon + 1)));
    }
    return length;
}

// Called often while data moves and about once a second while nothing does. Non-zero aborts the
// transfer with CURLE_ABORTED_BY_CALLBACK.
int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.stop.stop_requested())
        return 1;
    // curl's own low-speed limit averages over several seconds, so a burst followed by silence
    // outlasts the limit; the idle time is measured here from the last byte that moved instead.
    const Clock::time_point now = Clock::now();
    const curl_off_t moved = downloaded + uploaded;
    if (moved != transfer.lastMoved) {
        transfer.lastMoved = moved;
        transfer.lastActivity = now;
    } else if (now - transfer.lastActivity >= transfer.idleTimeout) {
        transfer.idleTooLong = true;
        return 1;
    }
    return 0;
}

bool isTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A header that would split into more lines (or is no header name) must never reach the wire.
void checkHeader(const std::string& name, const std::string& value)
{
    const bool nameOK = !name.empty() && std::all_of(name.begin(), name.end(), isTokenChar);
    const bool valueOK = value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
    if (!nameOK || !valueOK)
        throw TransportError("The request could not be sent because one of its headers is not valid.");
}

bool hasHeader(const Headers& headers, std::string_view name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& entry) { return equalsIgnoringCase(entry.first, name); });
}

HeaderList buildHeaderList(const Headers& headers)
{
    HeaderList list;
    auto append = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (!grown)
            throw TransportError("Out of memory while preparing the request.");
        list.release();
        list.reset(grown);
    };
    for (const auto& [name, value] : headers) {
        checkHeader(name, value);
        // "Name;" is curl's form for a header with an empty value ("Name:" would remove it).
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    // "Name:" removes a header curl would add on its own.
    for (const char* own : {"Accept", "Expect", "Content-Type"}) {
        if (!hasHeader(headers, own))
            append(std::string(own) + ":");
    }
    return list;
}

std::string messageFor(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "The server could not be found.";
    case CURLE_COULDNT_CONNECT:
        return "Could not connect to the server.";
    case CURLE_OPERATION_TIMEDOUT:
        return "The connection timed out.";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "The server's certificate could not be verified.";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return "A secure connection to the server could not be made.";
    case CURLE_TOO_MANY_REDIRECTS:
        return "The server redirected the request too many times.";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "The server redirected the request to an address that is not supported.";
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return "The network connection was lost.";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return "The server sent a reply that could not be read.";
    case CURLE_OUT_OF_MEMORY:
        return "Out of memory while talking to the server.";
    case CURLE_URL_MALFORMAT:
        return "The address of the request is not valid.";
    default:
        return "The network request failed (error " + std::to_string(static_cast<int>(code)) + ").";
    }
}

void setOption(CURL* handle, CURLoption option, auto value)
{
    if (curl_easy_setopt(handle, option, value) != CURLE_OK)
        throw TransportError("The network request could not be prepared.");
}

bool isHTTPURL(const Url& url)
{
    const std::string scheme = url.scheme();
    return equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https");
}

bool isHTTPSURL(const Url& url)
{
    return equalsIgnoringCase(url.scheme(), "https");
}

// Sends one request and returns whatever reply came back, whatever its status. A URL that is not
// http or https is never opened (no file or other protocol is read): it counts as a reply that is
// not an HTTP reply, status -1.
Reply perform(const CurlHttpClient::Limits& limits, const std::string& trustedCertificatesPEM, Method method,
              const Url& url, const Headers& headers, const std::optional<Bytes>* body, const std::stop_token& stop)
{
    throwIfStopped(stop);
    if (!isHTTPURL(url))
        return {};
    ensureCurlInitialised();

    EasyHandle easy(curl_easy_init());
    if (!easy)
        throw TransportError("The network request could not be prepared.");
    CURL* h = easy.get();

    Transfer transfer;
    transfer.stop = stop;
    transfer.maxBytes = limits.maxReplyBytes;
    transfer.idleTimeout = limits.idleTimeout;
    const HeaderList headerList = buildHeaderList(headers);

    setOption(h, CURLOPT_URL, url.text().c_str());
    setOption(h, CURLOPT_NOSIGNAL, 1L);
    setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request that starts secure stays secure: its headers and body never go out in clear.
    setOption(h, CURLOPT_REDIR_PROTOCOLS_STR, isHTTPSURL(url) ? "https" : "http,https");
    setOption(h, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(h, CURLOPT_MAXREDIRS, 10L);
    setOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trustedCertificatesPEM.empty()) {
        curl_blob trusted{const_cast<char*>(trustedCertificatesPEM.data()), trustedCertificatesPEM.size(),
                          CURL_BLOB_COPY};
        setOption(h, CURLOPT_CAINFO_BLOB, &trusted);
    }
    setOption(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, limits.connectTimeout.count())));
    setOption(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, limits.deadline.count())));
    setOption(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxReplyBytes));
    setOption(h, CURLOPT_WRITEFUNCTION, &onBody);
    setOption(h, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    setOption(h, CURLOPT_HEADERFUNCTION, &onHeader);
    setOption(h, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    setOption(h, CURLOPT_NOPROGRESS, 0L);
    setOption(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    setOption(h, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
    setOption(h, CURLOPT_HTTPHEADER, headerList.get());

    static const char kNoBody[] = "";
    switch (method) {
    case Method::get:
        setOption(h, CURLOPT_HTTPGET, 1L);
        break;
    case Method::patch:
        setOption(h, CURLOPT_CUSTOMREQUEST, "PATCH");
        [[fallthrough]];
    case Method::post: {
        // An absent body is sent as no content at all (Content-Length: 0); curl never reads a
        // body from elsewhere because the fields are always set.
        const Bytes* bytes = body && body->has_value() ? &**body : nullptr;
        setOption(h, CURLOPT_POST, 1L);
        setOption(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes ? bytes->size() : 0));
        setOption(h, CURLOPT_POSTFIELDS, bytes ? bytes->data() : kNoBody);
        break;
    }
    }

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        // A stop request wins over whatever failure the abort caused.
        if (stop.stop_requested())
            throw CancellationError();
        if (transfer.idleTooLong)
            throw TransportError(messageFor(CURLE_OPERATION_TIMEDOUT));
        // Once connected (TLS included) only the deadline can time out, the idle timeout having
        // its own flag. Timing the call cannot tell: curl's timer may fire a little early.
        curl_off_t connected = 0;
        if (code == CURLE_OPERATION_TIMEDOUT && curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &connected) == CURLE_OK
            && connected > 0)
            throw TransportError("The server took too long to send its reply.");
        // curl reports a header line beyond its own 100 KiB limit as running out of memory; once
        // the request went out, that is what the code means.
        long sent = 0;
        const bool headerLineTooLong = code == CURLE_OUT_OF_MEMORY
            && curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent > 0;
        if (transfer.tooLarge || headerLineTooLong || code == CURLE_FILESIZE_EXCEEDED)
            throw TransportError("The reply from the server was too large.");
        // curl gives the same code to a redirect towards another scheme and to a reply that is not
        // HTTP at all; only the redirect came with a status.
        long received = 0;
        if (code == CURLE_UNSUPPORTED_PROTOCOL && curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &received) == CURLE_OK
            && received == 0)
            throw TransportError(messageFor(CURLE_WEIRD_SERVER_REPLY));
        throw TransportError(messageFor(code));
    }
    long status = -1;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    transfer.reply.status = status > 0 ? static_cast<int>(status) : -1;
    return std::move(transfer.reply);
}

// The success rule shared by every operation except postForResponse: status 200 only.
Bytes requireOK(Reply reply)
{
    if (reply.status != 200)
        throw ITunesError(reply.status,
                          ITunesError::errorBody(reply.body, reply.retryAfter ? &*reply.retryAfter : nullptr));
    return std::move(reply.body);
}

} // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Limits{}) {}

CurlHttpClient::CurlHttpClient(Limits limits) : m_limits(limits) {}

CurlHttpClient::CurlHttpClient(Limits limits, std::string trustedCertificatesPEM)
    : m_limits(limits), m_trustedCertificatesPEM(std::move(trustedCertificatesPEM))
{
}

Bytes CurlHttpClient::data(const Url& url, std::stop_token stop)
{
    return requireOK(perform(m_limits, m_trustedCertificatesPEM, Method::get, url, {}, nullptr, stop));
}

Bytes CurlHttpClient::post(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                           std::stop_token stop)
{
    return requireOK(perform(m_limits, m_trustedCertificatesPEM, Method::post, url, headers, &body, stop));
}

Bytes CurlHttpClient::get(const Url& url, const Headers& headers, std::stop_token stop)
{
    return requireOK(perform(m_limits, m_trustedCertificatesPEM, Method::get, url, headers, nullptr, stop));
}

HttpResponse CurlHttpClient::postForResponse(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                                             std::stop_token stop)
{
    Reply reply = perform(m_limits, m_trustedCertificatesPEM, Method::post, url, headers, &body, stop);
    return {std::move(reply.body), reply.status};
}

Bytes CurlHttpClient::patch(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                            std::stop_token stop)
{
    return requireOK(perform(m_limits, m_trustedCertificatesPEM, Method::patch, url, headers, &body, stop));
}

} // namespace ostrel
