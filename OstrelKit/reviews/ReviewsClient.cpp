#include "OstrelKit/reviews/ReviewsClient.h"

#include "OstrelKit/base/DecimalInteger.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Json.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace ostrel {

namespace {

// One feed entry with every key the parser reads; shape errors have already thrown.
struct FeedEntry {
    std::optional<std::string> id;
    std::optional<std::string> author;
    std::optional<std::string> title;
    std::optional<std::string> content;
    std::optional<std::string> updated;
    std::optional<std::string> rating;
    std::optional<std::string> version;
};

// A label object {"label": "…"}: absent when the key is missing or null; any other shape makes the
// document unreadable (DecodingError).
std::optional<std::string> label(const json::Json& object, const char* key)
{
    const json::Json* value = json::optionalMember(object, key);
    if (!value)
        return std::nullopt;
    return json::requiredString(json::object(*value, key), "label");
}

// The whole document is read before any entry is judged: one entry of the wrong shape spoils the
// document, even when that entry would have been dropped anyway.
std::vector<FeedEntry> readEntries(std::string_view body)
{
    const json::Json root = json::parse(body);
    const json::Json& feed = json::object(json::member(json::object(root, "the feed document"), "feed"), "feed");
    const json::Json* list = json::optionalMember(feed, "entry");
    if (!list)
        return {};
    std::vector<FeedEntry> entries;
    entries.reserve(json::array(*list, "entry").size());
    for (const json::Json& item : *list) {
        const json::Json& entry = json::object(item, "an entry");
        FeedEntry out;
        out.id = label(entry, "id");
        if (const json::Json* author = json::optionalMember(entry, "author"))
            out.author = label(json::object(*author, "author"), "name");
        out.title = label(entry, "title");
        out.content = label(entry, "content");
        out.updated = label(entry, "updated");
        out.rating = label(entry, "im:rating");
        out.version = label(entry, "im:version");
        entries.push_back(std::move(out));
    }
    return entries;
}

} // namespace

Url reviewsFeedURL(std::int64_t appStoreID, std::string_view storefront, const Url& base)
{
    if (storefront.empty() || storefront == "." || storefront == ".." || storefront.find('/') != std::string_view::npos)
        throw std::invalid_argument("The storefront code cannot name a review feed.");
    return base.appendingPath(std::string(storefront) + "/rss/customerreviews/page=1/id=" + std::to_string(appStoreID)
                              + "/sortby=mostrecent/json");
}

ReviewsClient::ReviewsClient(std::shared_ptr<HttpClient> http, Url baseURL)
    : m_http(std::move(http)), m_baseURL(std::move(baseURL))
{
}

std::vector<AppReview> ReviewsClient::reviews(std::int64_t appStoreID, std::string_view storefront,
                                              std::stop_token stop) const
{
    return parse(m_http->data(reviewsFeedURL(appStoreID, storefront, m_baseURL), stop));
}

std::vector<AppReview> ReviewsClient::parse(std::string_view body)
{
    std::vector<FeedEntry> entries;
    try {
        entries = readEntries(body);
    } catch (const DecodingError&) {
        return {};
    }

    std::vector<AppReview> reviews;
    reviews.reserve(entries.size());
    for (FeedEntry& entry : entries) {
        if (!entry.id || !entry.rating || !entry.title || !entry.content || !entry.updated)
            continue;
        const std::optional<std::int64_t> rating = parseDecimalInt64(*entry.rating);
        const std::optional<TimePoint> updated = parseISO8601(*entry.updated);
        if (!rating || !updated)
            continue;
        reviews.push_back({
            .reviewID = std::move(*entry.id),
            .author = entry.author ? std::move(*entry.author) : std::string("Anonymous"),
            .title = std::move(*entry.title),
            .body = std::move(*entry.content),
            .rating = *rating,
            .version = std::move(entry.version),
            .updated = *updated,
        });
    }
    return reviews;
}

} // namespace ostrel
