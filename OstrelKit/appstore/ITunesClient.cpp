/*
 * Builds App Store search and lookup URLs and fetches them through the shared HttpClient, decoding
 * each reply with SearchResponse::decode. The client holds only the transport and base URL, so
 * each call is one independent request.
 */
#include "OstrelKit/appstore/ITunesClient.h"

#include <string>
#include <utility>

namespace ostrel {

Url searchURL(std::string_view term, std::string_view storefront, int limit, const Url& base)
{
    // The query items keep this order. The limit is sent as its decimal text without any range
    // check.
    return base.appendingPath("search").withQuery({
        {"term", std::string(term)},
        {"country", std::string(storefront)},
        {"media", "software"},
        {"entity", "software"},
        {"limit", std::to_string(limit)},
    });
}

Url lookupURL(std::int64_t appStoreID, std::string_view storefront, const Url& base)
{
    return base.appendingPath("lookup").withQuery({
        {"id", std::to_string(appStoreID)},
        {"country", std::string(storefront)},
        {"entity", "software"},
    });
}

ITunesClient::ITunesClient(std::shared_ptr<HttpClient> http, Url baseURL)
    : m_http(std::move(http)), m_baseURL(std::move(baseURL))
{
}

std::vector<SearchResult> ITunesClient::search(std::string_view term, std::string_view storefront, int limit,
                                               std::stop_token stop) const
{
    const Bytes body = m_http->data(searchURL(term, storefront, limit, m_baseURL), stop);
    return SearchResponse::decode(body).results;
}

std::optional<SearchResult> ITunesClient::lookup(std::int64_t appStoreID, std::string_view storefront,
                                                 std::stop_token stop) const
{
    const Bytes body = m_http->data(lookupURL(appStoreID, storefront, m_baseURL), stop);
    SearchResponse response = SearchResponse::decode(body);
    // An id with no match yields an empty results list, reported as nullopt rather than an error.
    // Any results after the first are dropped.
    if (response.results.empty())
        return std::nullopt;
    return std::move(response.results.front());
}

} // namespace ostrel
