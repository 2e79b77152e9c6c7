/*
 * Builds scripted App Store search replies for tests that fake the search service over
 * FakeHttpClient. searchReply turns a list of Hit values into the JSON body, and replyWith wraps a
 * status, a body and an optional per-request callback into a reply. A Hit field left unset is left
 * out of its entry, so a test can script results that lack those keys.
 */
#pragma once

#include "tests/support/FakeHttpClient.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::test {

// One entry of a scripted App Store search reply.
struct Hit {
    std::int64_t trackId = 0;
    std::optional<std::int64_t> userRatingCount{};
    std::optional<std::string> version{};
    std::optional<std::string> currentVersionReleaseDate{};
};

// {"results": [...]} as the search service sends it.
inline std::string searchReply(const std::vector<Hit>& hits)
{
    nlohmann::json results = nlohmann::json::array();
    for (const Hit& hit : hits) {
        // The name comes from the id, so trackId 42 is sent as "App 42".
        nlohmann::json entry{{"trackId", hit.trackId}, {"trackName", "App " + std::to_string(hit.trackId)}};
        if (hit.userRatingCount)
            entry["userRatingCount"] = *hit.userRatingCount;
        if (hit.version)
            entry["version"] = *hit.version;
        if (hit.currentVersionReleaseDate)
            entry["currentVersionReleaseDate"] = *hit.currentVersionReleaseDate;
        results.push_back(std::move(entry));
    }
    // resultCount is taken from the hits, so it always matches the length of results.
    return nlohmann::json{{"resultCount", hits.size()}, {"results", results}}.dump();
}

// A scripted reply with this status and body.
inline FakeHttpClient::Reply replyWith(int status, std::string body = {}, std::function<void()> onRequest = {})
{
    FakeHttpClient::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.onRequest = std::move(onRequest);
    return reply;
}

} // namespace ostrel::test
