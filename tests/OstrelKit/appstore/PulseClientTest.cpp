/*
 * Tests PulseClient against a FakeHttpClient that records every request and replays a canned
 * reply. contribute is checked for the compact JSON POST it builds. That body keeps at most the
 * first fifty results, each reduced to an id and a one-based rank. contribute sends nothing when
 * there are no results or when the keyword bytes are not valid UTF-8. keywords is checked for its
 * bare GET URL, for decoding each entry, and for rejecting the whole reply when any entry is
 * malformed. makePulseClient yields a client only when a community endpoint is configured.
 */
#include "OstrelKit/appstore/PulseClient.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/net/ITunesError.h"
#include "tests/support/FakeHttpClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

using test::FakeHttpClient;
using nlohmann::json;

// Base every client here is built on; the expected URLs below are this host with the endpoint path
// appended.
const Url kBase("https://pulse.example.test");

// Gives each result a display name and a bundle id as well as its id, so the body checks can show
// that only id and rank are sent.
std::vector<SearchResult> resultsWithIds(const std::vector<std::int64_t>& ids)
{
    std::vector<SearchResult> results;
    for (std::int64_t id : ids) {
        SearchResult result;
        result.trackId = id;
        result.trackName = "App " + std::to_string(id);
        result.bundleId = "com.example.private"; // never part of an observation
        results.push_back(result);
    }
    return results;
}

std::vector<std::int64_t> idsFrom(std::int64_t first, std::size_t count)
{
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < count; ++i)
        ids.push_back(first + static_cast<std::int64_t>(i));
    return ids;
}

struct ObservationCase {
    const char* name;
    std::vector<std::int64_t> ids;
    // Listed in the order the entries must appear in the body's "apps" array.
    std::vector<std::pair<std::int64_t, int>> expectedApps; // (id, rank)
};

// Lets gtest print only the case name when a case fails, instead of dumping the vectors.
void PrintTo(const ObservationCase& c, std::ostream* os) { *os << c.name; }

class Observation : public ::testing::TestWithParam<ObservationCase> {};

// Pairs each id with its one-based position, keeping duplicates: {5, 9, 6} gives {(5,1), (9,2),
// (6,3)}.
std::vector<std::pair<std::int64_t, int>> ranked(const std::vector<std::int64_t>& ids)
{
    std::vector<std::pair<std::int64_t, int>> apps;
    for (std::size_t i = 0; i < ids.size(); ++i)
        apps.emplace_back(ids[i], static_cast<int>(i + 1));
    return apps;
}

TEST_P(Observation, PostsTheFirstFiftyResultsWithTheirPositions)
{
    const ObservationCase& c = GetParam();
    auto http = std::make_shared<FakeHttpClient>();
    http->reply("ignored", 200);
    std::stop_source stop;

    // The stop token is handed in so that the recorded request can be checked for carrying the
    // same token.
    PulseClient(http, kBase).contribute("photo editor", "gb", resultsWithIds(c.ids), stop.get_token());

    ASSERT_EQ(http->requestCount(), 1u);
    const auto request = http->requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.stop, stop.get_token());
    EXPECT_EQ(request.url.text(), "https://pulse.example.test/v1/observations");
    EXPECT_EQ(request.headers, (Headers{{"Content-Type", "application/json"}}));
    ASSERT_TRUE(request.body);
    const json body = json::parse(*request.body);
    // nlohmann::json's default object keeps keys sorted and dump() adds no whitespace, so this
    // passes only if the client writes apps, keyword and storefront in that order with no spaces.
    EXPECT_EQ(body.dump(), *request.body) << "written compactly";
    // Exactly three top-level keys, so nothing else from the results, such as the bundle id, leaks
    // into the body.
    EXPECT_EQ(body.size(), 3u);
    EXPECT_EQ(body.at("keyword"), "photo editor");
    EXPECT_EQ(body.at("storefront"), "gb");
    std::vector<std::pair<std::int64_t, int>> apps;
    for (const json& app : body.at("apps")) {
        EXPECT_EQ(app.size(), 2u);
        apps.emplace_back(app.at("id").get<std::int64_t>(), app.at("rank").get<int>());
    }
    EXPECT_EQ(apps, c.expectedApps);
}

// Case one: 120 results are cut to ids 1000 to 1049, ranked 1 to 50. In the duplicate case the
// same id is kept at each of its positions, so id 6 appears with ranks 3 through 8.
INSTANTIATE_TEST_SUITE_P(
    PulseClient, Observation,
    ::testing::Values(ObservationCase{"MoreThanFifty", idsFrom(1000, 120), ranked(idsFrom(1000, 50))},
                      ObservationCase{"Three", {11, 22, 33}, {{11, 1}, {22, 2}, {33, 3}}},
                      ObservationCase{"SameAppTwice", {5, 9, 6, 6, 6, 6, 6, 6, 9},
                                      ranked({5, 9, 6, 6, 6, 6, 6, 6, 9})}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PulseClient, NoResultsSendsNothing)
{
    auto http = std::make_shared<FakeHttpClient>();
    // An empty result list neither throws nor reaches the transport.
    PulseClient(http, kBase).contribute("photo", "us", {});
    EXPECT_EQ(http->requestCount(), 0u);
}

TEST(PulseClient, KeywordThatIsNotTextIsNotSent)
{
    auto http = std::make_shared<FakeHttpClient>();
    // Byte 0xFF never occurs in valid UTF-8, so contribute must throw Error before any request is
    // recorded.
    EXPECT_THROW(PulseClient(http, kBase).contribute("photo\xFF", "us", resultsWithIds({1})), Error);
    EXPECT_EQ(http->requestCount(), 0u);
}

TEST(PulseClient, RejectedObservationThrows)
{
    auto http = std::make_shared<FakeHttpClient>();
    http->reply("", 503);
    // A 503 status surfaces as ITunesError, not as a silent return.
    EXPECT_THROW(PulseClient(http, kBase).contribute("photo", "us", resultsWithIds({1})), ITunesError);
}

TEST(PulseClient, KeywordsAsksForOneAppInOneStorefrontWithoutHeaders)
{
    auto http = std::make_shared<FakeHttpClient>();
    // The extra "source" field must be ignored, and lastSeen is passed through as raw text:
    // "yesterday" is accepted as it stands.
    http->replyJSON(R"({"app":123,"keywords":[
        {"keyword":"photo editor","rank":4,"lastSeen":"2024-05-01T10:00:00Z","source":"x"},
        {"keyword":"collage","rank":31,"lastSeen":"yesterday"}]})");

    const auto keywords = PulseClient(http, kBase).keywords(123, "us");

    EXPECT_EQ(keywords, (std::vector<CommunityKeyword>{{"photo editor", 4, "2024-05-01T10:00:00Z"},
                                                       {"collage", 31, "yesterday"}}));
    const auto request = http->requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.headers.empty());
    EXPECT_EQ(request.url.path(), "/v1/apps/123/keywords");
    EXPECT_EQ(request.url.queryItems(), (QueryItems{{"storefront", "us"}}));
    EXPECT_EQ(request.url.text(), "https://pulse.example.test/v1/apps/123/keywords?storefront=us");
}

struct KeywordsReplyCase {
    const char* name;
    std::string body;
};

void PrintTo(const KeywordsReplyCase& c, std::ostream* os) { *os << c.name; }

class RejectedKeywords : public ::testing::TestWithParam<KeywordsReplyCase> {};

// Every case below must throw DecodingError rather than return the entries that did decode.
TEST_P(RejectedKeywords, FailAsAWhole)
{
    auto http = std::make_shared<FakeHttpClient>();
    http->replyJSON(GetParam().body);
    EXPECT_THROW(PulseClient(http, kBase).keywords(1, "us"), DecodingError);
}

// Each body breaks one rule: no "keywords" array, an entry missing rank or lastSeen, a rank given
// as text or with a fraction, or a body that is not JSON. In EntryWithoutRank the first entry is
// valid, yet the whole reply still fails.
INSTANTIATE_TEST_SUITE_P(
    PulseClient, RejectedKeywords,
    ::testing::Values(
        KeywordsReplyCase{"NoKeywords", R"({"apps":[]})"},
        KeywordsReplyCase{"EntryWithoutRank",
                          R"({"keywords":[{"keyword":"a","rank":1,"lastSeen":"x"},{"keyword":"b","lastSeen":"x"}]})"},
        KeywordsReplyCase{"EntryWithoutLastSeen", R"({"keywords":[{"keyword":"a","rank":1}]})"},
        KeywordsReplyCase{"RankAsText", R"({"keywords":[{"keyword":"a","rank":"1","lastSeen":"x"}]})"},
        KeywordsReplyCase{"RankWithFraction", R"({"keywords":[{"keyword":"a","rank":1.5,"lastSeen":"x"}]})"},
        KeywordsReplyCase{"NotJSON", "Bad Gateway"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PulseClient, EmptyKeywordListIsEmpty)
{
    auto http = std::make_shared<FakeHttpClient>();
    http->replyJSON(R"({"keywords":[]})");
    // Unlike the NoKeywords case, a present but empty array is valid and yields an empty vector.
    EXPECT_TRUE(PulseClient(http, kBase).keywords(1, "us").empty());
}

TEST(PulseClient, NoClientWithoutAConfiguredHost)
{
    auto http = std::make_shared<FakeHttpClient>();
    ServiceEndpoints endpoints;
    endpoints.community = std::nullopt;
    // Without a community host no client is made; with one, the client's base URL is exactly that
    // host.
    EXPECT_FALSE(makePulseClient(http, endpoints).has_value());

    endpoints.community = kBase;
    const auto client = makePulseClient(http, endpoints);
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ(client->baseURL(), kBase);
}

} // namespace
} // namespace ostrel
