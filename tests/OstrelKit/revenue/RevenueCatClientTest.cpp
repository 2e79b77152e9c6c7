/*
 * Tests what the client sends and how it pages and retries, on a fake transport whose queued
 * replies are consumed in request order. The tests then read back the recorded requests. The
 * fixture's client takes a wait hook that records each backoff instead of sleeping, so the
 * rate-limit cases run instantly and can compare the exact waits. Paging tests cover the page cap,
 * a shared size budget and the origin check on next links. One test uses the CurlHttpClient
 * transport against two loopback servers to show that requests, and the key with them, never reach
 * another origin.
 */
#include "OstrelKit/revenue/RevenueCatClient.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Json.h"
#include "OstrelKit/net/CurlHttpClient.h"
#include "OstrelKit/net/ITunesError.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/secrets/RevenueCatError.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/HeapMeter.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PagedReadCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpClient;
using std::chrono::nanoseconds;

// Fake reply for routing handlers, with status 200 unless another is given.
FakeHttpClient::Reply replyWith(std::string body, int status = 200)
{
    FakeHttpClient::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// A loopback server reply that sets only the body; its other fields keep their defaults.
test::LoopbackReply page(std::string body)
{
    test::LoopbackReply reply;
    reply.body = std::move(body);
    return reply;
}

// Every client here uses this root, so every expected URL begins with it.
const Url kRoot("https://api.rc.test");
// The only header any request may carry.
const Headers kBearer{{"Authorization", "Bearer sk_test"}};

// Options with a usable day resolution and app_id filter, so chart queries go through.
const char* const kOptions = R"({"resolutions":[{"id":"day","display_name":"Day"}],"filters":[{"id":"app_id"}]})";
// One app_store app with bundle id com.x, which the chart tests query.
const char* const kApps = R"({"items":[{"id":"app1","type":"app_store","app_store":{"bundle_id":"com.x"}}]})";

class RevenueCatClientTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    // Waits the hook was asked for, in order; a retry without a wait adds nothing, as the wait
    // cases show.
    std::vector<nanoseconds> waits;

    // Builds a client on whatever http holds at the call, so a test that replaces http first gets
    // the new fake. The hook records each wait and ignores the stop token.
    RevenueCatClient client(std::optional<std::string> projectID = std::nullopt)
    {
        return RevenueCatClient("sk_test", http, std::move(projectID), kRoot,
                                [this](nanoseconds wait, std::stop_token) { waits.push_back(wait); });
    }

    // Full URL text of every request so far, in sending order.
    std::vector<std::string> requestedURLs() const
    {
        std::vector<std::string> urls;
        for (const auto& request : http->requests())
            urls.push_back(request.url.text());
        return urls;
    }

    // A 429 reply, with a Retry-After header only when one is given.
    FakeHttpClient::Reply rateLimited(std::string body, std::optional<std::string> retryAfter = std::nullopt)
    {
        FakeHttpClient::Reply reply;
        reply.status = 429;
        reply.body = std::move(body);
        if (retryAfter)
            reply.headers["Retry-After"] = *retryAfter;
        return reply;
    }
};

// --- requests --------------------------------------------------------------------------------------

TEST_F(RevenueCatClientTest, EveryRequestIsAGetWithOnlyTheBearerKey)
{
    // Replies are queued in the order requested: apps, then options and data for revenue, then for
    // actives, then overview and projects. A reply out of place would be fed to the wrong decoder.
    auto rc = client("proj1");
    http->replyJSON(kApps);
    http->replyJSON(kOptions);
    http->replyJSON(R"({"values":[]})");
    http->replyJSON(kOptions);
    http->replyJSON(R"({"values":[]})");
    http->replyJSON(R"({"metrics":[]})");
    http->replyJSON(R"({"items":[]})");

    rc.dailyRevenue("com.x", "2024-05-01", "2024-05-03");
    rc.overviewMetrics();
    rc.listProjects();

    // Percent-encoded form of the compact filter JSON checked at the end of this test.
    const std::string filters = "filters=%5B%7B%22name%22%3A%22app_id%22%2C%22values%22%3A%5B%22app1%22%5D%7D%5D";
    const std::vector<std::string> expected{
        "https://api.rc.test/v2/projects/proj1/apps?limit=100",
        "https://api.rc.test/v2/projects/proj1/charts/revenue/options",
        "https://api.rc.test/v2/projects/proj1/charts/revenue?start_date=2024-05-01&end_date=2024-05-03&resolution=day&"
            + filters,
        "https://api.rc.test/v2/projects/proj1/charts/actives/options",
        "https://api.rc.test/v2/projects/proj1/charts/actives?start_date=2024-05-01&end_date=2024-05-03&resolution=day&"
            + filters,
        "https://api.rc.test/v2/projects/proj1/metrics/overview",
        "https://api.rc.test/v2/projects?limit=100",
    };
    EXPECT_EQ(requestedURLs(), expected);
    // Every request is a GET whose headers equal the bearer pair exactly.
    for (const auto& request : http->requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.headers, kBearer);
    }
    // The filter is compact JSON naming the chosen filter and the app.
    EXPECT_EQ(http->requests()[2].url.queryItems().back().second, R"([{"name":"app_id","values":["app1"]}])");
}

TEST_F(RevenueCatClientTest, APathOutsideTheApiIsEncodedIntoOneSegment)
{
    http->replyJSON(R"({"items":[]})");
    // The odd project id is used for this project-scoped request without any listing, and it is
    // percent-encoded so its slashes and question mark stay inside one path segment.
    client("proj/../../admin?x").listApps();
    EXPECT_EQ(requestedURLs(),
              std::vector<std::string>{"https://api.rc.test/v2/projects/proj%2F..%2F..%2Fadmin%3Fx/apps?limit=100"});
}

// --- rate limits -----------------------------------------------------------------------------------

TEST_F(RevenueCatClientTest, AChartRequestIsTriedThreeTimesAndWaitsBetween)
{
    auto rc = client("proj1");
    http->replyJSON(kApps);
    // Two rate limits hit the revenue options request, and the third try gets the options.
    http->enqueue(rateLimited(R"({"backoff_ms":1500})"));
    http->enqueue(rateLimited(R"({"backoff_ms":1500})"));
    http->replyJSON(kOptions);
    http->replyJSON(R"({"values":[{"value":"4.5","date":"2024-05-01"}]})");

    const auto days = rc.dailyRevenue("com.x", "2024-05-01", "2024-05-01");

    // Each wait comes from backoff_ms, one per retry, so there are two.
    EXPECT_EQ(waits, (std::vector<nanoseconds>{1500ms, 1500ms}));
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].revenue, *Decimal::parse("4.5")); // decoded from the third options reply
}

TEST_F(RevenueCatClientTest, TheThirdRateLimitOfAChartRequestIsThrownUnchanged)
{
    auto rc = client("proj1");
    http->replyJSON(kApps);
    // All three tries of the options request are rate-limited, each with the header.
    for (int i = 0; i < 3; ++i)
        http->enqueue(rateLimited(R"({"backoff_ms":5})", "9"));

    try {
        rc.dailyRevenue("com.x", "2024-05-01", "2024-05-01");
        FAIL() << "no error";
    } catch (const ITunesError& error) {
        // The thrown error keeps status 429 and the body, with the Retry-After header appended on
        // its own line.
        EXPECT_EQ(error, ITunesError(429, "{\"backoff_ms\":5}\nRetry-After: 9"));
    }
    EXPECT_EQ(http->requestCount(), 4u); // apps + three tries
    // backoff_ms wins over the header's 9 seconds, and no wait follows the last try.
    EXPECT_EQ(waits, (std::vector<nanoseconds>{5ms, 5ms}));
}

TEST_F(RevenueCatClientTest, OtherRequestsAreNeverRetried)
{
    // Project listing, app listing and overview each meet one 429.
    const std::vector<std::function<void(RevenueCatClient&)>> calls{
        [](RevenueCatClient& rc) { rc.listProjects(); },
        [](RevenueCatClient& rc) { rc.listApps(); },
        [](RevenueCatClient& rc) { rc.overviewMetrics(); },
    };
    for (const auto& call : calls) {
        // A fresh fake for each call, built before the client so that the client uses it.
        http = std::make_shared<FakeHttpClient>();
        http->enqueue(rateLimited(R"({"backoff_ms":1})"));
        auto rc = client("proj1");
        EXPECT_THROW(call(rc), ITunesError);
        EXPECT_EQ(http->requestCount(), 1u);
    }
    // None of them asked for a wait.
    EXPECT_TRUE(waits.empty());
}

TEST_F(RevenueCatClientTest, TheWaitComesFromTheFirstSourceThatHoldsOneAndNeverExceedsAMinute)
{
    struct Case {
        const char* body;
        std::optional<std::string> retryAfterHeader;
        nanoseconds wait; // 0: retried at once, no wait
    };
    // As the cases show, backoff_ms counts first, as a number or as plain digits with an optional
    // plus. Next come retry_after or Retry-After keys, in seconds cut to whole ones, so 1.9 waits
    // 1 s. A value that does not parse passes to the next source, yet a negative backoff_ms ends
    // the search and retries at once. JSON may sit inside other text but must be complete.
    // Retry-After lines in the body match in any case and with any padding, and the first readable
    // one wins. An HTTP date is not read.
    const Case cases[] = {
        {R"({"backoff_ms":1500})", std::nullopt, 1500ms},
        {R"({"backoff_ms":"250"})", std::nullopt, 250ms},
        {R"({"backoff_ms":"+250"})", std::nullopt, 250ms},
        {R"({"retry_after":1.9})", std::nullopt, 1s},
        {R"({"Retry-After":4})", std::nullopt, 4s},
        {R"({"retry_after":5,"backoff_ms":100})", std::nullopt, 100ms},
        {R"({"backoff_ms":"soon","Retry-After":3})", std::nullopt, 3s},
        {R"({"backoff_ms":" 25"})", "2", 2s},
        {R"({"backoff_ms":"+-25"})", "2", 2s},
        {"Retry-After: -+3\nRetry-After: +-4\nRetry-After: 5", std::nullopt, 5s},
        {R"({"backoff_ms":-40})", "5", 0ns},
        {R"(busy {"backoff_ms":20} try later)", std::nullopt, 20ms},
        {R"({"backoff_ms":20)", "6", 6s},
        {"slow down", "7", 7s},
        {"slow down\nretry-after:7", std::nullopt, 7s},
        {"slow down\r\n   RETRY-AFTER:  8  ", std::nullopt, 8s},
        {"Retry-After: Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt, 0ns},
        {"Retry-After:\nRetry-After: 2", std::nullopt, 2s},
        {"no hint at all", std::nullopt, 0ns},
        // Whatever the server asks, a retry comes within a minute.
        {R"({"backoff_ms":999999999999})", std::nullopt, 60s},
        {R"({"backoff_ms":18446744073709551615})", std::nullopt, 60s},
        {R"({"Retry-After":1e300})", std::nullopt, 60s},
        {R"({"retry_after":"9223372036854775807"})", std::nullopt, 60s},
        {"busy", "3600", 60s},
    };
    // Per case: apps, one 429 on the options, then the options and empty data, so the call always
    // succeeds after a single retry.
    for (const Case& c : cases) {
        http = std::make_shared<FakeHttpClient>();
        waits.clear();
        http->replyJSON(kApps);
        http->enqueue(rateLimited(c.body, c.retryAfterHeader));
        http->replyJSON(kOptions);
        http->replyJSON(R"({"values":[]})");

        client("proj1").dailyRevenue("com.x", "2024-05-01", "2024-05-01");

        // A zero wait never calls the hook, so its expected list is empty.
        const auto expected = c.wait > 0ns ? std::vector<nanoseconds>{c.wait} : std::vector<nanoseconds>{};
        EXPECT_EQ(waits, expected) << c.body;
        EXPECT_EQ(requestedURLs()[1], requestedURLs()[2]) << c.body; // the same request again
    }
}

TEST_F(RevenueCatClientTest, CancellingDuringTheWaitSendsNoFurtherAttempt)
{
    std::stop_source stop;
    // A 30 s backoff with real waiting, so only cancellation can end the call quickly.
    FakeHttpClient::Reply reply = rateLimited(R"({"backoff_ms":30000})");
    // The stop is requested when the rate-limited reply is sent, before the wait begins.
    reply.onRequest = [&stop] { stop.request_stop(); };
    http->replyJSON(kApps);
    http->enqueue(reply);
    http->replyJSON(kOptions);
    // The real wait: it must end at once when stop is requested, not after 30 s.
    RevenueCatClient rc("sk_test", http, "proj1", kRoot);

    EXPECT_THROW(rc.dailyRevenue("com.x", "2024-05-01", "2024-05-01", stop.get_token()), CancellationError);
    // Apps plus the one rate-limited options request; the queued options reply is never fetched.
    EXPECT_EQ(http->requestCount(), 2u);
}

// --- projects -------------------------------------------------------------------------------------

TEST_F(RevenueCatClientTest, ProjectsArePagedUntilAnEmptyPageOrNoNextPage)
{
    // The first next_page has no limit, so limit=100 is added; the second carries limit=5, which
    // is kept as given.
    http->replyJSON(R"({"items":[{"id":"proj1","name":"One"},{"id":"proj2"}],
                        "next_page":"/v2/projects?starting_after=proj2"})");
    http->replyJSON(R"({"items":[{"id":"proj3","name":"Three"}],"next_page":"/v2/projects?limit=5&starting_after=proj3"})");
    // An empty page ends paging even though it names a next page.
    http->replyJSON(R"({"items":[],"next_page":"/v2/projects?starting_after=never"})");

    const auto projects = client().listProjects();

    // A project without a name is listed under its id.
    EXPECT_EQ(projects, (std::vector<RevenueCatProject>{{"proj1", "One"}, {"proj2", "proj2"}, {"proj3", "Three"}}));
    EXPECT_EQ(requestedURLs(), (std::vector<std::string>{
                                   "https://api.rc.test/v2/projects?limit=100",
                                   "https://api.rc.test/v2/projects?starting_after=proj2&limit=100",
                                   "https://api.rc.test/v2/projects?limit=5&starting_after=proj3",
                               }));

    http = std::make_shared<FakeHttpClient>();
    // An empty next_page string also ends paging.
    http->replyJSON(R"({"items":[{"id":"proj1"}],"next_page":""})");
    EXPECT_EQ(client().listProjects().size(), 1u);
    EXPECT_EQ(http->requestCount(), 1u);
}

TEST_F(RevenueCatClientTest, ProjectPagingStopsAfterTwentyPages)
{
    // Every page links onward, so only the twenty-page cap ends the listing, and it ends without
    // an error.
    http->setHandler([](const FakeHttpClient::Request&) {
        return replyWith(R"({"items":[{"id":"proj1"}],"next_page":"/v2/projects?starting_after=x"})");
    });
    EXPECT_EQ(client().listProjects().size(), 20u);
    EXPECT_EQ(http->requestCount(), 20u);
}

// The key goes with every request, so a page elsewhere is never asked for; and since the projects
// beyond it stay unknown, the listing fails rather than pass for complete.
TEST_F(RevenueCatClientTest, ANextPageOnAnotherServerIsNotFollowedAndFailsTheListing)
{
    // Each true case differs from the root in host, scheme, port or user info; the false ones
    // cannot be parsed as links at all.
    const std::pair<const char*, bool> cases[] = {
        // (next page, whether it is a link at all)
        {"https://evil.test/v2/projects", true},
        {"http://api.rc.test/v2/projects", true},
        {"https://api.rc.test:8443/v2/projects", true},
        {"//evil.test/v2/projects", true},
        {"https://sk@api.rc.test/v2/projects", true},
        {"https://api.rc.test\\@evil.test/v2/projects", false},
        {"/v2/projects?after=a b", false},
    };
    // Every case must fail after the first request, either as an off-origin page or as an
    // unreadable next_page.
    for (const auto& [next, isLink] : cases) {
        SCOPED_TRACE(next);
        http = std::make_shared<FakeHttpClient>();
        http->replyJSON(nlohmann::json{{"items", {{{"id", "proj1"}}}}, {"next_page", next}}.dump());
        http->replyJSON(R"({"items":[{"id":"proj2"}]})");

        try {
            client().listProjects();
            ADD_FAILURE() << "no error";
        } catch (const RevenueCatError& error) {
            EXPECT_TRUE(isLink);
            EXPECT_EQ(error, RevenueCatError::offOriginPage());
        } catch (const DecodingError& error) {
            EXPECT_FALSE(isLink);
            EXPECT_STREQ(error.what(), "The reply could not be read: next_page is not a link.");
        }
        EXPECT_EQ(http->requestCount(), 1u);
    }

    // The same origin spelled differently is followed.
    http = std::make_shared<FakeHttpClient>();
    // Scheme and host in another case, with the default port 443 written out, still match the
    // origin; the fragment is dropped and the limit appended.
    http->replyJSON(R"({"items":[{"id":"proj1"}],"next_page":"HTTPS://API.rc.test:443/v2/projects?after=proj1#top"})");
    http->replyJSON(R"({"items":[{"id":"proj2"}]})");
    EXPECT_EQ(client().listProjects().size(), 2u);
    EXPECT_EQ(requestedURLs().back(), "HTTPS://API.rc.test:443/v2/projects?after=proj1&limit=100");
}

// A project as the API lists it, about a hundred bytes.
std::string projectItem(int i)
{
    // Ids start at 10,000,000, so each one here has eight digits.
    return R"({"object":"project","id":"proj)" + std::to_string(10'000'000 + i) + R"(","name":"Project )"
        + std::to_string(i) + R"(","created_at":1658399423658})";
}

// Adds items until the body reaches the given size, so it can overshoot by up to one item; a
// non-empty next link is appended after the items.
std::string projectPage(std::size_t bytes, const std::string& next)
{
    std::string body = R"({"object":"list","items":[)";
    for (int i = 0; body.size() < bytes; ++i) {
        if (i > 0)
            body += ',';
        body += projectItem(i);
    }
    body += "]";
    if (!next.empty())
        body += R"(,"next_page":")" + next + '"';
    return body + "}";
}

// Full pages whose next link never ends: the pages share one budget, so the listing ends with a
// clear error within a handful of requests instead of twenty full ones.
TEST_F(RevenueCatClientTest, ProjectPagesTogetherStayWithinOneBudget)
{
    // A 5 MiB page that always links onward, served for every request.
    const std::string page = projectPage(5u << 20, "/v2/projects?starting_after=x");
    http->setHandler([&](const FakeHttpClient::Request&) { return replyWith(page); });

    test::expectPagedReadEndsAtTheBudget([&] { client().listProjects(); }, *http, page.size());
}

// One page the size of the transport's largest reply costs a small multiple of itself: its items
// are read one at a time, never kept as a tree of the whole page.
TEST_F(RevenueCatClientTest, AWideProjectPageCostsASmallMultipleOfItsReply)
{
    // One page 1 KiB under 32 MiB with no next link, so a single request serves the whole listing.
    const std::string page = projectPage((32u << 20) - 1024, "");
    http->setHandler([&](const FakeHttpClient::Request&) { return replyWith(page); });

    const test::HeapMeter meter;
    const std::vector<RevenueCatProject> projects = client().listProjects();
    const std::size_t peak = meter.peakBytes();

    // More than 300,000 items of about 100 bytes each, and the last name matches its index, so
    // none was lost or reordered.
    EXPECT_GT(projects.size(), 300'000u);
    EXPECT_EQ(projects.back().name, "Project " + std::to_string(projects.size() - 1));
    EXPECT_LE(peak, 4 * page.size());
}

TEST_F(RevenueCatClientTest, AFailingPageFailsTheWholeListing)
{
    // The first page succeeds and the second fails with 500, so the call throws instead of
    // returning the first page's project.
    http->replyJSON(R"({"items":[{"id":"proj1"}],"next_page":"/v2/projects?after=proj1"})");
    http->reply("oops", 500);
    EXPECT_THROW(client().listProjects(), ITunesError);

    // An item without an id fails the decode.
    http->replyJSON(R"({"items":[{"name":"no id"}]})");
    EXPECT_THROW(client().listProjects(), DecodingError);
}

TEST(RevenueCatPaging, RunsAgainstARealServerAndKeepsTheKeyAtHome)
{
    // A second server on another origin, which must never be asked.
    test::LoopbackServer elsewhere([](const test::LoopbackRequest&, std::stop_token) {
        return page(R"({"items":[{"id":"projStolen"}]})");
    });
    const std::string elsewhereNext = elsewhere.url().text() + "/v2/projects?after=proj3";
    std::string selfNext; // set before the first request
    // Routes by the after value, taken from the first query item only when the query has more than
    // one item. So the first request, carrying just limit, gets page one, and the third,
    // after=proj2&limit=1, gets proj3 with the off-origin link.
    test::LoopbackServer api([&](const test::LoopbackRequest& request, std::stop_token) {
        const auto query = request.queryItems();
        const std::string after = query.size() > 1 ? query[0].second : "";
        if (after.empty())
            return page(R"({"items":[{"id":"proj1"}],"next_page":"/v2/projects?after=proj1"})");
        if (after == "proj1")
            return page(nlohmann::json{{"items", {{{"id", "proj2"}}}}, {"next_page", selfNext}}.dump());
        return page(nlohmann::json{{"items", {{{"id", "proj3"}}}}, {"next_page", elsewhereNext}}.dump());
    });
    // Set once the server's address is known and before listProjects sends anything; an absolute
    // link back to the API itself, with limit=1.
    selfNext = api.url().text() + "/v2/projects?after=proj2&limit=1";

    // The real transport, and no project id, because listing projects needs none.
    RevenueCatClient rc("sk_live", std::make_shared<CurlHttpClient>(), std::nullopt, api.url());
    // proj3's page links to the other server, so the listing fails.
    EXPECT_THROW(rc.listProjects(), RevenueCatError);

    const auto requests = api.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/v2/projects?limit=100");
    EXPECT_EQ(requests[1].target, "/v2/projects?after=proj1&limit=100");
    // The absolute same-origin link is followed as given, with its limit=1 kept.
    EXPECT_EQ(requests[2].target, "/v2/projects?after=proj2&limit=1");
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Authorization"), "Bearer sk_live");
    }
    // No request reached the other server, so neither did the key.
    EXPECT_EQ(elsewhere.requestCount(), 0u);
}

TEST_F(RevenueCatClientTest, ResolvingTheProject)
{
    struct Case {
        std::optional<std::string> configured;
        const char* listing; // nullptr: no request expected
        std::optional<std::string> id;
        std::optional<RevenueCatError> error;
    };
    // A configured id that starts with proj, matched case-sensitively, is used without any
    // request, so PROJ1 fails. Without a configured id the projects are listed: a single proj id
    // is taken and a single other id is rejected. No projects fails, and so do several, with the
    // error naming every id.
    const Case cases[] = {
        {"proj1", nullptr, "proj1", std::nullopt},
        {"PROJ1", nullptr, std::nullopt, RevenueCatError::invalidProjectID("PROJ1")},
        {std::nullopt, R"({"items":[{"id":"proj9"}]})", "proj9", std::nullopt},
        {std::nullopt, R"({"items":[{"id":"app9"}]})", std::nullopt, RevenueCatError::invalidProjectID("app9")},
        {std::nullopt, R"({"items":[]})", std::nullopt, RevenueCatError::noProjects()},
        {std::nullopt, R"({"items":[{"id":"proj1"},{"id":"x2"}]})", std::nullopt,
         RevenueCatError::needsProjectPick({"proj1", "x2"})},
    };
    for (const Case& c : cases) {
        http = std::make_shared<FakeHttpClient>();
        if (c.listing)
            http->replyJSON(c.listing);
        try {
            EXPECT_EQ(client(c.configured).resolveProjectID(), c.id);
            EXPECT_FALSE(c.error);
        } catch (const RevenueCatError& error) {
            ASSERT_TRUE(c.error) << error.what();
            EXPECT_EQ(error, *c.error);
        }
        // Only an unconfigured client lists projects, and it does so once.
        EXPECT_EQ(http->requestCount(), c.listing ? 1u : 0u);
    }
}

TEST(RevenueCatErrors, DescribeThemselvesToTheUser)
{
    EXPECT_STREQ(RevenueCatError::invalidProjectID("app1").what(),
                 "RevenueCat project id \u201Capp1\u201D is not a proj* id.");
    EXPECT_STREQ(RevenueCatError::needsProjectPick({"proj1", "proj2"}).what(), "Pick a RevenueCat project in Settings.");
    EXPECT_STREQ(RevenueCatError::noProjects().what(), "This RevenueCat key has no projects.");
    EXPECT_STREQ(RevenueCatError::incompleteChartOptions().what(),
                 "RevenueCat chart options are missing a day resolution or app filter.");
    EXPECT_STREQ(RevenueCatError::offOriginPage().what(), "RevenueCat's reply pointed to another server.");
    // needsProjectPick errors compare by the ids they carry, even though their messages are the
    // same.
    EXPECT_NE(RevenueCatError::needsProjectPick({"proj1"}), RevenueCatError::needsProjectPick({"proj2"}));
}

TEST(RevenueCatKeys, OnlySecretKeysAreAccepted)
{
    // Keys are trimmed, then must begin with lower-case sk_ and have more after it, so a padded
    // sk_abc passes while a padded bare sk_ fails.
    const std::pair<const char*, bool> cases[] = {
        {"sk_", false}, {"sk_a", true}, {"  sk_abc\n", true}, {" sk_ \t", false},
        {"SK_abc", false}, {"appl_abc", false}, {"", false},
    };
    for (const auto& [key, secret] : cases)
        EXPECT_EQ(RevenueCatClient::isSecretAPIKey(key), secret) << key;
}

// --- apps -----------------------------------------------------------------------------------------

TEST_F(RevenueCatClientTest, AppsTakeTheAppStoreBundleIdAndAreAskedForOncePerProject)
{
    auto rc = client("proj1");
    http->reply("down", 503);
    EXPECT_THROW(rc.listApps(), ITunesError); // nothing cached
    http->replyJSON(R"({"items":[
        {"id":"a1","type":"app_store","app_store":{"bundle_id":"com.ios"},"mac_app_store":{"bundle_id":"com.mac"}},
        {"id":"a2","type":"mac_app_store","mac_app_store":{"bundle_id":"com.mac"}},
        {"id":"a3","type":"play_store"}],
        "next_page":"/v2/projects/proj1/apps?starting_after=a3"})");

    const std::vector<RevenueCatApp> expected{
        {"a1", "app_store", "com.ios"}, {"a2", "mac_app_store", "com.mac"}, {"a3", "play_store", std::nullopt}};
    EXPECT_EQ(rc.listApps(), expected);
    // The copy answers from the cache too, so no call after the first good one sends a request;
    // the failed first try cached nothing.
    auto copy = rc;
    EXPECT_EQ(copy.listApps(), expected);
    // One failed and one good request; the next_page on the apps reply is not followed.
    EXPECT_EQ(http->requestCount(), 2u);
}

TEST_F(RevenueCatClientTest, AppsOfTheWrongShapeFailTheCall)
{
    // A missing type, an app_store app whose section lacks bundle_id, items given as an object and
    // a top-level array each throw.
    for (const char* reply : {R"({"items":[{"id":"a1"}]})", R"({"items":[{"id":"a1","type":"app_store","app_store":{}}]})",
                              R"({"items":{"id":"a1"}})", R"([])"}) {
        http->replyJSON(reply);
        EXPECT_THROW(client("proj1").listApps(), DecodingError) << reply;
    }
}

// --- the project prompt ---------------------------------------------------------------------------

class BrokenStore : public SecretStore {
public:
    // Every store call throws, so any read of the key or project fails.
    void set(const std::string&, const std::string&) override { throw Error("locked"); }
    std::optional<std::string> get(const std::string&) override { throw Error("locked"); }
    void remove(const std::string&) override { throw Error("locked"); }
};

TEST(RevenueCatProjectPick, IsNeededOnlyForAKeyWithSeveralProjectsAndNoChoice)
{
    const std::vector<RevenueCatProject> two{{"proj1", "A"}, {"proj2", "B"}};
    struct Case {
        const char* name;
        std::optional<std::string> key;
        std::optional<std::string> projectID;
        bool listingFails;
        std::size_t projects;
        bool needed;
    };
    // As the cases show, a pick is needed only with a non-empty key, no valid stored proj id and a
    // listing that succeeds with two or more projects. An invalid stored id counts as none, and a
    // listing that fails with ITunesError means no prompt.
    const Case cases[] = {
        {"no key", std::nullopt, std::nullopt, false, 2, false},
        {"empty key", "", std::nullopt, false, 2, false},
        {"project chosen", "sk_1", "proj1", false, 2, false},
        {"invalid choice, two projects", "sk_1", "bad", false, 2, true},
        {"no choice, two projects", "sk_1", std::nullopt, false, 2, true},
        {"no choice, one project", "sk_1", std::nullopt, false, 1, false},
        {"listing fails", "sk_1", std::nullopt, true, 2, false},
    };
    for (const Case& c : cases) {
        InMemorySecretStore store;
        if (c.key)
            store.set(*c.key, "revenuecat");
        if (c.projectID)
            store.set(*c.projectID, "revenuecatProject");
        const auto list = [&]() -> std::vector<RevenueCatProject> {
            if (c.listingFails)
                throw ITunesError(401, "unauthorized");
            // Returns the first c.projects of the two projects, or throws a 401 error in the
            // failing case.
            return {two.begin(), two.begin() + static_cast<std::ptrdiff_t>(c.projects)};
        };
        EXPECT_EQ(revenueCatNeedsProjectPick(store, list), c.needed) << c.name;
    }

    BrokenStore broken;
    // A store that throws on reading also means no prompt.
    EXPECT_FALSE(revenueCatNeedsProjectPick(broken, [&] { return two; }));

    InMemorySecretStore store;
    store.saveRevenueCatKey("sk_1");
    // Cancellation propagates instead of being absorbed like other listing errors.
    EXPECT_THROW(revenueCatNeedsProjectPick(store, []() -> std::vector<RevenueCatProject> { throw CancellationError(); }),
                 CancellationError);
}

} // namespace
} // namespace ostrel
