/*
 * Turns the JSON of an App Store search or lookup reply into SearchResult records. decode parses
 * the body, requires a top-level object whose "results" member is an array, and hands each element
 * to fromJSON, which reads every field through the json helpers.
 */
#include "OstrelKit/appstore/SearchResult.h"

#include "OstrelKit/base/Json.h"

namespace ostrel {

std::optional<std::string> SearchResult::iconURL() const
{
    // This tests whether a value is present, not what it holds, so an empty 512 string still wins
    // over a filled 100 one.
    return artworkUrl512 ? artworkUrl512 : artworkUrl100;
}

SearchResult SearchResult::fromJSON(const json::Json& value)
{
    // This check runs before any field is read, so a non-object element is reported with this
    // description rather than as a missing key.
    json::object(value, "a search result");
    SearchResult result;
    result.trackId = json::requiredInt64(value, "trackId");
    result.trackName = json::requiredString(value, "trackName");
    result.artworkUrl512 = json::optionalString(value, "artworkUrl512");
    result.artworkUrl100 = json::optionalString(value, "artworkUrl100");
    result.genres = json::optionalStringArray(value, "genres");
    result.description = json::optionalString(value, "description");
    result.userRatingCount = json::optionalInt64(value, "userRatingCount");
    result.version = json::optionalString(value, "version");
    result.currentVersionReleaseDate = json::optionalString(value, "currentVersionReleaseDate");
    result.bundleId = json::optionalString(value, "bundleId");
    return result;
}

SearchResponse SearchResponse::decode(std::string_view body)
{
    const json::Json root = json::parse(body);
    json::object(root, "the reply");
    const json::Json& list = json::array(json::member(root, "results"), "results");
    SearchResponse response;
    response.results.reserve(list.size());
    for (const json::Json& element : list)
        response.results.push_back(SearchResult::fromJSON(element));
    return response;
}

} // namespace ostrel
