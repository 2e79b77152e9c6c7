#pragma once

#include "OstrelKit/appstore/SearchResult.h"
#include "OstrelKit/base/Url.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/net/ServiceEndpoints.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace ostrel {

// <base>/search?term=…&country=…&media=software&entity=software&limit=… (items in this order; the
// term and storefront go unchanged, percent-encoded).
Url searchURL(std::string_view term, std::string_view storefront, int limit,
              const Url& base = ServiceEndpoints{}.appStore);

// <base>/lookup?id=…&country=…&entity=software
Url lookupURL(std::int64_t appStoreID, std::string_view storefront, const Url& base = ServiceEndpoints{}.appStore);

// The App Store search and lookup service: a thin value over the transport, without state,
// retries, paging or caching. Copies share the transport; any number of calls may run at once.
class ITunesClient {
public:
    explicit ITunesClient(std::shared_ptr<HttpClient> http, Url baseURL = ServiceEndpoints{}.appStore);

    // The results in reply order (the App Store rank order). Throws the transport's errors and
    // DecodingError.
    std::vector<SearchResult> search(std::string_view term, std::string_view storefront, int limit,
                                     std::stop_token stop = {}) const;

    // The first result of the reply, or nullopt when it has none.
    std::optional<SearchResult> lookup(std::int64_t appStoreID, std::string_view storefront,
                                       std::stop_token stop = {}) const;

    const std::shared_ptr<HttpClient>& http() const { return m_http; }

private:
    std::shared_ptr<HttpClient> m_http;
    Url m_baseURL;
};

} // namespace ostrel
