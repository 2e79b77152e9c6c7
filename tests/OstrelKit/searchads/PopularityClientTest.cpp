#include "OstrelKit/searchads/PopularityClient.h"

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Json.h"
#include "OstrelKit/net/ITunesError.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "tests/support/FakeHttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::json::Json;
using ostrel::test::FakeHttpClient;
using ::testing::ElementsAre;

namespace {

// A Wednesday: the last complete Sunday-to-Saturday week is 2024-05-05 … 2024-05-11.
const TimePoint kNow = makeUTC(2024, 5, 15, 10, 30, 0);

std::string rowsReply(const std::vector<std::string>& terms, const std::string& country = "US", int score = 3)
{
    Json rows = Json::array();
    for (const std::string& term : terms)
        rows.push_back({{"searchTerm", term}, {"countryOrRegion", country}, {"searchPopularity1to5", score}});
    return Json{{"result", {{"rows", rows}}}}.dump();
}

std::vector<std::string> numberedTerms(int count)
{
    std::vector<std::string> terms;
    for (int i = 0; i < count; ++i)
        terms.push_back("term " + std::to_string(1000 + i)); // sorts in numeric order
    return terms;
}

class PopularityClientTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    int tokenRequests = 0;
    std::stop_token tokenStop;

    PopularityClient makeClient(int pageSize)
    {
        return PopularityClient(
            [this](std::stop_token stop) {
                ++tokenRequests;
                tokenStop = stop;
                return std::string("token-1");
            },
            42, http, ServiceEndpoints{}.appleAds, pageSize);
    }

    std::vector<Json> bodies() const
    {
        std::vector<Json> result;
        for (const auto& request : http->requests())
            result.push_back(Json::parse(request.body.value_or("null")));
        return result;
    }
};

TEST_F(PopularityClientTest, PostsOneQueryWithTheHeadersTheWeekAndTheCleanedTermsAndMarkets)
{
    http->replyJSON(rowsReply({"photo editor"}));
    std::stop_source stop;

    const auto rows = makeClient(500).searchPopularity({" photo editor\t", "photo editor", "\t ", "fitness"},
                                                       {"us", "US", "", "de"}, kNow, stop.get_token());

    EXPECT_THAT(rows, ElementsAre(PopularityRow{"photo editor", "US", 3}));
    ASSERT_EQ(http->requestCount(), 1u);
    const auto request = http->requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.text(), "https://api.ads.apple.com/v1/insights/apps/search-term-popularity/query");
    EXPECT_EQ(request.headers, (Headers{{"Authorization", "Bearer token-1"},
                                        {"X-AP-Context", "adAccountId=42"},
                                        {"Content-Type", "application/json"}}));
    EXPECT_TRUE(request.stop == stop.get_token());
    EXPECT_TRUE(tokenStop == stop.get_token());
    // Term and market order is free; the lists pass through sets.
    Json body = Json::parse(*request.body);
    for (Json& filter : body["filters"]) {
        auto values = filter["value"].get<std::vector<std::string>>();
        std::sort(values.begin(), values.end());
        filter["value"] = values;
    }
    EXPECT_EQ(body, Json::parse(R"({
        "filters": [{"field": "countryOrRegion", "operator": "IN", "value": ["DE", "US"]},
                    {"field": "searchTerm", "operator": "IN", "value": ["fitness", "photo editor"]}],
        "timeRange": {"start": "2024-05-05", "end": "2024-05-11", "granularity": "WEEKLY_SUN_SAT"},
        "fields": ["searchPopularity1to5"],
        "pagination": {"offset": 0, "pageSize": 500}})"));
    EXPECT_EQ(tokenRequests, 1);
}

TEST_F(PopularityClientTest, NoTermOrNoMarketLeftSendsNothingAndFetchesNoToken)
{
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases{
        {{}, {"US"}}, {{" ", "\t\t"}, {"US"}}, {{"fitness"}, {}}, {{"fitness"}, {""}}};
    for (const auto& [terms, markets] : cases)
        EXPECT_TRUE(makeClient(500).searchPopularity(terms, markets, kNow).empty());
    EXPECT_EQ(tokenRequests, 0);
    EXPECT_EQ(http->requestCount(), 0u);
}

TEST_F(PopularityClientTest, CutsTermsIntoChunksOfAHundredWithEveryMarketAndOneToken)
{
    for (int i = 0; i < 3; ++i)
        http->replyJSON(rowsReply({}));

    makeClient(500).searchPopularity(numberedTerms(250), {"us", "gb"}, kNow);

    const auto sent = bodies();
    ASSERT_EQ(sent.size(), 3u);
    std::vector<std::string> allTerms;
    std::vector<std::size_t> chunkSizes;
    for (const Json& body : sent) {
        EXPECT_EQ(body["filters"][0]["value"], Json::parse(R"(["GB", "US"])"));
        EXPECT_EQ(body["pagination"]["offset"], 0);
        const auto terms = body["filters"][1]["value"].get<std::vector<std::string>>();
        chunkSizes.push_back(terms.size());
        allTerms.insert(allTerms.end(), terms.begin(), terms.end());
    }
    EXPECT_THAT(chunkSizes, ElementsAre(100u, 100u, 50u));
    EXPECT_EQ(allTerms, numberedTerms(250));
    EXPECT_EQ(tokenRequests, 1);
}

// Three terms in two markets: at most six rows per chunk, pages of two.
struct PagingCase {
    const char* name;
    std::vector<std::string> replies;
    std::vector<int> expectedOffsets;
    std::size_t expectedRows;
};

void PrintTo(const PagingCase& c, std::ostream* out) { *out << c.name; }

class PopularityPagingTest : public PopularityClientTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(PopularityPagingTest, AsksForTheNextPageWhileAPageComesBackFull)
{
    for (const std::string& reply : GetParam().replies)
        http->replyJSON(reply);

    const auto rows = makeClient(2).searchPopularity({"a", "b", "c"}, {"US", "GB"}, kNow);

    std::vector<int> offsets;
    for (const Json& body : bodies()) {
        offsets.push_back(body["pagination"]["offset"].get<int>());
        EXPECT_EQ(body["pagination"]["pageSize"], 2);
    }
    EXPECT_EQ(offsets, GetParam().expectedOffsets);
    EXPECT_EQ(rows.size(), GetParam().expectedRows);
}

const std::string kRowWithoutScore = R"({"result": {"rows": [{"searchTerm": "a", "countryOrRegion": "US"},
                                                            {"searchTerm": "b", "countryOrRegion": "US",
                                                             "searchPopularity1to5": 2}]}})";

INSTANTIATE_TEST_SUITE_P(
    Pages, PopularityPagingTest,
    ::testing::Values(
        PagingCase{"ShortPageEnds", {rowsReply({"a", "b"}), rowsReply({"c"})}, {0, 2}, 3},
        PagingCase{"ARowWithoutScoreDoesNotFillThePage", {kRowWithoutScore}, {0}, 1},
        PagingCase{"NotJSONEndsTheChunkWithoutError", {"<html>busy</html>"}, {0}, 0},
        // Six rows fill three pages exactly; the fourth, empty one shows the end.
        PagingCase{"ExactlyFullPagesEndWithAnEmptyOne",
                   {rowsReply({"a", "b"}), rowsReply({"c", "a"}, "GB"), rowsReply({"b", "c"}, "GB"), rowsReply({})},
                   {0, 2, 4, 6},
                   6},
        // A server that keeps answering full pages is not asked past what six rows can fill.
        PagingCase{"EndlessFullPagesStopAtTheCap",
                   {rowsReply({"a", "b"}), rowsReply({"a", "b"}), rowsReply({"a", "b"}), rowsReply({"a", "b"}),
                    rowsReply({"a", "b"})},
                   {0, 2, 4, 6},
                   8}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PopularityClientTest, ThePageCapEndsOnlyItsChunk)
{
    // Every page comes back full. 100 terms in one market fill at most one page of 100 rows, so the
    // first chunk gets that page and the one that would show the end; then the next chunk goes out.
    const std::string fullPage = rowsReply(numberedTerms(100));
    int served = 0;
    http->setHandler([&](const FakeHttpClient::Request&) {
        FakeHttpClient::Reply reply;
        reply.body = fullPage;
        if (++served > 10) // a runaway loop fails instead of hanging the suite
            reply.error = std::make_exception_ptr(TransportError("runaway paging"));
        return reply;
    });

    const auto rows = makeClient(100).searchPopularity(numberedTerms(101), {"US"}, kNow);

    std::vector<std::pair<std::size_t, int>> termsAndOffsets;
    for (const Json& body : bodies())
        termsAndOffsets.emplace_back(body["filters"][1]["value"].size(), body["pagination"]["offset"].get<int>());
    EXPECT_THAT(termsAndOffsets, ElementsAre(std::pair{100u, 0}, std::pair{100u, 100}, std::pair{1u, 0}));
    EXPECT_EQ(rows.size(), 300u);
}

TEST_F(PopularityClientTest, NonPositivePageSizeIsRejected)
{
    for (const int pageSize : {0, -1, -500})
        EXPECT_THROW(makeClient(pageSize), std::invalid_argument) << pageSize;
}

TEST_F(PopularityClientTest, AFailedRequestEndsTheCallWithTheTransportError)
{
    http->replyJSON(rowsReply({"term 1000"}));
    http->reply("overloaded", 503);

    try {
        makeClient(500).searchPopularity(numberedTerms(150), {"US"}, kNow);
        FAIL() << "expected ITunesError";
    } catch (const ITunesError& error) {
        EXPECT_EQ(error.status(), 503);
    }
    EXPECT_EQ(http->requestCount(), 2u);
}

TEST_F(PopularityClientTest, TokenAndCancellationErrorsPassThroughBeforeAnyRequest)
{
    PopularityClient failingAuth([](std::stop_token) -> std::string { throw Error("The key was rejected."); }, 42,
                                 http, ServiceEndpoints{}.appleAds, 500);
    EXPECT_THROW(failingAuth.searchPopularity({"a"}, {"US"}, kNow), Error);

    http->fail(std::make_exception_ptr(CancellationError()));
    EXPECT_THROW(makeClient(500).searchPopularity({"a"}, {"US"}, kNow), CancellationError);
    EXPECT_EQ(http->requestCount(), 1u);
}

struct DecodeCase {
    const char* name;
    const char* reply;
    std::vector<PopularityRow> expected;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeRowsTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeRowsTest, ReadsUsableRowsAndNeverThrows)
{
    EXPECT_EQ(PopularityClient::decodeRows(GetParam().reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DecodeRowsTest,
    ::testing::Values(
        DecodeCase{"RowsInReplyOrder",
                   R"({"result": {"rows": [
                        {"searchTerm": "Photo", "countryOrRegion": "US", "searchPopularity1to5": 4, "week": "x"},
                        {"searchTerm": "photo", "searchPopularity1to5": 1},
                        {"searchTerm": "a|b", "countryOrRegion": null, "searchPopularity1to5": 2}]},
                       "pagination": {"totalResults": 3}})",
                   {{"Photo", "US", 4}, {"photo", "", 1}, {"a|b", "", 2}}},
        DecodeCase{"RowsWithoutTermOrScoreAreSkipped",
                   R"({"result": {"rows": [{"countryOrRegion": "US", "searchPopularity1to5": 4},
                                           {"searchTerm": "b", "searchPopularity1to5": null},
                                           {"searchTerm": "c", "searchPopularity1to5": 5}]}})",
                   {{"c", "", 5}}},
        DecodeCase{"NotJSON", "<html>", {}},
        DecodeCase{"EmptyBody", "", {}},
        DecodeCase{"NoResult", R"({"data": []})", {}},
        DecodeCase{"NoRows", R"({"result": {}})", {}},
        DecodeCase{"ScoreAsText",
                   R"({"result": {"rows": [{"searchTerm": "a", "searchPopularity1to5": 3},
                                           {"searchTerm": "b", "searchPopularity1to5": "4"}]}})",
                   {}},
        DecodeCase{"ScoreWithAFraction", R"({"result": {"rows": [{"searchTerm": "a", "searchPopularity1to5": 3.5}]}})",
                   {}},
        DecodeCase{"TermAsNumber", R"({"result": {"rows": [{"searchTerm": 7, "searchPopularity1to5": 3}]}})", {}},
        DecodeCase{"RowsNotAList", R"({"result": {"rows": {"searchTerm": "a"}}})", {}},
        DecodeCase{"ResultNotAnObject", R"({"result": []})", {}},
        DecodeCase{"ReplyNotAnObject", R"([{"searchTerm": "a", "searchPopularity1to5": 3}])", {}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
