#pragma once

#include "OstrelKit/base/Url.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace ostrel {

// Reply and request bodies are byte buffers; std::string holds any bytes.
using Bytes = std::string;
// Header-field name to value. A later value for the same name replaces an earlier one.
using Headers = std::map<std::string, std::string>;

// The header that signs a request in with an access token: Authorization: Bearer <token>.
Headers::value_type bearerAuthorization(std::string_view token);

struct HttpResponse {
    Bytes body;
    int status = -1;
    bool operator==(const HttpResponse&) const = default;
};

// The transport every outside service goes through. Operations block the calling thread and end
// early with CancellationError when `stop` is requested. Success is status 200 only (except
// postForResponse); any other status throws ITunesError; failures below HTTP throw TransportError.
//
// Every operation but data() has a default that sends nothing and throws ITunesError(-1, ""), so a
// substitute transport needs only the operations its callers use.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    virtual Bytes data(const Url& url, std::stop_token stop = {}) = 0;
    virtual Bytes post(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                       std::stop_token stop = {});
    virtual Bytes get(const Url& url, const Headers& headers, std::stop_token stop = {});
    virtual HttpResponse postForResponse(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                                         std::stop_token stop = {});
    virtual Bytes patch(const Url& url, const Headers& headers, const std::optional<Bytes>& body,
                        std::stop_token stop = {});
};

} // namespace ostrel
