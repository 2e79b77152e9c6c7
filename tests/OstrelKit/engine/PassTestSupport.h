#pragma once

// Fixtures of the Search Ads, revenue and review pass suites: the outside services behind one
// router that both the scripted transport and a loopback server can serve, and a host that lends
// the passes in-memory collaborators.

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Json.h"
#include "OstrelKit/collect/ASACollectionGate.h"
#include "OstrelKit/engine/Clock.h"
#include "OstrelKit/engine/CollectionPasses.h"
#include "OstrelKit/engine/InMemoryPreferences.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/AppDatabase.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/FeedText.h"
#include "tests/support/JWTTestSupport.h"
#include "tests/support/LoopbackServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::passtest {

using json::Json;

inline constexpr std::int64_t kOrg = 42;

inline ASACredentials credentialsOf(std::int64_t orgID)
{
    return {.orgID = orgID,
            .clientID = "SEARCHADS.client",
            .teamID = "SEARCHADS.team",
            .keyID = "key-1",
            .privateKeyPEM = test::readTestData("searchads/test-p256-private.pem")};
}

// Roots that differ in host and path only as the real ones do; the router tells services apart by
// path alone, so one loopback server can stand for all of them.
inline ServiceEndpoints endpointsAt(const std::string& root)
{
    ServiceEndpoints endpoints;
    endpoints.appStore = Url(root);
    endpoints.searchHints = Url(root + "/hints");
    endpoints.oauth = Url(root);
    endpoints.searchAds = Url(root + "/api/v5");
    endpoints.appleAds = Url(root + "/v1");
    endpoints.revenueCat = Url(root);
    endpoints.community = std::nullopt;
    endpoints.reviewFeedPage = 0; // the review suites page by small numbers
    return endpoints;
}

struct CampaignEntry {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> adamId;
};

// Reviews written before the first pass of any suite: a review the script gives no date has this
// one plus a minute for each review before it in its feed, so a feed's dates rise with its order.
const TimePoint kOldReviewsFrom = makeUTC(2024, 5, 1, 10);

struct FeedReview {
    std::string id;
    int rating = 5;
    std::optional<TimePoint> updated{}; // when the review was written
};

// What the services answer. Replies are generated from the request (report rows fall on the last
// day asked for), unless `recorded` holds a reply for that kind of request.
struct ServiceScript {
    // Search Ads and Apple Ads
    int tokenStatus = 200;
    std::vector<std::int64_t> orgs{kOrg};
    int aclsStatus = 200;
    std::vector<CampaignEntry> campaigns;
    int campaignsStatus = 200;
    std::set<std::int64_t> failingKeywordReports; // answer 500
    int popularityStatus = 200;
    // RevenueCat
    std::vector<std::string> projects{"proj1"};
    int projectsStatus = 200;
    std::map<std::string, std::string> revenueByBundle; // the project's apps and each day's revenue
    std::set<std::string> failingRevenue; // bundles whose revenue chart answers 500
    // App Store
    std::map<std::int64_t, std::string> bundleByAppStoreID; // lookups; others find nothing
    std::set<std::int64_t> failingLookups; // answer 503
    // Review feeds by App Store id, the same in every storefront, oldest first (a review added later
    // goes at the end, dated after those before it); served as the real feed pages them: newest
    // first, `reviewsPerPage` to a page, and a page past the last one empty.
    std::map<std::int64_t, std::vector<FeedReview>> reviews;
    std::size_t reviewsPerPage = 50;
    // Feeds whose page 1 carries the app's own entry before the reviews, as the feed once did.
    std::set<std::int64_t> appEntryOnPageOne;
    // The service's own clock, which every feed page gives as its "updated".
    TimePoint serviceTime = kOldReviewsFrom;
    // Kind of request ("token", "acls", "campaigns", "keywordReport", "targeting", "searchTerms",
    // "campaignReport", "popularity", "projects", "apps", "chartOptions", "revenueChart",
    // "activesChart", "lookup", "reviews", "search") → the reply body to send instead.
    std::map<std::string, std::string> recorded;
};

struct ServiceRequest {
    std::string method;
    std::string path; // percent-decoded
    QueryItems query;
    std::string body;
    std::stop_token stop; // the caller's, on the scripted transport only

    std::string kind() const
    {
        const auto startsWith = [&](const char* prefix) { return path.rfind(prefix, 0) == 0; };
        const auto endsWith = [&](const std::string& suffix) {
            return path.size() >= suffix.size()
                && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        if (path == "/auth/oauth2/token")
            return "token";
        if (path == "/api/v5/acls")
            return "acls";
        if (path == "/api/v5/campaigns")
            return "campaigns";
        if (path == "/api/v5/reports/campaigns")
            return "campaignReport";
        if (startsWith("/api/v5/reports/campaigns/") && endsWith("/keywords"))
            return "keywordReport";
        if (startsWith("/api/v5/reports/campaigns/") && endsWith("/searchterms"))
            return "searchTerms";
        if (startsWith("/api/v5/campaigns/") && endsWith("/targetingkeywords/find"))
            return "targeting";
        if (path == "/v1/insights/apps/search-term-popularity/query")
            return "popularity";
        if (path == "/v2/projects")
            return "projects";
        if (startsWith("/v2/projects/") && endsWith("/apps"))
            return "apps";
        if (startsWith("/v2/projects/") && endsWith("/options"))
            return "chartOptions";
        if (startsWith("/v2/projects/") && endsWith("/charts/revenue"))
            return "revenueChart";
        if (startsWith("/v2/projects/") && endsWith("/charts/actives"))
            return "activesChart";
        if (path == "/lookup")
            return "lookup";
        if (path.find("/rss/customerreviews/") != std::string::npos)
            return "reviews";
        if (path == "/search")
            return "search";
        return "unknown";
    }

    // The campaign id in a report or targeting path.
    std::int64_t campaignID() const
    {
        long long id = 0;
        const std::size_t at = path.find("campaigns/");
        if (at != std::string::npos)
            std::sscanf(path.c_str() + at + 10, "%lld", &id);
        return id;
    }

    std::string queryValue(const std::string& name) const
    {
        for (const auto& [key, value] : query)
            if (key == name)
                return value;
        return {};
    }
};

struct ServiceReply {
    ServiceReply(int replyStatus, std::string replyBody) : status(replyStatus), body(std::move(replyBody)) {}
    // The scripted transport throws the error instead of replying.
    static ServiceReply thrown(std::exception_ptr error)
    {
        ServiceReply reply(-1, {});
        reply.error = std::move(error);
        return reply;
    }

    int status;
    std::string body;
    std::exception_ptr error;
};

// The services as one thread-safe router. Every request is recorded; the hook (set before the
// passes run) sees each one first and may block it, change the script or ask for a failure.
class FakeServices {
public:
    using Hook = std::function<std::optional<ServiceReply>(const ServiceRequest&)>;

    explicit FakeServices(ServiceScript script = {}) : m_script(std::move(script)) {}

    void change(const std::function<void(ServiceScript&)>& edit)
    {
        std::lock_guard lock(m_mutex);
        edit(m_script);
    }

    void setHook(Hook hook)
    {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }

    // Routes the scripted transport's requests here.
    void serve(test::FakeHttpClient& http)
    {
        http.setHandler([this](const test::FakeHttpClient::Request& request) {
            const ServiceReply reply = handle({request.method, request.url.path(), request.url.queryItems(),
                                               request.body.value_or(""), request.stop});
            test::FakeHttpClient::Reply out;
            out.status = reply.status;
            out.body = reply.body;
            out.error = reply.error;
            return out;
        });
    }

    test::LoopbackServer::Handler loopbackHandler()
    {
        return [this](const test::LoopbackRequest& request, std::stop_token) {
            const ServiceReply reply = handle({request.method, request.path(), request.queryItems(), request.body, {}});
            test::LoopbackReply out;
            out.status = reply.status;
            out.body = reply.body;
            out.headers = {{"Content-Type", "application/json"}};
            return out;
        };
    }

    ServiceReply handle(const ServiceRequest& request)
    {
        Hook hook;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            hook = m_hook;
        }
        if (hook)
            if (auto reply = hook(request))
                return *reply;
        std::lock_guard lock(m_mutex);
        // A recorded review feed is its first page; the pages after it are the script's.
        const bool laterFeedPage = request.kind() == "reviews" && request.path.find("/page=1/") == std::string::npos;
        if (const auto recorded = m_script.recorded.find(request.kind());
            recorded != m_script.recorded.end() && !laterFeedPage)
            return {200, recorded->second};
        return generate(request);
    }

    // A readable feed page without entries, as the service sometimes sends for a page that holds
    // reviews.
    ServiceReply pageWithoutEntries() const
    {
        std::lock_guard lock(m_mutex);
        return {200, test::feedDocument(Json::array(), m_script.serviceTime)};
    }

    std::vector<ServiceRequest> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    std::vector<ServiceRequest> requestsOf(const std::string& kind) const
    {
        std::vector<ServiceRequest> found;
        for (ServiceRequest& request : requests())
            if (request.kind() == kind)
                found.push_back(std::move(request));
        return found;
    }

    std::size_t count(const std::string& kind) const { return requestsOf(kind).size(); }

    // The campaign of each request of this kind, in order.
    std::vector<std::int64_t> campaignsOf(const std::string& kind) const
    {
        std::vector<std::int64_t> ids;
        for (const ServiceRequest& request : requestsOf(kind))
            ids.push_back(request.campaignID());
        return ids;
    }

private:
    static ServiceReply failure(int status) { return {status, R"({"error":{"errors":[{"message":"refused"}]}})"}; }

    static Json money(const std::string& amount) { return {{"amount", amount}, {"currency", "USD"}}; }

    static Json reportReply(Json rows) { return {{"data", {{"reportingDataResponse", {{"row", std::move(rows)}}}}}}; }

    ServiceReply generate(const ServiceRequest& request) const
    {
        const std::string kind = request.kind();
        const Json body = request.body.empty() ? Json() : Json::parse(request.body);
        const std::string lastDay
            = body.is_object() && body.contains("endTime") ? body["endTime"].get<std::string>() : "";

        if (kind == "token")
            return m_script.tokenStatus != 200
                ? failure(m_script.tokenStatus)
                : ServiceReply{200, R"({"access_token":"token-1","token_type":"Bearer","expires_in":3600})"};
        if (kind == "acls") {
            if (m_script.aclsStatus != 200)
                return failure(m_script.aclsStatus);
            Json orgs = Json::array();
            for (const std::int64_t org : m_script.orgs)
                orgs.push_back({{"orgId", org}, {"orgName", "Org " + std::to_string(org)}});
            return {200, Json{{"data", orgs}}.dump()};
        }
        if (kind == "campaigns") {
            if (m_script.campaignsStatus != 200)
                return failure(m_script.campaignsStatus);
            Json campaigns = Json::array();
            for (const CampaignEntry& entry : m_script.campaigns) {
                Json campaign = {{"name", "Campaign"}, {"status", "ENABLED"}};
                if (entry.id)
                    campaign["id"] = *entry.id;
                if (entry.adamId)
                    campaign["adamId"] = *entry.adamId;
                campaigns.push_back(campaign);
            }
            return {200, Json{{"data", campaigns}}.dump()};
        }
        if (kind == "keywordReport") {
            const std::int64_t campaign = request.campaignID();
            if (m_script.failingKeywordReports.contains(campaign))
                return failure(500);
            Json point = {{"date", lastDay}, {"taps", 4}, {"tapInstalls", 2}, {"localSpend", money("3.00")}};
            Json row = {{"metadata",
                         {{"keyword", "habit tracker"},
                          {"matchType", "EXACT"},
                          {"campaignId", campaign},
                          {"countryOrRegion", "US"}}},
                        {"total", {{"taps", 4}, {"tapInstalls", 2}, {"localSpend", money("3.00")}}},
                        {"granularity", Json::array({point})}};
            return {200, reportReply(Json::array({row})).dump()};
        }
        if (kind == "targeting")
            return {200, R"({"data":[]})"};
        if (kind == "searchTerms") {
            Json point = {{"date", lastDay}, {"taps", 1}, {"tapInstalls", 1}, {"localSpend", money("0.50")}};
            Json row
                = {{"metadata",
                    {{"searchTermText", "habit app"}, {"campaignId", request.campaignID()}, {"countryOrRegion", "US"}}},
                   {"granularity", Json::array({point})}};
            return {200, reportReply(Json::array({row})).dump()};
        }
        if (kind == "campaignReport") {
            Json rows = Json::array();
            for (const CampaignEntry& entry : m_script.campaigns)
                if (entry.id)
                    rows.push_back(
                        {{"metadata", {{"campaignId", *entry.id}}},
                         {"granularity",
                          Json::array(
                              {{{"date", lastDay}, {"taps", 9}, {"tapInstalls", 3}, {"localSpend", money("7.00")}}})}});
            return {200, reportReply(rows).dump()};
        }
        if (kind == "popularity") {
            if (m_script.popularityStatus != 200)
                return failure(m_script.popularityStatus);
            Json rows = Json::array();
            for (const auto& country : body["filters"][0]["value"])
                for (const auto& term : body["filters"][1]["value"])
                    rows.push_back({{"searchTerm", term}, {"countryOrRegion", country}, {"searchPopularity1to5", 4}});
            return {200, Json{{"result", {{"rows", rows}}}}.dump()};
        }
        if (kind == "projects") {
            if (m_script.projectsStatus != 200)
                return failure(m_script.projectsStatus);
            Json items = Json::array();
            for (const std::string& id : m_script.projects)
                items.push_back({{"object", "project"}, {"id", id}, {"name", "Project " + id}});
            return {200, Json{{"object", "list"}, {"items", items}, {"next_page", nullptr}}.dump()};
        }
        if (kind == "apps") {
            Json items = Json::array();
            for (const auto& [bundle, revenue] : m_script.revenueByBundle)
                items.push_back(
                    {{"id", "app-" + bundle}, {"type", "app_store"}, {"app_store", {{"bundle_id", bundle}}}});
            return {200, Json{{"items", items}}.dump()};
        }
        if (kind == "chartOptions")
            return {200, R"({"resolutions":[{"id":"day","display_name":"Day"}],"filters":[{"id":"app_id"}]})"};
        if (kind == "revenueChart" || kind == "activesChart") {
            const std::string bundle = bundleOfChart(request);
            if (kind == "revenueChart" && m_script.failingRevenue.contains(bundle))
                return failure(500);
            const auto revenue = m_script.revenueByBundle.find(bundle);
            const std::string value = kind == "activesChart" ? "3"
                : revenue == m_script.revenueByBundle.end()  ? "0"
                                                             : revenue->second;
            Json point = {{"date", request.queryValue("end_date")}, {"measure", 0}, {"value", value}};
            return {200, Json{{"values", Json::array({point})}}.dump()};
        }
        if (kind == "lookup") {
            std::int64_t id = std::stoll(request.queryValue("id"));
            if (m_script.failingLookups.contains(id))
                return failure(503);
            const auto bundle = m_script.bundleByAppStoreID.find(id);
            if (bundle == m_script.bundleByAppStoreID.end())
                return {200, R"({"resultCount":0,"results":[]})"};
            Json result = {{"trackId", id}, {"trackName", "App"}, {"bundleId", bundle->second}};
            return {200, Json{{"resultCount", 1}, {"results", Json::array({result})}}.dump()};
        }
        if (kind == "reviews") {
            const std::int64_t id = std::stoll(request.path.substr(request.path.find("id=") + 3));
            const std::size_t page = std::stoul(request.path.substr(request.path.find("page=") + 5));
            Json entries = Json::array();
            const auto found = m_script.reviews.find(id);
            const std::vector<FeedReview> none;
            const std::vector<FeedReview>& oldestFirst = found == m_script.reviews.end() ? none : found->second;
            const std::size_t end = std::min(page * m_script.reviewsPerPage, oldestFirst.size());
            for (std::size_t newest = (page - 1) * m_script.reviewsPerPage; newest < end; ++newest) {
                const std::size_t index = oldestFirst.size() - 1 - newest;
                const FeedReview& review = oldestFirst[index];
                const std::string updated
                    = test::feedDate(review.updated.value_or(kOldReviewsFrom + std::chrono::minutes(index)));
                entries.push_back({{"id", {{"label", review.id}}},
                                   {"author", {{"name", {{"label", "Sam"}}}}},
                                   {"title", {{"label", "Title"}}},
                                   {"content", {{"label", "Text"}}},
                                   {"updated", {{"label", updated}}},
                                   {"im:rating", {{"label", std::to_string(review.rating)}}},
                                   {"im:version", {{"label", "1.0"}}}});
            }
            if (page == 1 && m_script.appEntryOnPageOne.contains(id))
                entries.insert(entries.begin(), test::appOwnEntry(id, "App " + std::to_string(id)));
            return {200, test::feedDocument(entries, m_script.serviceTime)};
        }
        if (kind == "search")
            return {200, R"({"resultCount":0,"results":[]})"};
        return failure(404);
    }

    // The app filter carries "app-<bundle>".
    static std::string bundleOfChart(const ServiceRequest& request)
    {
        const Json filters = Json::parse(request.queryValue("filters"));
        return filters.at(0).at("values").at(0).get<std::string>().substr(4);
    }

    mutable std::mutex m_mutex;
    ServiceScript m_script;
    Hook m_hook;
    std::vector<ServiceRequest> m_requests;
};

// The keyring as the program holds it once it quits: after abandon(), every call throws
// CancellationError instead of answering.
class AbandonableTestStore final : public InMemorySecretStore {
public:
    void abandon() { m_abandoned = true; }

    void set(const std::string& value, const std::string& key) override
    {
        throwIfAbandoned();
        InMemorySecretStore::set(value, key);
    }
    std::optional<std::string> get(const std::string& key) override
    {
        throwIfAbandoned();
        return InMemorySecretStore::get(key);
    }
    void remove(const std::string& key) override
    {
        throwIfAbandoned();
        InMemorySecretStore::remove(key);
    }

private:
    void throwIfAbandoned() const
    {
        if (m_abandoned)
            throw CancellationError();
    }

    std::atomic<bool> m_abandoned = false;
};

// What the engine lends a pass, with in-memory collaborators, a fake clock and zero pauses.
class TestPassHost final : public PassHost {
public:
    TestPassHost(AppDatabase db, std::shared_ptr<HttpClient> http, ServiceEndpoints endpoints, TimePoint start)
        : m_db(std::move(db)), m_http(std::move(http)), m_endpoints(std::move(endpoints)), m_clock(start)
    {
        m_pacing.rankSearchDelay = {};
        m_pacing.discoverySearchDelay = {};
        m_pacing.reviewRequestDelay = {};
    }

    const AppDatabase& database() const override { return m_db; }
    std::shared_ptr<HttpClient> transport() const override { return m_http; }
    SecretStore& secrets() const override { return *m_secrets; }
    Preferences& preferences() const override { return *m_preferences; }
    const Clock& clock() const override { return m_clock; }
    const ServiceEndpoints& endpoints() const override { return m_endpoints; }
    const EnginePacing& pacing() const override { return m_pacing; }
    std::stop_token stopToken() const override { return m_stop.get_token(); }
    ASACollectionGate& asaGate() override { return m_gate; }

    EngineState state() const override
    {
        std::lock_guard lock(m_mutex);
        return m_state;
    }

    void updateState(const std::function<void(EngineState&)>& change) override
    {
        std::lock_guard lock(m_mutex);
        change(m_state);
    }

    void notifyReviews(const std::vector<NewReviewsResult>& results) override
    {
        std::lock_guard lock(m_mutex);
        m_notified.push_back(results);
    }

    std::vector<std::vector<NewReviewsResult>> notified() const
    {
        std::lock_guard lock(m_mutex);
        return m_notified;
    }

    // What the engine's shutdown does to a pass.
    void shutDown() { m_stop.request_stop(); }
    // What the program's quit does to the keyring calls it still holds.
    void abandonKeyring() { m_secrets->abandon(); }

    FakeClock& fakeClock() { return m_clock; }
    InMemorySecretStore& store() { return *m_secrets; }
    InMemoryPreferences& prefs() { return *m_preferences; }

private:
    AppDatabase m_db;
    std::shared_ptr<HttpClient> m_http;
    ServiceEndpoints m_endpoints;
    FakeClock m_clock;
    EnginePacing m_pacing;
    std::shared_ptr<AbandonableTestStore> m_secrets = std::make_shared<AbandonableTestStore>();
    std::shared_ptr<InMemoryPreferences> m_preferences = std::make_shared<InMemoryPreferences>();
    std::stop_source m_stop;
    ASACollectionGate m_gate;
    mutable std::mutex m_mutex;
    EngineState m_state;
    std::vector<std::vector<NewReviewsResult>> m_notified;
};

} // namespace ostrel::passtest
