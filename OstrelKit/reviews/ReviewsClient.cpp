#include "OstrelKit/reviews/ReviewsClient.h"

#include "OstrelKit/base/DecimalInteger.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Json.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace ostrel {

namespace {

// A label object {"label": "…"}: absent when the key is missing or null; any other shape makes the
// document unreadable (DecodingError).
std::optional<std::string> label(const json::Json& object, const char* key)
{
    const json::Json* value = json::optionalMember(object, key);
    if (!value)
        return std::nullopt;
    return json::requiredString(json::object(*value, key), "label");
}

// Keys that only a review's entry carries. The feed has put the app's own entry (its name, price
// and maker, besides an id, a title and links) among the reviews; that, or anything else without
// one of these, is no review, and counting it would make a full page of reviews look short.
constexpr std::array kReviewKeys{"im:rating", "content", "author", "im:version", "im:voteSum", "im:voteCount"};

bool isReview(const json::Json& entry)
{
    return std::ranges::any_of(kReviewKeys, [&](const char* key) { return json::optionalMember(entry, key); });
}

// The review of one entry object, or nullopt when the entry lacks something a review needs. Every
// key is read before the entry is judged: one of the wrong shape spoils the document
// (DecodingError), even in an entry that would have been dropped anyway.
std::optional<AppReview> reviewOf(const json::Json& entry)
{
    std::optional<std::string> id = label(entry, "id");
    std::optional<std::string> author;
    if (const json::Json* authorObject = json::optionalMember(entry, "author"))
        author = label(json::object(*authorObject, "author"), "name");
    std::optional<std::string> title = label(entry, "title");
    std::optional<std::string> content = label(entry, "content");
    const std::optional<std::string> updatedText = label(entry, "updated");
    const std::optional<std::string> ratingText = label(entry, "im:rating");
    std::optional<std::string> version = label(entry, "im:version");

    if (!id || !ratingText || !title || !content || !updatedText)
        return std::nullopt;
    const std::optional<std::int64_t> rating = parseDecimalInt64(*ratingText);
    const std::optional<TimePoint> updated = parseISO8601(*updatedText);
    if (!rating || !updated)
        return std::nullopt;
    return AppReview{
        .reviewID = std::move(*id),
        .author = author ? std::move(*author) : std::string("Anonymous"),
        .title = std::move(*title),
        .body = std::move(*content),
        .rating = *rating,
        .version = std::move(version),
        .updated = *updated,
    };
}

// The feed's own "updated": when the service made the reply. Only a readable label counts; the page
// does not depend on it.
std::optional<TimePoint> serviceTime(const json::Json& feed)
{
    const json::Json* updated = json::optionalMember(feed, "updated");
    if (!updated || !updated->is_object())
        return std::nullopt;
    const auto label = updated->find("label");
    if (label == updated->end() || !label->is_string())
        return std::nullopt;
    return parseISO8601(label->get_ref<const std::string&>());
}

} // namespace

Url reviewsFeedURL(std::int64_t appStoreID, std::string_view storefront, const Url& base, int page)
{
    if (storefront.empty() || storefront == "." || storefront == ".." || storefront.find('/') != std::string_view::npos)
        throw std::invalid_argument("The storefront code cannot name a review feed.");
    if (page < 1)
        throw std::invalid_argument("Review feed pages count from 1.");
    return base.appendingPath(std::string(storefront) + "/rss/customerreviews/page=" + std::to_string(page)
                              + "/id=" + std::to_string(appStoreID) + "/sortby=mostrecent/json");
}

ReviewsClient::ReviewsClient(std::shared_ptr<HttpClient> http, Url baseURL)
    : m_http(std::move(http)), m_baseURL(std::move(baseURL))
{
}

ReviewPage ReviewsClient::reviews(std::int64_t appStoreID, std::string_view storefront, int page,
                                  PagedReadBudget& budget, std::stop_token stop) const
{
    const Bytes body = m_http->data(reviewsFeedURL(appStoreID, storefront, m_baseURL, page), stop);
    budget.count(body.size());
    std::optional<ReviewPage> read = readPage(body);
    if (!read)
        throw DecodingError("The review feed's reply is not a readable feed.");
    return std::move(*read);
}

std::vector<AppReview> ReviewsClient::parse(std::string_view body)
{
    std::optional<ReviewPage> read = readPage(body);
    return read ? std::move(read->reviews) : std::vector<AppReview>{};
}

std::optional<ReviewPage> ReviewsClient::readPage(std::string_view body)
{
    ReviewPage page;
    const auto take = [&](const json::Json& item) {
        const json::Json& entry = json::object(item, "an entry"); // a text or a number: no feed
        std::optional<AppReview> review = reviewOf(entry);
        if (isReview(entry))
            ++page.entries;
        if (review)
            page.reviews.push_back(std::move(*review));
    };
    try {
        const json::Json root = json::parseStreamingList(body, {"feed", "entry"}, take);
        const json::Json& feed = json::object(json::member(json::object(root, "the feed document"), "feed"), "feed");
        // The feed's JSON is made from XML: a page of one review carries it as a lone object, not
        // as a list of one. A list was handed over entry by entry and is empty in the tree.
        if (const json::Json* entry = json::optionalMember(feed, "entry"); entry && !entry->is_array())
            take(*entry); // not an object: unreadable
        page.updated = serviceTime(feed);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    return page;
}

} // namespace ostrel
