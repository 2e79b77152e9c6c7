#include "OstrelKit/base/Json.h"
#include "OstrelKit/net/ITunesError.h"
#include "OstrelKit/searchads/ASAAuth.h"
#include "OstrelKit/secrets/JWTError.h"

#include "tests/support/JWTTestSupport.h"
#include "tests/support/FakeHttpClient.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <set>
#include <thread>

namespace ostrel {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using test::FakeHttpClient;

// A clock the test moves by hand; read from any thread.
class ManualClock {
public:
    explicit ManualClock(TimePoint start) : m_now(start) {}
    TimePoint operator()() const
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void set(TimePoint t)
    {
        std::lock_guard lock(m_mutex);
        m_now = t;
    }

private:
    mutable std::mutex m_mutex;
    TimePoint m_now;
};

std::string tokenReply(const std::string& token, std::int64_t expiresIn)
{
    return R"({"access_token":")" + token + R"(","token_type":"Bearer","expires_in":)" + std::to_string(expiresIn)
        + "}";
}

class ASAAuthTest : public ::testing::Test {
protected:
    const TimePoint t0 = makeUTC(2024, 3, 1, 12, 0, 0);
    const ASACredentials credentials{7, "SEARCHADS.c1&d+e", "TEAM-9", "KEY-1",
                                     test::readTestData("searchads/test-p256-private.pem")};
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(t0);

    ASAAuth makeAuth(ASACredentials creds)
    {
        return ASAAuth(std::move(creds), http, [c = clock] { return (*c)(); });
    }
    ASAAuth makeAuth() { return makeAuth(credentials); }
};

TEST_F(ASAAuthTest, TokenRequestIsAPostWithTheFourQueryItemsInOrderAndOneHeader)
{
    http->replyJSON(tokenReply("tok-1", 3600));
    ASAAuth auth = makeAuth();
    EXPECT_EQ(auth.accessToken(), "tok-1");

    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, std::nullopt);
    EXPECT_EQ(request.headers, (Headers{{"Content-Type", "application/x-www-form-urlencoded"}}));
    EXPECT_EQ(request.url.scheme(), "https");
    EXPECT_EQ(request.url.host(), "appleid.apple.com");
    EXPECT_EQ(request.url.path(), "/auth/oauth2/token");
    // "&" and "+" in the client id are encoded so that the item survives intact.
    EXPECT_NE(request.url.text().find("client_id=SEARCHADS.c1%26d%2Be&"), std::string::npos);

    const QueryItems items = request.url.queryItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"grant_type", "client_credentials"}));
    EXPECT_EQ(items[1], (std::pair<std::string, std::string>{"client_id", "SEARCHADS.c1&d+e"}));
    EXPECT_EQ(items[2].first, "client_secret");
    EXPECT_EQ(items[3], (std::pair<std::string, std::string>{"scope", "searchadsorg"}));

    // The client secret is signed with the credentials' key and issued at the clock's time.
    const std::string& secret = items[2].second;
    EXPECT_TRUE(test::verifyToken(test::readTestData("searchads/test-p256-public.pem"), secret));
    const auto claims = json::parse(test::base64URLDecode(test::splitToken(secret)[1]));
    EXPECT_EQ(claims.at("iat").get<std::int64_t>(), unixSeconds(t0));
    EXPECT_EQ(claims.at("exp").get<std::int64_t>(), unixSeconds(t0) + 15552000);
    EXPECT_EQ(claims.at("sub"), credentials.clientID);
    EXPECT_EQ(claims.at("iss"), credentials.teamID);
}

TEST_F(ASAAuthTest, TokenHostIsConfigurable)
{
    http->replyJSON(tokenReply("tok-1", 3600));
    ASAAuth auth(credentials, http, [c = clock] { return (*c)(); }, Url("http://127.0.0.1:9000"));
    auth.accessToken();
    const Url url = http->requests().at(0).url;
    EXPECT_EQ(url.text().rfind("http://127.0.0.1:9000/auth/oauth2/token?grant_type=", 0), 0u);
    const std::string secret = url.queryItems().at(2).second;
    EXPECT_EQ(json::parse(test::base64URLDecode(test::splitToken(secret)[1])).at("aud"), "http://127.0.0.1:9000");
}

TEST_F(ASAAuthTest, ReusesTheTokenUntil300SecondsBeforeExpiry)
{
    http->replyJSON(tokenReply("tok-1", 3600));
    http->replyJSON(tokenReply("tok-2", 3600));
    ASAAuth auth = makeAuth();

    EXPECT_EQ(auth.accessToken(), "tok-1");
    clock->set(t0 + 3300s);
    EXPECT_EQ(auth.accessToken(), "tok-1");
    EXPECT_EQ(http->requestCount(), 1u);

    clock->set(t0 + 3300s + 1ms);
    EXPECT_EQ(auth.accessToken(), "tok-2");
    EXPECT_EQ(http->requestCount(), 2u);

    // The new token's expiry counts from its own request.
    clock->set(t0 + 3300s + 1ms + 3300s);
    EXPECT_EQ(auth.accessToken(), "tok-2");
    EXPECT_EQ(http->requestCount(), 2u);
}

class ASAAuthShortLifetime : public ASAAuthTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(ASAAuthShortLifetime, AlwaysFetches)
{
    http->replyJSON(tokenReply("tok-1", GetParam()));
    http->replyJSON(tokenReply("tok-2", GetParam()));
    ASAAuth auth = makeAuth();
    EXPECT_EQ(auth.accessToken(), "tok-1");
    // Any later moment, however close, is past expiry − 300 s.
    clock->set(t0 + 1us);
    EXPECT_EQ(auth.accessToken(), "tok-2");
    EXPECT_EQ(http->requestCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(ExpiresIn, ASAAuthShortLifetime, ::testing::Values(300, 299, 0, -60));

TEST_F(ASAAuthTest, RejectedRequestThrowsTheStatusAndCachesNothing)
{
    http->reply(R"({"error":"invalid_client"})", 401);
    http->replyJSON(tokenReply("tok-1", 3600));
    ASAAuth auth = makeAuth();
    try {
        auth.accessToken();
        FAIL() << "no error";
    } catch (const ITunesError& error) {
        EXPECT_EQ(error.status(), 401);
        EXPECT_STREQ(error.what(), R"(HTTP 401: {"error":"invalid_client"})");
    }
    EXPECT_EQ(auth.accessToken(), "tok-1");
    EXPECT_EQ(http->requestCount(), 2u);
}

class ASAAuthBadReply : public ASAAuthTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ASAAuthBadReply, IsADecodingErrorAndCachesNothing)
{
    http->replyJSON(GetParam());
    http->replyJSON(tokenReply("tok-1", 3600));
    ASAAuth auth = makeAuth();
    EXPECT_THROW(auth.accessToken(), DecodingError);
    EXPECT_EQ(auth.accessToken(), "tok-1");
    EXPECT_EQ(http->requestCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Replies, ASAAuthBadReply,
                         ::testing::Values(R"({"access_token":"t","expires_in":3600})",
                                           R"({"access_token":"t","token_type":"Bearer","expires_in":"3600"})",
                                           R"({"access_token":null,"token_type":"Bearer","expires_in":3600})",
                                           R"(["t","Bearer",3600])", "not json"));

TEST_F(ASAAuthTest, FailedRefetchNeverHandsOutTheStaleToken)
{
    http->replyJSON(tokenReply("tok-1", 3600));
    http->reply("busy", 503);
    ASAAuth auth = makeAuth();
    EXPECT_EQ(auth.accessToken(), "tok-1");
    clock->set(t0 + 3301s);
    EXPECT_THROW(auth.accessToken(), ITunesError);
    http->replyJSON(tokenReply("tok-2", 3600));
    EXPECT_EQ(auth.accessToken(), "tok-2");
}

TEST_F(ASAAuthTest, BadKeyNeverReachesTheTransport)
{
    ASACredentials bad = credentials;
    bad.privateKeyPEM = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    ASAAuth auth = makeAuth(bad);
    EXPECT_THROW(auth.accessToken(), JWTError);
    EXPECT_EQ(http->requestCount(), 0u);
}

TEST_F(ASAAuthTest, ConcurrentCallersOnAnEmptyCacheEachFetch)
{
    // Both token requests must be in flight at the same time: each reply waits until the other
    // request has arrived. The bounded wait only turns a regression into a failure, not a hang.
    std::mutex mutex;
    std::condition_variable arrived;
    int inFlight = 0;
    bool bothSeen[2] = {false, false};
    auto rendezvous = [&](int index) {
        return [&, index] {
            std::unique_lock lock(mutex);
            ++inFlight;
            arrived.notify_all();
            bothSeen[index] = arrived.wait_for(lock, 10s, [&] { return inFlight == 2; });
        };
    };
    for (int i = 0; i < 2; ++i) {
        FakeHttpClient::Reply reply;
        reply.body = tokenReply("tok-" + std::to_string(i), 3600);
        reply.onRequest = rendezvous(i);
        http->enqueue(std::move(reply));
    }

    ASAAuth auth = makeAuth();
    std::string tokens[2];
    {
        std::jthread a([&] { tokens[0] = auth.accessToken(); });
        std::jthread b([&] { tokens[1] = auth.accessToken(); });
    }
    EXPECT_TRUE(bothSeen[0]);
    EXPECT_TRUE(bothSeen[1]);
    EXPECT_EQ(http->requestCount(), 2u);
    // Each caller gets the token of its own request.
    EXPECT_EQ((std::set<std::string>{tokens[0], tokens[1]}), (std::set<std::string>{"tok-0", "tok-1"}));

    // The cache keeps one of them and serves it without a further request.
    const std::string cached = auth.accessToken();
    EXPECT_TRUE(cached == "tok-0" || cached == "tok-1");
    EXPECT_EQ(http->requestCount(), 2u);
}

} // namespace
} // namespace ostrel
