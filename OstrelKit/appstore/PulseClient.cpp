/*
 * Talks to the community service. contribute() turns the first results of a search, up to 50, into
 * one JSON observation of ids and 1-based positions and POSTs it. keywords() GETs an app's
 * community keywords and checks each entry's shape. makePulseClient() returns a client only when
 * the endpoints name a community URL.
 */
#include "OstrelKit/appstore/PulseClient.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Json.h"

#include <algorithm>
#include <utility>

namespace ostrel {

namespace {

constexpr std::size_t kObservedResults = 50;

} // namespace

PulseClient::PulseClient(std::shared_ptr<HttpClient> http, Url baseURL)
    : m_http(std::move(http)), m_baseURL(std::move(baseURL))
{
}

void PulseClient::contribute(std::string_view keyword, std::string_view storefront,
                             const std::vector<SearchResult>& results, std::stop_token stop) const
{
    // Example: 120 results send the first 50, with ranks 1 to 50. An empty list sends no request
    // at all.
    const std::size_t count = std::min(kObservedResults, results.size());
    if (count == 0)
        return;
    json::Json apps = json::Json::array();
    for (std::size_t i = 0; i < count; ++i)
        apps.push_back({{"id", results[i].trackId}, {"rank", static_cast<std::int64_t>(i + 1)}});
    const json::Json observation{
        {"keyword", std::string(keyword)},
        {"storefront", std::string(storefront)},
        {"apps", std::move(apps)},
    };
    Bytes body;
    try {
        // Serialising is the step that rejects text that is not valid UTF-8. The library's
        // exception is replaced by a plain Error.
        body = observation.dump();
    } catch (const json::Json::exception&) {
        // Only text that is not UTF-8 cannot be written.
        throw Error("The observation could not be written because its keyword is not valid text.");
    }
    m_http->post(m_baseURL.appendingPath("v1/observations"), {{"Content-Type", "application/json"}}, body, stop);
}

std::vector<CommunityKeyword> PulseClient::keywords(std::int64_t appStoreID, std::string_view storefront,
                                                    std::stop_token stop) const
{
    const Url url = m_baseURL.appendingPath("v1/apps/" + std::to_string(appStoreID) + "/keywords")
                        .withQuery({{"storefront", std::string(storefront)}});
    const Bytes body = m_http->get(url, {}, stop);

    // The helpers check that the root is an object holding a keywords array and that each entry is
    // an object with keyword, rank and lastSeen. A failed check throws, so one bad entry ends the
    // whole call instead of being skipped.
    const json::Json root = json::parse(body);
    json::object(root, "the reply");
    const json::Json& list = json::array(json::member(root, "keywords"), "keywords");
    std::vector<CommunityKeyword> keywords;
    keywords.reserve(list.size());
    for (const json::Json& entry : list) {
        json::object(entry, "a community keyword");
        keywords.push_back({json::requiredString(entry, "keyword"), json::requiredInt64(entry, "rank"),
                            json::requiredString(entry, "lastSeen")});
    }
    return keywords;
}

std::optional<PulseClient> makePulseClient(std::shared_ptr<HttpClient> http, const ServiceEndpoints& endpoints)
{
    // With no community URL configured, no client exists, so callers send no observations and look
    // nothing up.
    if (!endpoints.community)
        return std::nullopt;
    return PulseClient(std::move(http), *endpoints.community);
}

} // namespace ostrel
