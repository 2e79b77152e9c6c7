#pragma once

#include "OstrelKit/base/Url.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "OstrelKit/reviews/ReviewsSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace ostrel {

// <base>/<storefront>/rss/customerreviews/page=<page>/id=<appStoreID>/sortby=mostrecent/json
// Throws std::invalid_argument when the storefront is not a single path segment (empty, "." or
// "..", or holding "/"), so it can never point the request at another path, or when the page is
// below 1.
Url reviewsFeedURL(std::int64_t appStoreID, std::string_view storefront, const Url& base = ServiceEndpoints{}.appStore,
                   int page = 1);

// The public customer-review feed of the App Store: an app's most recent reviews in one
// storefront, a page at a time. Stateless; copies share the transport.
class ReviewsClient : public ReviewsSource {
public:
    explicit ReviewsClient(std::shared_ptr<HttpClient> http, Url baseURL = ServiceEndpoints{}.appStore);

    // One GET of the feed's page. Throws the transport's errors and the budget's, and
    // DecodingError for a reply that is not a readable feed (an error page, an empty body): that is
    // a page that failed, not one without reviews.
    std::vector<AppReview> reviews(std::int64_t appStoreID, std::string_view storefront, int page,
                                   PagedReadBudget& budget, std::stop_token stop = {}) const override;

    // The reviews of a feed document in document order, or nullopt when the document is not a
    // readable feed: of the wrong shape anywhere, not JSON, or empty. A readable feed without
    // entries gives an empty list; "entry" as a lone object is a page of one review (the feed's
    // JSON is made from XML), as a list its reviews, as anything else unreadable. An entry missing
    // its id, title, text, an integer rating or an RFC 3339 date (without fractional seconds) is
    // left out on its own. The entries are read one at a time, never as a tree of the whole
    // document.
    static std::optional<std::vector<AppReview>> readFeed(std::string_view body);
    // readFeed, with an unreadable document giving no reviews. Never throws.
    static std::vector<AppReview> parse(std::string_view body);

private:
    std::shared_ptr<HttpClient> m_http;
    Url m_baseURL;
};

} // namespace ostrel
