#pragma once

#include "OstrelKit/appstore/SearchResult.h"
#include "OstrelKit/base/Url.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/net/ServiceEndpoints.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One keyword the community saw an app rank for.
struct CommunityKeyword {
    std::string keyword;
    std::int64_t rank = 0;
    std::string lastSeen; // the service's own text, shown as it comes

    bool operator==(const CommunityKeyword&) const = default;
};

// The client side of the community service: anonymous rank observations out, an app's community
// keywords in. An observation carries the keyword, its storefront and the first 50 results'
// App Store ids with their positions, nothing else. Each call sends exactly one request (or none);
// nothing is retried.
class PulseClient {
public:
    PulseClient(std::shared_ptr<HttpClient> http, Url baseURL);

    // POST <base>/v1/observations. Sends nothing when there are no results. Throws the transport's
    // errors.
    void contribute(std::string_view keyword, std::string_view storefront, const std::vector<SearchResult>& results,
                    std::stop_token stop = {}) const;

    // GET <base>/v1/apps/<id>/keywords?storefront=…, the reply's list unchanged. Throws the
    // transport's errors and DecodingError.
    std::vector<CommunityKeyword> keywords(std::int64_t appStoreID, std::string_view storefront,
                                           std::stop_token stop = {}) const;

    const Url& baseURL() const { return m_baseURL; }

private:
    std::shared_ptr<HttpClient> m_http;
    Url m_baseURL;
};

// A client for the configured community service, or nullopt when the build configures none: then
// observations are not sent and community lookups return nothing.
std::optional<PulseClient> makePulseClient(std::shared_ptr<HttpClient> http, const ServiceEndpoints& endpoints);

} // namespace ostrel
