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
    ReviewPage reviews(std::int64_t appStoreID, std::string_view storefront, int page, PagedReadBudget& budget,
                       std::stop_token stop = {}) const override;

    // The page a feed document holds, or nullopt when the document is not a readable feed: of the
    // wrong shape anywhere, not JSON, or empty. A readable feed without entries gives a page
    // without reviews; "entry" as a lone object is a page of one (the feed's JSON is made from
    // XML), as a list its entries, as anything else unreadable, and so is an entry that is no
    // object. An entry missing its id, title, text, an integer rating or an RFC 3339 date (without
    // fractional seconds) is left out on its own, and still counted among the page's entries when
    // it is a review (it holds a key only a review has); an entry that is none (the app's own,
    // `{}`) is not counted, so a page of those alone has no entries. The feed's own "updated" is
    // read when it is a label holding an RFC 3339 date; of any other shape, or missing, it is left
    // out and the page is still read. The entries are read one at a time, never as a tree of the whole document.
    static std::optional<ReviewPage> readPage(std::string_view body);
    // The reviews of readPage, with an unreadable document giving none. Never throws.
    static std::vector<AppReview> parse(std::string_view body);

private:
    std::shared_ptr<HttpClient> m_http;
    Url m_baseURL;
};

} // namespace ostrel
