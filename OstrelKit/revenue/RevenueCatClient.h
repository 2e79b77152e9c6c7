#pragma once

#include "OstrelKit/base/Decimal.h"
#include "OstrelKit/base/Url.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/revenue/RevenueCatCharts.h"
#include "OstrelKit/revenue/RevenueCatModels.h"
#include "OstrelKit/revenue/RevenueSource.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class SecretStore;

// The RevenueCat REST API (version 2) for one secret API key: projects, their apps, daily revenue
// from the "revenue" and "actives" charts, and a project's overview metrics.
//
// Every request is a GET with exactly one header, "Authorization: Bearer <key>". Chart requests
// (paths containing "/charts/") are sent up to three times while the server answers 429, waiting
// between attempts for what the reply asks (its "backoff_ms", "Retry-After" or "retry_after" JSON
// member, else its Retry-After header), at most kMaxRetryWait each; every other request is sent
// once. Failures are thrown as they come: ITunesError, DecodingError, RevenueCatError, and
// CancellationError once `stop` is requested (a pending wait ends at once).
//
// Copies share the app list and chart-option caches, which live as long as any copy; they are
// filled once per project (and chart) and never emptied, so build a client per pass. The caches
// are locked, so copies may be used from several threads, though each call runs its requests one
// after the other.
class RevenueCatClient final : public RevenueSource {
public:
    // The wait between attempts: returns after `duration`, or throws CancellationError as soon as
    // `stop` is requested. Tests inject one that records instead of sleeping.
    using Sleep = std::function<void(std::chrono::nanoseconds duration, std::stop_token stop)>;

    // A revenue pass runs inside the hourly cycle: no reply may hold it up for longer than this.
    static constexpr std::chrono::seconds kMaxRetryWait{60};
    static constexpr int kChartAttempts = 3;
    static constexpr int kMaxProjectPages = 20;

    // baseURL is the API root with no path (ServiceEndpoints::revenueCat). Without projectID the
    // project is found by listing. An empty `sleep` waits on the steady clock. Requests nothing.
    RevenueCatClient(std::string apiKey, std::shared_ptr<HttpClient> http, std::optional<std::string> projectID,
                     Url baseURL, Sleep sleep = {});

    // Whether the key, trimmed of white space and line breaks, is a secret API key: "sk_" and at
    // least one character more (letter case counts).
    static bool isSecretAPIKey(std::string_view key);

    // Throws RevenueCatError::invalidProjectID unless the id begins with "proj" (letter case
    // counts, nothing trimmed).
    static void requireProjectID(const std::string& projectID);

    // Every project the key sees, in the API's order: pages of 100, at most kMaxProjectPages of
    // them, whose replies together may hold PagedReadBudget's default (TransportError beyond it).
    // Paging stops at a page without items or without "next_page". A "next_page" on another server
    // than the API root (scheme, host and port) is never asked for, since the key would go with it:
    // the listing then fails with RevenueCatError::offOriginPage, and with DecodingError when the
    // link is no URL at all.
    std::vector<RevenueCatProject> listProjects(std::stop_token stop = {}) const;

    // The configured project id when there is one (no request), else the one project the key
    // sees. Throws RevenueCatError: invalidProjectID for an id not beginning with "proj",
    // noProjects, or needsProjectPick with every listed id when there are several.
    std::string resolveProjectID(std::stop_token stop = {}) const;

    // The apps of the resolved project (first page of 100, cached per project).
    std::vector<RevenueCatApp> listApps(std::stop_token stop = {}) const;

    // Revenue and paying users of the app with this bundle id (of type "app_store" or
    // "mac_app_store") from startDate to endDate, both included:
    //  - a range gives one row per day with revenue, oldest first;
    //  - one day gives exactly one row dated startDate, summing every main-series point the
    //    charts return (revenue 0 without points).
    // No bundle id or an empty one: no rows and no request; no matching app: no rows. A failing
    // "actives" chart leaves 0 paying users; every other failure is thrown.
    std::vector<DailyRevenue> dailyRevenue(const std::optional<std::string>& bundleID, const std::string& startDate,
                                           const std::string& endDate, std::stop_token stop = {}) override;

    // The resolved project's overview metrics.
    RevenueCatOverview overviewMetrics(std::stop_token stop = {}) const;

private:
    struct AppsByProject {
        std::mutex mutex;
        std::map<std::string, std::vector<RevenueCatApp>> storage;
    };
    struct ChartOptionsByKey {
        std::mutex mutex;
        std::map<std::string, ChartQueryOptions> values;
    };
    using DaySums = std::map<std::string, Decimal>;

    Bytes get(const Url& url, std::stop_token stop) const;
    // A projects page: the reference read against the API root, with "limit" = "100" added when
    // its query has no "limit". nullopt when the reference cannot be a URL.
    std::optional<Url> listURL(std::string_view reference) const;
    Url projectURL(const std::string& projectID) const;
    std::vector<RevenueCatApp> listApps(const std::string& projectID, std::stop_token stop) const;
    ChartQueryOptions chartQueryOptions(const std::string& projectID, const std::string& chart,
                                        const std::string& appID, std::stop_token stop) const;
    // Hands every point of the chart to `point` while its reply is read.
    void readChart(const std::string& chart, const std::string& projectID, const std::string& appID,
                   const std::string& startDate, const std::string& endDate, std::stop_token stop,
                   const std::function<void(ChartPoint&& point)>& point) const;
    DaySums chartDays(const std::string& chart, const std::string& projectID, const std::string& appID,
                      const std::string& startDate, const std::string& endDate, std::stop_token stop) const;

    std::string m_apiKey;
    std::shared_ptr<HttpClient> m_http;
    Url m_baseURL;
    std::optional<std::string> m_projectID;
    Sleep m_sleep;
    std::shared_ptr<AppsByProject> m_appsByProject;
    std::shared_ptr<ChartOptionsByKey> m_chartOptions;
};

// Whether the user must pick a RevenueCat project: a key is stored, no stored project id begins
// with "proj", and `listProjects` names more than one project. Store failures and a failing
// listing give false; only CancellationError from `listProjects` passes through.
bool revenueCatNeedsProjectPick(SecretStore& store,
                                const std::function<std::vector<RevenueCatProject>()>& listProjects);

} // namespace ostrel
