#include "OstrelKit/net/ITunesError.h"
#include "OstrelKit/searchads/ASAClientSecret.h"
#include "OstrelKit/searchads/ASAKeySetup.h"
#include "OstrelKit/secrets/JWTError.h"

#include "tests/support/JWTTestSupport.h"
#include "tests/support/FakeHttpClient.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::FakeHttpClient;

const char* const kTokenReply = R"({"access_token":"acc-123","token_type":"Bearer","expires_in":3600})";

TEST(GenerateASAKeyPair, GivesFreshP256PairsWhosePublicHalfVerifiesTheirSecrets)
{
    const ASAKeyPair first = generateASAKeyPair();
    const ASAKeyPair second = generateASAKeyPair();
    EXPECT_NE(first.privatePEM, second.privatePEM);

    for (const ASAKeyPair* pair : {&first, &second}) {
        EXPECT_EQ(pair->privatePEM.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
        EXPECT_EQ(pair->publicPEM.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
        EXPECT_EQ(test::publicKeyCurve(pair->publicPEM), "prime256v1");
    }

    const TimePoint now = makeUTC(2024, 5, 1);
    const std::string secret
        = ASAClientSecret::make({0, "client", "team", "key", first.privatePEM}, now, std::chrono::seconds(60));
    EXPECT_TRUE(test::verifyToken(first.publicPEM, secret));
    EXPECT_FALSE(test::verifyToken(second.publicPEM, secret));
}

class FetchOrgIDsTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    const Url base{"https://ads.example.test/api/v5"};

    std::vector<std::int64_t> fetch(const std::string& pem = test::readTestData("searchads/test-p256-private.pem"))
    {
        return fetchOrgIDs("SEARCHADS.client", "TEAM", "KEY", pem, http, base);
    }
};

TEST_F(FetchOrgIDsTest, GetsATokenThenTheListWithOnlyTheBearerHeader)
{
    http->replyJSON(kTokenReply);
    http->replyJSON(R"({"data":[{"orgId":5},{"orgName":"x"},{"orgId":null},{"orgId":7,"roles":["a"]},{"orgId":5}],)"
                    R"("pagination":{}})");

    EXPECT_EQ(fetch(), (std::vector<std::int64_t>{5, 7, 5}));

    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].url.host(), "appleid.apple.com");
    EXPECT_EQ(requests[0].url.queryItems().at(1).second, "SEARCHADS.client");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].url.text(), "https://ads.example.test/api/v5/acls");
    EXPECT_EQ(requests[1].headers, (Headers{{"Authorization", "Bearer acc-123"}}));
}

TEST_F(FetchOrgIDsTest, EveryCallFetchesItsOwnToken)
{
    for (int i = 0; i < 2; ++i) {
        http->replyJSON(kTokenReply);
        http->replyJSON(R"({"data":[{"orgId":1}]})");
    }
    fetch();
    fetch();
    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].method, "POST");
}

TEST_F(FetchOrgIDsTest, TokenHostCanBeAimedElsewhere)
{
    http->replyJSON(kTokenReply);
    http->replyJSON("{}");
    fetchOrgIDs("c", "t", "k", test::readTestData("searchads/test-p256-private.pem"), http, base,
                Url("http://127.0.0.1:9100"));
    EXPECT_EQ(http->requests().at(0).url.host(), "127.0.0.1:9100");
}

struct ListCase {
    const char* body;
    std::vector<std::int64_t> ids; // unused when the body must be rejected
    bool rejected;
};

class FetchOrgIDsReplies : public FetchOrgIDsTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(FetchOrgIDsReplies, AreReadStrictlyByKind)
{
    http->replyJSON(kTokenReply);
    http->replyJSON(GetParam().body);
    if (GetParam().rejected)
        EXPECT_THROW(fetch(), DecodingError);
    else
        EXPECT_EQ(fetch(), GetParam().ids);
}

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.body;
}

INSTANTIATE_TEST_SUITE_P(Bodies, FetchOrgIDsReplies,
                         ::testing::Values(ListCase{"{}", {}, false}, ListCase{R"({"data":null})", {}, false},
                                           ListCase{R"({"data":[]})", {}, false},
                                           ListCase{R"({"data":[{"orgId":"5"}]})", {}, true},
                                           ListCase{R"({"data":[{"orgId":5.5}]})", {}, true},
                                           ListCase{R"({"data":{"orgId":5}})", {}, true},
                                           ListCase{R"({"data":[5]})", {}, true}, ListCase{"[]", {}, true},
                                           ListCase{"<html>", {}, true}));

TEST_F(FetchOrgIDsTest, FailuresStopTheCallAndPropagate)
{
    // A key that cannot sign: nothing is sent at all.
    EXPECT_THROW(fetch("not a key"), JWTError);
    EXPECT_EQ(http->requestCount(), 0u);

    // A rejected client secret: no list request follows.
    http->reply(R"({"error":"invalid_client"})", 401);
    try {
        fetch();
        FAIL() << "no error";
    } catch (const ITunesError& error) {
        EXPECT_EQ(error.status(), 401);
    }
    EXPECT_EQ(http->requestCount(), 1u);

    // A rejected list request.
    http->replyJSON(kTokenReply);
    http->reply("forbidden", 403);
    try {
        fetch();
        FAIL() << "no error";
    } catch (const ITunesError& error) {
        EXPECT_EQ(error.status(), 403);
        EXPECT_STREQ(error.what(), "HTTP 403: forbidden");
    }
}

TEST(AutoSelectedOrgID, PicksOnlyALoneOrganisation)
{
    EXPECT_EQ(autoSelectedOrgID({42}), 42);
    EXPECT_EQ(autoSelectedOrgID({}), std::nullopt);
    EXPECT_EQ(autoSelectedOrgID({42, 42}), std::nullopt);
    EXPECT_EQ(autoSelectedOrgID({1, 2, 3}), std::nullopt);
}

} // namespace
} // namespace ostrel
