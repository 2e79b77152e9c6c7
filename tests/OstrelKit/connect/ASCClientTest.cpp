/*
 * Tests ASCClient against a loopback server over the curl transport and against scripted fakes.
 * They cover the exact wire form of each request, the mapping of HTTP statuses to hints, unchanged
 * pass-through of transport errors and cancellations, and the paged read of custom product pages.
 * The wire test calls validate, editableListings and push in that order, so the recorded requests
 * follow that sequence except for the two listing reads that run side by side. The paging tests
 * check which next links are followed, the cap on requests, a byte budget shared by all pages, and
 * how much heap one wide localization list costs to read.
 */
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Json.h"
#include "OstrelKit/connect/ASCClient.h"
#include "OstrelKit/connect/ASCError.h"
#include "OstrelKit/net/CurlHttpClient.h"

#include "tests/OstrelKit/connect/ConnectTestSupport.h"
#include "tests/support/HeapMeter.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PagedReadCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using test::LoopbackReply;
using test::LoopbackRequest;
using test::LoopbackServer;

// The editable version states, joined by commas, that the client sends as the appStoreVersions
// filter. In the raw target the commas stay literal while the brackets of the key are
// percent-encoded.
const char* const kVersionFilter =
    "DEVELOPER_REJECTED,INVALID_BINARY,METADATA_REJECTED,PREPARE_FOR_SUBMISSION,REJECTED,WAITING_FOR_REVIEW";

// Matches on method and path only, so the query on the version list does not change the route. Any
// route not listed gets 404.
LoopbackReply connectReplies(const LoopbackRequest& request, std::stop_token)
{
    const std::string route = request.method + " " + request.path();
    // A function-local static is built once and only read afterwards, so requests answered at the
    // same time share it.
    static const std::map<std::string, std::string> replies{
        {"GET /v1/apps/123", R"({"data":{"id":"123","type":"apps","attributes":{}}})"},
        {"GET /v1/apps/123/appInfos",
         R"({"data":[{"id":"info-1","type":"appInfos","attributes":{"state":"PREPARE_FOR_SUBMISSION"}}]})"},
        {"GET /v1/appInfos/info-1/appInfoLocalizations",
         R"({"data":[{"id":"abc","attributes":{"locale":"en-US","name":"Old","subtitle":"Was"}}]})"},
        {"GET /v1/apps/123/appStoreVersions",
         R"({"data":[{"id":"ver-1","attributes":{"appVersionState":"PREPARE_FOR_SUBMISSION","versionString":"2.0"}}]})"},
        {"GET /v1/appStoreVersions/ver-1/appStoreVersionLocalizations",
         R"({"data":[{"id":"vloc","attributes":{"locale":"en-US","keywords":"old,words"}}]})"},
        {"PATCH /v1/appStoreVersionLocalizations/vloc", R"({"data":{}})"},
        {"PATCH /v1/appInfoLocalizations/abc", R"({"data":{}})"},
        {"GET /v1/appStoreVersionLocalizations/vloc",
         R"({"data":{"id":"vloc","attributes":{"locale":"en-US","keywords":"new,words"}}})"},
        {"GET /v1/appInfoLocalizations/abc",
         R"({"data":{"id":"abc","attributes":{"locale":"en-US","name":"N","subtitle":"S"}}})"},
    };
    const auto it = replies.find(route);
    return it == replies.end() ? LoopbackReply{404, "{}", {}} : LoopbackReply{200, it->second, {}};
}

std::string bearerToken(const LoopbackRequest& request)
{
    const std::string value = request.header("Authorization").value_or("");
    // rfind at position 0 tests only for the prefix, and substr(7) drops the seven characters of
    // "Bearer ". Any other header value gives an empty string.
    return value.rfind("Bearer ", 0) == 0 ? value.substr(7) : std::string();
}

TEST(ASCClientWire, EveryRequestHasItsExactMethodPathQueryHeadersBodyAndAFreshToken)
{
    LoopbackServer server(connectReplies);
    const ASCClient client(test::testCredentials(), std::make_shared<CurlHttpClient>(), server.url(),
                           test::steppingClock());

    // validate sends one GET, the listings four GETs, and the push two PATCHes and two read-backs:
    // nine requests in all.
    client.validate(123);
    const std::vector<ASCListing> listings = client.editableListings(123);
    ASSERT_EQ(listings, (std::vector<ASCListing>{{"en-US", "abc", "vloc", "Old", "Was", "old,words"}}));
    const ASCPushResult result = client.push({"N", "S", "new,words"}, listings[0]);
    EXPECT_TRUE(result.verified());

    std::vector<LoopbackRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 9u);
    // The two listing reads run at once; their requests may interleave.
    std::sort(requests.begin() + 1, requests.begin() + 5,
              [](const auto& a, const auto& b) { return a.target < b.target; });

    struct Expected {
        std::string method;
        std::string target;
        std::string body;
    };
    const std::vector<Expected> expected{
        {"GET", "/v1/apps/123", ""},
        {"GET", "/v1/appInfos/info-1/appInfoLocalizations", ""},
        {"GET", "/v1/appStoreVersions/ver-1/appStoreVersionLocalizations", ""},
        {"GET", "/v1/apps/123/appInfos", ""},
        {"GET", std::string("/v1/apps/123/appStoreVersions?filter%5BappVersionState%5D=") + kVersionFilter + "&limit=10",
         ""},
        {"PATCH", "/v1/appStoreVersionLocalizations/vloc",
         R"({"data":{"attributes":{"keywords":"new,words"},"id":"vloc","type":"appStoreVersionLocalizations"}})"},
        {"PATCH", "/v1/appInfoLocalizations/abc",
         R"({"data":{"attributes":{"name":"N","subtitle":"S"},"id":"abc","type":"appInfoLocalizations"}})"},
        {"GET", "/v1/appStoreVersionLocalizations/vloc", ""},
        {"GET", "/v1/appInfoLocalizations/abc", ""},
    };

    std::set<std::string> tokens;
    std::set<std::int64_t> issueTimes;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].target);
        const LoopbackRequest& request = requests[i];
        EXPECT_EQ(request.method, expected[i].method);
        EXPECT_EQ(request.target, expected[i].target);
        EXPECT_EQ(request.body, expected[i].body);
        // Every request asks for JSON. Only a PATCH carries a body, so only it has Content-Type
        // and Content-Length, and no header beyond the listed set may appear.
        EXPECT_EQ(request.header("Accept"), "application/json");
        if (request.method == "PATCH") {
            EXPECT_EQ(request.header("Content-Type"), "application/json");
            EXPECT_EQ(request.headerNames(),
                      (std::set<std::string>{"accept", "authorization", "content-length", "content-type", "host"}));
        } else {
            EXPECT_EQ(request.headerNames(), (std::set<std::string>{"accept", "authorization", "host"}));
        }

        // Each token must verify against the test public key. Its second dot-separated part is
        // base64url JSON whose exp is iat plus 900 seconds.
        const std::string token = bearerToken(request);
        EXPECT_TRUE(test::verifyToken(test::testPublicKey(), token));
        tokens.insert(token);
        const auto claims = json::parse(test::base64URLDecode(test::splitToken(token).at(1)));
        issueTimes.insert(claims.at("iat").get<std::int64_t>());
        EXPECT_EQ(claims.at("exp").get<std::int64_t>(), claims.at("iat").get<std::int64_t>() + 900);
    }
    // A token of its own for every request, each from its own reading of the clock.
    EXPECT_EQ(tokens.size(), expected.size());
    // Distinct iat values show that each token came from its own reading of the stepping clock. A
    // reused token, or two built from one reading, would shrink the set.
    EXPECT_EQ(issueTimes.size(), expected.size());

    // Decoded, the query shows the literal brackets and the filter exactly as sent.
    const QueryItems query = requests[4].queryItems();
    EXPECT_EQ(query, (QueryItems{{"filter[appVersionState]", kVersionFilter}, {"limit", "10"}}));
}

struct StatusCase {
    int status;
    const char* hint;
};

void PrintTo(const StatusCase& c, std::ostream* out)
{
    *out << c.status;
}

class ASCClientStatus : public ::testing::TestWithParam<StatusCase> {};

// Both a read and a write turn the status into the fixed hint. The server's error detail never
// reaches the message.
TEST_P(ASCClientStatus, BecomesTheHintAndDropsTheAnswer)
{
    const StatusCase& c = GetParam();
    EXPECT_EQ(ASCClient::hint(c.status), c.hint);

    test::FakeConnect connect;
    connect.on("GET /v1/apps/9", R"({"errors":[{"detail":"secret detail"}]})", c.status);
    connect.on("PATCH /v1/appInfoLocalizations/abc", R"({"errors":[{"detail":"secret detail"}]})", c.status);
    const ASCClient client = connect.client();
    // Pass 0 calls validate, a GET, and pass 1 calls patch, a PATCH, so both methods map statuses
    // the same way.
    for (int write = 0; write < 2; ++write) {
        try {
            if (write)
                client.patch("appInfoLocalizations", "abc", {{"name", "N"}});
            else
                client.validate(9);
            FAIL() << "no error";
        } catch (const ASCError& error) {
            EXPECT_EQ(error, ASCError(c.status, c.hint));
            EXPECT_STREQ(error.what(), c.hint);
        }
    }
}

// Known statuses get a specific hint. Any other status, even -1, falls back to naming the number.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ASCClientStatus,
    ::testing::Values(
        StatusCase{401, "App Store Connect rejected the key. Check the Issuer ID, Key ID, and .p8 file."},
        StatusCase{403, "This key's role isn't allowed to do that. Use a key with App Manager or Marketing access."},
        StatusCase{404, "App not found for this account. Is the app on this App Store Connect team?"},
        StatusCase{409, "App Store Connect refused the edit. The version may no longer be editable, or a field is "
                        "over its limit."},
        StatusCase{422, "App Store Connect rejected the values. Check the character limits and try again."},
        StatusCase{500, "App Store Connect returned HTTP 500."},
        StatusCase{-1, "App Store Connect returned HTTP -1."}));

TEST(ASCClient, TransportFailuresAndCancellationPassUnchanged)
{
    auto http = std::make_shared<test::FakeHttpClient>();
    // The two failures are handed out one per request in order: validate gets the transport error
    // and patch gets the cancellation, each rethrown as its own type.
    http->fail(std::make_exception_ptr(TransportError("The connection was lost.")));
    http->fail(std::make_exception_ptr(CancellationError()));
    const ASCClient client(test::testCredentials(), http, Url("https://asc.test"), test::steppingClock());

    EXPECT_THROW(client.validate(1), TransportError);
    EXPECT_THROW(client.patch("appInfoLocalizations", "abc", {{"name", "N"}}), CancellationError);
}

TEST(ASCClientProductPages, AreReadInOrderWithVisibilityDefaultingToTrue)
{
    test::FakeConnect connect;
    connect.on("GET /v1/apps/77/appCustomProductPages", R"({"data":[
        {"id":"p1","type":"appCustomProductPages","attributes":{"name":"Beta","url":"https://example.test/p1"}},
        {"id":"p2","attributes":{"name":"alpha","visible":false,"extra":1}},
        {"id":"p3","attributes":{"name":"Gamma","visible":true}}],"links":{"self":"x","next":null}})");

    // p1 has no visible attribute and reads as visible, and unknown attributes such as extra are
    // ignored. Pages keep reply order (Beta before alpha, not sorted), url is optional, and a null
    // next ends the read as complete.
    const CPPPageList list = connect.client().customProductPages(77);
    EXPECT_EQ(list.pages, (std::vector<CPPInfo>{{"p1", "Beta", true, "https://example.test/p1"},
                                                {"p2", "alpha", false, std::nullopt},
                                                {"p3", "Gamma", true, std::nullopt}}));
    EXPECT_TRUE(list.complete);
    const auto requests = connect.http->requests();
    ASSERT_EQ(requests.size(), 1u);
    // A single request that asks for up to 200 pages at once.
    EXPECT_EQ(requests[0].url.queryItems(), (QueryItems{{"limit", "200"}}));
}

std::string pageReply(const std::string& id, const std::string& next)
{
    // One page per reply, named by its id. An empty next leaves the links member out, which ends
    // the read.
    std::string body = R"({"data":[{"id":")" + id + R"(","attributes":{"name":")" + id + R"("}}])";
    if (!next.empty())
        body += R"(,"links":{"next":")" + next + R"("})";
    return body + "}";
}

std::vector<std::string> ids(const CPPPageList& list)
{
    std::vector<std::string> out;
    for (const CPPInfo& page : list.pages)
        out.push_back(page.id);
    return out;
}

TEST(ASCClientProductPages, FollowNextLinksOnTheSameOriginToTheEnd)
{
    auto http = std::make_shared<test::FakeHttpClient>();
    // Next links may be absolute on the same origin or relative to it. A relative link's fragment
    // is dropped before the request goes out, as the check on requests[2] below shows.
    http->replyJSON(pageReply("p1", "https://asc.test/v1/apps/77/appCustomProductPages?cursor=Mj&limit=200"));
    http->replyJSON(pageReply("p2", "/v1/apps/77/appCustomProductPages?cursor=NA&limit=200#frag"));
    http->replyJSON(pageReply("p3", ""));
    const ASCClient client(test::testCredentials(), http, Url("https://asc.test"), test::steppingClock());

    const CPPPageList list = client.customProductPages(77);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"p1", "p2", "p3"}));
    EXPECT_TRUE(list.complete);
    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].url.text(), "https://asc.test/v1/apps/77/appCustomProductPages?cursor=Mj&limit=200");
    EXPECT_EQ(requests[2].url.text(), "https://asc.test/v1/apps/77/appCustomProductPages?cursor=NA&limit=200");
    // Every followed page request still carries a token.
    for (const auto& request : requests)
        EXPECT_TRUE(request.headers.count("Authorization"));
}

struct UnfollowedLink {
    const char* label;
    const char* next;
};

class ASCClientProductPagesUnfollowed : public testing::TestWithParam<UnfollowedLink> {};

// The key is never sent elsewhere; what was read comes back marked as partial.
TEST_P(ASCClientProductPagesUnfollowed, EndTheListAsIncomplete)
{
    // Each link leaves the origin by host, scheme, port or user info, or does not parse at all.
    // The read stops after the first page instead of following it.
    auto http = std::make_shared<test::FakeHttpClient>();
    http->replyJSON(pageReply("p1", GetParam().next));
    const ASCClient client(test::testCredentials(), http, Url("https://asc.test"), test::steppingClock());

    const CPPPageList list = client.customProductPages(77);
    EXPECT_EQ(ids(list), std::vector<std::string>{"p1"});
    EXPECT_FALSE(list.complete);
    EXPECT_EQ(http->requestCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ASCClientProductPagesUnfollowed,
                         testing::Values(UnfollowedLink{"OtherHost", "https://evil.test/v1/next"},
                                         UnfollowedLink{"PlainHttp", "http://asc.test/v1/next"},
                                         UnfollowedLink{"OtherPort", "https://asc.test:8443/v1/next"},
                                         UnfollowedLink{"UserInfo", "https://me@asc.test/v1/next"},
                                         UnfollowedLink{"NotAURL", "/v1/next page"}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST(ASCClientProductPages, ANextLinkThatNeverEndsStopsAtTheCap)
{
    auto http = std::make_shared<test::FakeHttpClient>();
    // The next link always comes back. The read stops after 20 requests, keeps the 20 pages it
    // got, and reports incomplete rather than throwing.
    http->setHandler([](const test::FakeHttpClient::Request&) {
        return test::FakeHttpClient::Reply{200, pageReply("p", "/v1/apps/77/appCustomProductPages?cursor=again"), {},
                                           nullptr, nullptr};
    });
    const ASCClient client(test::testCredentials(), http, Url("https://asc.test"), test::steppingClock());

    const CPPPageList list = client.customProductPages(77);
    EXPECT_FALSE(list.complete);
    EXPECT_EQ(http->requestCount(), 20u);
    EXPECT_EQ(list.pages.size(), 20u);
}

TEST(ASCClientProductPages, AFailingLaterPageFailsTheRead)
{
    auto http = std::make_shared<test::FakeHttpClient>();
    http->replyJSON(pageReply("p1", "/v1/apps/77/appCustomProductPages?cursor=Mj"));
    // The second page fails with 500, and the whole read throws; the first page is not returned on
    // its own.
    http->reply("{}", 500);
    const ASCClient client(test::testCredentials(), http, Url("https://asc.test"), test::steppingClock());

    EXPECT_THROW(client.customProductPages(77), ASCError);
}

TEST(ASCClientProductPages, AnAnswerOfTheWrongShapeFails)
{
    // Each body fails decoding: no data, a page with no name, a visible that is not boolean, a
    // next that is not a string, and links that is not an object.
    for (const char* body : {R"({"links":{}})", R"({"data":[{"id":"p1","attributes":{"visible":true}}]})",
                             R"({"data":[{"id":"p1","attributes":{"name":"A","visible":"yes"}}]})",
                             R"({"data":[],"links":{"next":3}})", R"({"data":[],"links":"next"})"}) {
        SCOPED_TRACE(body);
        test::FakeConnect connect;
        connect.on("GET /v1/apps/77/appCustomProductPages", body);
        EXPECT_THROW(connect.client().customProductPages(77), DecodingError);
    }
}

// A list answer of about `bytes` in rows shaped as App Store Connect sends them, with a next link.
std::string widePage(std::size_t bytes, const std::function<std::string(int)>& row, const std::string& next)
{
    std::string body = R"({"data":[)";
    // Appends rows until the body reaches bytes, so it overshoots by less than one row; the
    // callback builds row i.
    for (int i = 0; body.size() < bytes; ++i) {
        if (i > 0)
            body += ',';
        body += row(i);
    }
    body += R"(],"links":{"self":"https://asc.test/v1/x")";
    if (!next.empty())
        body += R"(,"next":")" + next + '"';
    return body + "}}";
}

std::string productPageRow(int i)
{
    // Adding 100000000000 keeps the last group at twelve digits for any small i, the width of a
    // UUID's last group.
    const std::string id = "a1b2c3d4-0000-4000-8000-" + std::to_string(100000000000 + i);
    const std::string self = "https://api.asc.test/v1/appCustomProductPages/" + id;
    return R"({"type":"appCustomProductPages","id":")" + id + R"(","attributes":{"name":"Page )" + std::to_string(i)
        + R"(","url":"https://apps.example.test/app/id77?ppid=)" + id
        + R"(","visible":true},"relationships":{"app":{"links":{"self":")" + self
        + R"(/relationships/app"}}},"links":{"self":")" + self + R"("}})";
}

// A next link that never ends on full pages: the pages share one budget, so the read ends with a
// clear error long before its request cap, holding one page at a time besides what it read.
TEST(ASCClientProductPages, PagesTogetherStayWithinOneBudget)
{
    // 5u << 20 is 5 MiB per page, and every reply is that same page.
    constexpr std::size_t kPageBytes = 5u << 20;
    const std::string page = widePage(kPageBytes, productPageRow, "/v1/apps/77/appCustomProductPages?cursor=again");
    auto http = std::make_shared<test::FakeHttpClient>();
    http->setHandler([&](const test::FakeHttpClient::Request&) {
        return test::FakeHttpClient::Reply{200, page, {}, nullptr, nullptr};
    });
    const ASCClient client(test::testCredentials(), http, Url("https://asc.test"), test::steppingClock());

    test::expectPagedReadEndsAtTheBudget([&] { client.customProductPages(77); }, *http, page.size());
}

// One list answer the size of the transport's largest reply costs a small multiple of itself: its
// rows are read one at a time, never kept as a tree of the whole answer.
TEST(ASCEditableListings, AWideLocalizationListCostsASmallMultipleOfItsAnswer)
{
    const std::vector<std::string> locales{"en-US", "de-DE", "fr-FR", "ja", "pt-BR", "es-MX", "zh-Hans", "ko"};
    // 32u << 20 gives about 32 MiB of rows.
    const std::string answer = widePage(
        32u << 20,
        [&](int i) {
            const std::string id = "loc-" + std::to_string(i);
            // Row i gets locale i mod 8, so each locale appears many times but only eight listings
            // come out.
            return R"({"type":"appInfoLocalizations","id":")" + id + R"(","attributes":{"locale":")"
                + locales[static_cast<std::size_t>(i) % locales.size()]
                + R"(","name":"Sunset Photo","subtitle":"Edit in seconds","privacyPolicyUrl":null},"links":{"self":"https://api.asc.test/v1/appInfoLocalizations/)"
                + id + R"("}})";
        },
        "");
    test::FakeConnect connect;
    connect.on("GET /v1/apps/5/appInfos", R"({"data":[{"id":"i","attributes":{"state":"PREPARE_FOR_SUBMISSION"}}]})");
    connect.on("GET /v1/appInfos/i/appInfoLocalizations", answer);
    connect.on("GET /v1/apps/5/appStoreVersions", R"({"data":[]})");
    const ASCClient client = connect.client();

    const test::HeapMeter meter;
    const std::vector<ASCListing> listings = client.editableListings(5);
    const std::size_t peak = meter.peakBytes();

    ASSERT_EQ(listings.size(), locales.size());
    // Row 1 is the first de-DE row (1 mod 8), and a locale keeps its first row, so the id is
    // loc-1.
    EXPECT_EQ(listings.front().appInfoLocalizationID, "loc-1"); // "de-DE": its first row wins
    // The heap peak during the read may be at most four times the roughly 32 MiB answer.
    EXPECT_LE(peak, 4 * answer.size());
}

} // namespace
} // namespace ostrel
