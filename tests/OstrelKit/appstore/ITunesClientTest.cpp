/*
 * Tests ITunesClient against a FakeHttpClient that records every request and plays back queued
 * replies in order. The tests cover the URL and query items that search and lookup build, and the
 * decoding of the result list into SearchResult values. They also cover iconURL's choice between
 * the two artwork fields, and the set of malformed replies that make the whole call throw
 * DecodingError. The last test shows that an HTTP error status reaches the caller as an
 * ITunesError.
 */
#include "OstrelKit/appstore/ITunesClient.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/net/ITunesError.h"
#include "tests/support/FakeHttpClient.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::FakeHttpClient;

class ITunesClientTest : public ::testing::Test {
protected:
    // The client shares this fake, so tests queue replies on http and then inspect the requests
    // the client made.
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    // Built without a base URL; the search test shows this defaults to the public iTunes host over
    // https.
    ITunesClient client{http};
};

TEST_F(ITunesClientTest, SearchSendsOneRequestWithTheQueryItemsInOrder)
{
    http->replyJSON(R"({"results":[]})");
    std::stop_source stop;

    // The term mixes blanks, "&", "+" and non-ASCII bytes, each of which would split or alter the
    // query if sent unencoded.
    client.search("Photo editor \xC3\xBC & c++", "de", 200, stop.get_token());

    ASSERT_EQ(http->requestCount(), 1u);
    const auto request = http->requests().front();
    EXPECT_EQ(request.method, "DATA");
    EXPECT_TRUE(request.headers.empty());
    // The caller's stop token is handed to the HTTP layer, so cancelling it can end the request.
    EXPECT_EQ(request.stop, stop.get_token());
    EXPECT_EQ(request.url.scheme(), "https");
    EXPECT_EQ(request.url.host(), "itunes.apple.com");
    EXPECT_EQ(request.url.path(), "/search");
    // Item order is checked too: term, country, media, entity, then limit.
    EXPECT_EQ(request.url.queryItems(), (QueryItems{{"term", "Photo editor \xC3\xBC & c++"},
                                                    {"country", "de"},
                                                    {"media", "software"},
                                                    {"entity", "software"},
                                                    {"limit", "200"}}));
    // One term value: blanks, "&", "+" and non-ASCII letters all travel encoded.
    EXPECT_NE(request.url.text().find("term=Photo%20editor%20%C3%BC%20%26%20c%2B%2B&country="), std::string::npos);
}

TEST_F(ITunesClientTest, LookupAsksForOneIdOnTheConfiguredHost)
{
    // A configured base URL replaces scheme, host and port; the lookup path and query stay as they
    // are against the default host.
    ITunesClient local(http, Url("http://127.0.0.1:8080"));
    http->replyJSON(R"({"results":[]})");

    local.lookup(284882215, "us");

    const auto request = http->requests().at(0);
    EXPECT_EQ(request.method, "DATA");
    EXPECT_TRUE(request.headers.empty());
    // Lookup sends id, country and entity but neither media nor limit.
    EXPECT_EQ(request.url.text(), "http://127.0.0.1:8080/lookup?id=284882215&country=us&entity=software");
}

TEST_F(ITunesClientTest, SearchReturnsResultsInReplyOrderWithEveryField)
{
    // The first entry fills every compared field and the others only the two required ones. An
    // explicit null for userRatingCount or genres decodes like an absent field.
    http->replyJSON(R"({"resultCount":3,"results":[
        {"trackId":3,"trackName":"Third","artworkUrl512":"https://a/512.png","artworkUrl100":"https://a/100.png",
         "genres":["Photo & Video","Utilities"],"description":"Edits.","userRatingCount":1200,"version":"2.1",
         "currentVersionReleaseDate":"2024-05-01T07:00:00Z","bundleId":"com.example.third","price":0.99},
        {"trackId":1,"trackName":"First"},
        {"trackId":2,"trackName":"Second","userRatingCount":null,"genres":null}]})");

    const auto results = client.search("photo", "us", 200);

    ASSERT_EQ(results.size(), 3u);
    // Results keep the reply's order (ids 3, 1, 2) rather than being sorted.
    EXPECT_EQ(results[0], (SearchResult{3, "Third", "https://a/512.png", "https://a/100.png",
                                        std::vector<std::string>{"Photo & Video", "Utilities"}, "Edits.", 1200, "2.1",
                                        "2024-05-01T07:00:00Z", "com.example.third"}));
    EXPECT_EQ(results[1], (SearchResult{1, "First"}));
    EXPECT_EQ(results[2], (SearchResult{2, "Second"}));
}

struct IconCase {
    const char* name;
    const char* fields;
    std::optional<std::string> icon;
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class IconURL : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconURL, Prefers512ThenFalls100)
{
    // Builds a one-result reply from the required fields plus the case's artwork fields. iconURL
    // takes the 512 field whenever the key is present, even when it is empty, and falls back to
    // the 100 field only when it is absent.
    const auto response = SearchResponse::decode(std::string(R"({"results":[{"trackId":1,"trackName":"A")")
                                                  + GetParam().fields + "}]}");
    EXPECT_EQ(response.results.at(0).iconURL(), GetParam().icon);
}

INSTANTIATE_TEST_SUITE_P(SearchResult, IconURL,
                         ::testing::Values(IconCase{"Both", R"(,"artworkUrl512":"L","artworkUrl100":"S")", "L"},
                                           IconCase{"Only100", R"(,"artworkUrl100":"S")", "S"},
                                           IconCase{"Empty512StillWins", R"(,"artworkUrl512":"","artworkUrl100":"S")", ""},
                                           IconCase{"Neither", "", std::nullopt}),
                         [](const auto& p) { return std::string(p.param.name); });

struct RejectCase {
    const char* name;
    std::string body;
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

class RejectedReply : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectedReply, FailsTheWholeCall)
{
    // A fresh fake and client per case, so the throw can only come from decoding that case's body.
    auto http = std::make_shared<FakeHttpClient>();
    http->replyJSON(GetParam().body);
    EXPECT_THROW(ITunesClient(http).search("x", "us", 200), DecodingError);
}

std::string withSecond(const std::string& second)
{
    // Puts the bad entry after a valid one, so these cases show that one bad element fails the
    // whole search rather than being skipped.
    return R"({"results":[{"trackId":1,"trackName":"Good"},)" + second + "]}";
}

// Besides structural faults, a 1 MiB run of "[" is expected to end in DecodingError like any other
// bad body. An optional field of the wrong type also fails the call instead of being dropped.
INSTANTIATE_TEST_SUITE_P(
    SearchResult, RejectedReply,
    ::testing::Values(RejectCase{"NotJSON", "<html>busy</html>"}, RejectCase{"NoResults", R"({"resultCount":0})"},
                      RejectCase{"EndlessNesting", std::string(1u << 20, '[')},
                      RejectCase{"ResultsNull", R"({"results":null})"},
                      RejectCase{"ResultsNotAList", R"({"results":{"trackId":1}})"},
                      RejectCase{"RootIsAList", R"([{"trackId":1,"trackName":"A"}])"},
                      RejectCase{"ElementNotAnObject", withSecond("42")},
                      RejectCase{"MissingTrackName", withSecond(R"({"trackId":2})")},
                      RejectCase{"MissingTrackId", withSecond(R"({"trackName":"B"})")},
                      RejectCase{"TrackIdAsText", withSecond(R"({"trackId":"2","trackName":"B"})")},
                      RejectCase{"TrackIdWithFraction", withSecond(R"({"trackId":2.5,"trackName":"B"})")},
                      RejectCase{"RatingCountAsText", withSecond(R"({"trackId":2,"trackName":"B","userRatingCount":"5"})")},
                      RejectCase{"VersionAsNumber", withSecond(R"({"trackId":2,"trackName":"B","version":2})")},
                      RejectCase{"GenresNotAList", withSecond(R"({"trackId":2,"trackName":"B","genres":"Games"})")},
                      RejectCase{"GenreNotText", withSecond(R"({"trackId":2,"trackName":"B","genres":["Games",6014]})")},
                      RejectCase{"BundleIdAsBool", withSecond(R"({"trackId":2,"trackName":"B","bundleId":true})")}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ITunesClientTest, LookupReturnsTheFirstResultOrNothing)
{
    // The two replies are consumed in order: the empty list makes the first lookup return nothing,
    // and the second returns the first of two entries, ignoring the other.
    http->replyJSON(R"({"results":[]})");
    http->replyJSON(R"({"results":[{"trackId":7,"trackName":"Seven"},{"trackId":8,"trackName":"Eight"}]})");

    EXPECT_EQ(client.lookup(7, "us"), std::nullopt);
    EXPECT_EQ(client.lookup(7, "us"), (SearchResult{7, "Seven"}));
}

TEST_F(ITunesClientTest, TransportFailuresReachTheCallerUnchanged)
{
    // A 429 status with its body comes back as an ITunesError holding both, not as a
    // DecodingError.
    http->reply("Slow down", 429);
    try {
        client.search("x", "us", 200);
        FAIL() << "expected ITunesError";
    } catch (const ITunesError& error) {
        EXPECT_EQ(error, ITunesError(429, "Slow down"));
    }
}

} // namespace
} // namespace ostrel
