/*
 * Runs a cpp-httplib HTTP or HTTPS server on a loopback port for transport tests. The constructor
 * routes each of the five registered methods, on every path, to Impl::handle, binds an ephemeral
 * port, and starts the accept loop on its own thread. handle records each request under a mutex,
 * calls the test's handler with a stop token, and sends the reply whole, chunked, or stalled after
 * its body. The destructor requests that token before stopping the server, so handlers and stalled
 * replies blocked in waitUntil return and the thread can be joined.
 */
#include "tests/support/LoopbackServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace ostrel::test {

namespace {

std::string lowered(std::string text)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// httplib reports the peer's and its own address as pseudo-headers; they were never sent.
bool isPseudoHeader(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// A throwaway self-signed certificate for 127.0.0.1, valid for an hour either side of now; its PEM
// goes to `certificatePEM`.
std::unique_ptr<httplib::Server> makeTLSServer(std::string& certificatePEM)
{
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertDeleter> cert(X509_new());
    if (!key || !cert)
        throw std::runtime_error("could not create a test certificate");
    // Version value 2 marks a v3 certificate. Issuer and subject are the same name, which makes it
    // self-signed, and its own key signs it with SHA-256.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        throw std::runtime_error("could not sign a test certificate");
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    char* pem = nullptr;
    long length = 0;
    if (!bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1 || (length = BIO_get_mem_data(bio.get(), &pem)) <= 0)
        throw std::runtime_error("could not write a test certificate");
    // pem points into the memory BIO's buffer, so the text is copied out before the BIO is freed.
    certificatePEM.assign(pem, static_cast<std::size_t>(length));
    // The server's TLS context takes its own references.
    auto server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    if (!server->is_valid())
        throw std::runtime_error("could not start a TLS test server");
    return server;
}

std::string contentTypeOf(const LoopbackReply& reply)
{
    // The first header named Content-Type, in any case, wins; with none, the reply counts as
    // application/octet-stream.
    for (const auto& [name, value] : reply.headers) {
        if (lowered(name) == "content-type")
            return value;
    }
    return "application/octet-stream";
}

} // namespace

std::string LoopbackRequest::path() const
{
    // A dummy scheme and host let Url parse the raw target, which holds only path and query.
    return Url("http://loopback" + target).path();
}

QueryItems LoopbackRequest::queryItems() const
{
    return Url("http://loopback" + target).queryItems();
}

std::optional<std::string> LoopbackRequest::header(const std::string& name) const
{
    const std::string wanted = lowered(name);
    for (const auto& [key, value] : headers) {
        if (lowered(key) == wanted)
            return value;
    }
    return std::nullopt;
}

std::set<std::string> LoopbackRequest::headerNames() const
{
    std::set<std::string> names;
    for (const auto& entry : headers)
        names.insert(lowered(entry.first));
    return names;
}

// Shared by the server's threads, which run handle, and the test thread, which reads requests;
// only requests is guarded by mutex, while the other fields are set before the listening thread
// starts.
struct LoopbackServer::Impl {
    Handler handler;
    bool tls = false;
    std::string certificatePEM;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::atomic<bool> finished{false};
    int port = 0;
    std::stop_source closing;
    mutable std::mutex mutex;
    std::vector<LoopbackRequest> requests;

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        LoopbackRequest request;
        request.method = req.method;
        request.target = req.target;
        request.body = req.body;
        for (const auto& [name, value] : req.headers) {
            if (!isPseudoHeader(name))
                request.headers.emplace_back(name, value);
        }
        {
            // The request is stored before the handler runs, so a test can see it while a stalling
            // handler is still blocked.
            std::lock_guard lock(mutex);
            requests.push_back(request);
        }

        LoopbackReply reply = handler(request, closing.get_token());
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) {
            // Content-Type is left out here because each branch below sets it once from
            // contentTypeOf.
            if (lowered(name) != "content-type")
                res.set_header(name, value);
        }
        const std::string contentType = contentTypeOf(reply);
        const std::stop_token token = closing.get_token();
        if (reply.stallAfterBody) {
            // Announcing one byte more than the body keeps the client waiting for a byte that
            // never comes. The provider writes what is left of the body from offset, and once
            // offset reaches the body's size it blocks in waitUntil and returns false. For
            // example, a 10-byte body announces 11, sends 10, then stalls until the server closes.
            res.set_content_provider(reply.body.size() + 1, contentType,
                                     [body = reply.body, token](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset < body.size())
                                             return sink.write(body.data() + offset, body.size() - offset);
                                         waitUntil(token);
                                         return false;
                                     });
        } else if (reply.chunked) {
            res.set_chunked_content_provider(contentType,
                                             [body = reply.body](size_t offset, httplib::DataSink& sink) {
                                                 // Each call sends at most 16 KiB from offset, then
                                                 // calls done once the whole body has gone, so a 40
                                                 // KiB body goes out as chunks of 16, 16 and 8 KiB.
                                                 constexpr size_t kChunk = 16 * 1024;
                                                 if (offset < body.size())
                                                     sink.write(body.data() + offset,
                                                                std::min(kChunk, body.size() - offset));
                                                 else
                                                     sink.done();
                                                 return true;
                                             });
        } else {
            // An empty reply that names no Content-Type goes out without one, rather than labelled
            // as octet-stream.
            if (contentType != "application/octet-stream" || !reply.body.empty())
                res.set_header("Content-Type", contentType);
            res.body = std::move(reply.body);
        }
    }
};

LoopbackServer::LoopbackServer(Handler handler, bool tls) : m_impl(std::make_unique<Impl>())
{
    // A client that gives up closes its socket; a late write to it must not kill the test.
    static std::once_flag ignoreSigpipe;
    // SIGPIPE is ignored once for the whole process and never restored.
    std::call_once(ignoreSigpipe, [] { std::signal(SIGPIPE, SIG_IGN); });

    m_impl->handler = std::move(handler);
    m_impl->tls = tls;
    m_impl->server = tls ? makeTLSServer(m_impl->certificatePEM) : std::make_unique<httplib::Server>();
    auto serve = [impl = m_impl.get()](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    m_impl->server->Get(".*", serve).Post(".*", serve).Patch(".*", serve).Put(".*", serve).Delete(".*", serve);
    m_impl->port = m_impl->server->bind_to_any_port("127.0.0.1");
    if (m_impl->port <= 0)
        throw std::runtime_error("the loopback server could not bind a port");
    m_impl->thread = std::thread([impl = m_impl.get()] {
        impl->server->listen_after_bind();
        // finished also ends the wait below when the listen loop returns at once, for instance on
        // failure, so the constructor does not spin forever.
        impl->finished = true;
    });
    // stop() only takes effect once the accept loop runs; the socket already listens, so clients
    // may connect before this returns.
    while (!m_impl->server->is_running() && !m_impl->finished)
        std::this_thread::yield();
}

LoopbackServer::~LoopbackServer()
{
    // Requesting stop first wakes any handler or stalled reply in waitUntil, so the join below is
    // not held up by a thread still blocked there.
    m_impl->closing.request_stop();
    m_impl->server->stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

Url LoopbackServer::url() const
{
    return Url(std::string(m_impl->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_impl->port));
}

const std::string& LoopbackServer::certificatePEM() const
{
    return m_impl->certificatePEM;
}

std::vector<LoopbackRequest> LoopbackServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

std::size_t LoopbackServer::requestCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests.size();
}

void LoopbackServer::waitUntil(const std::stop_token& closing)
{
    std::mutex mutex;
    std::condition_variable_any condition;
    std::unique_lock lock(mutex);
    // The predicate never holds, so wait returns only once stop is requested, at once if it
    // already was. The mutex and condition are local because nothing else notifies them.
    condition.wait(lock, closing, [] { return false; });
}

} // namespace ostrel::test
