#pragma once

#include "OstrelKit/base/Url.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "OstrelKit/reviews/ReviewsSource.h"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string_view>
#include <vector>

namespace ostrel {

// <base>/<storefront>/rss/customerreviews/page=1/id=<appStoreID>/sortby=mostrecent/json
// Throws std::invalid_argument when the storefront is not a single path segment (empty, "." or
// "..", or holding "/"), so it can never point the request at another path.
Url reviewsFeedURL(std::int64_t appStoreID, std::string_view storefront,
                   const Url& base = ServiceEndpoints{}.appStore);

// The public customer-review feed of the App Store: the first page of an app's most recent
// reviews in one storefront. Stateless; copies share the transport.
class ReviewsClient : public ReviewsSource {
public:
    explicit ReviewsClient(std::shared_ptr<HttpClient> http, Url baseURL = ServiceEndpoints{}.appStore);

    // One GET of the feed. Throws the transport's errors; a reply that is not a readable feed gives
    // no reviews.
    std::vector<AppReview> reviews(std::int64_t appStoreID, std::string_view storefront,
                                   std::stop_token stop = {}) const override;

    // The reviews of a feed document in document order. Never throws: a document of the wrong
    // shape anywhere gives no reviews at all, and an entry missing its id, title, text, an integer
    // rating or an RFC 3339 date (without fractional seconds) is left out on its own.
    static std::vector<AppReview> parse(std::string_view body);

private:
    std::shared_ptr<HttpClient> m_http;
    Url m_baseURL;
};

} // namespace ostrel
