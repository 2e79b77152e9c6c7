#include "OstrelKit/engine/SearchAdsPass.h"

#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/collect/ASACollectorContext.h"
#include "OstrelKit/collect/CollectionSchedule.h"
#include "OstrelKit/collect/MetricsCollector.h"
#include "OstrelKit/collect/PopularityCollector.h"
#include "OstrelKit/collect/SearchTermMiner.h"
#include "OstrelKit/engine/detail/PassSupport.h"
#include "OstrelKit/searchads/ASAAuth.h"
#include "OstrelKit/searchads/ASAClient.h"
#include "OstrelKit/searchads/ASAKeySetup.h"
#include "OstrelKit/searchads/PopularityClient.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

namespace {

using namespace std::chrono_literals;

constexpr int kPopularityPageSize = 500;
constexpr const char* kNoCampaigns = "Apple Ads returned no campaigns for this org.";
constexpr const char* kNoMatchingCampaign = "No Apple Ads campaign matches a tracked app.";

// A failed read counts as no credentials. An abandoned one (the program is quitting) is no answer
// at all: its CancellationError passes, so that the caller's work ends uncounted instead of going
// on as if nothing were stored.
std::optional<ASACredentials> storedCredentials(PassHost& host)
{
    try {
        return host.secrets().loadCredentials();
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

// The collectors' organisation guard reads the engine's store, which outlives every pass.
std::shared_ptr<SecretStore> orgGuard(PassHost& host)
{
    return std::shared_ptr<SecretStore>(std::shared_ptr<SecretStore>(), &host.secrets());
}

void setError(PassHost& host, std::optional<std::string> text)
{
    host.updateState([&](EngineState& state) { state.lastASAError = std::move(text); });
}

// The days N … 1 before t, as the collectors take them: oldest first, ending with the UTC day of
// 24 hours ago.
std::pair<std::string, std::string> dayWindow(TimePoint t, int days)
{
    constexpr auto day = 24h;
    return {utcDayString(t - days * day), utcDayString(t - day)};
}

// One app's reports: search terms on a thread of their own beside the keyword and campaign
// reports. False when the pass must end quietly; CancellationError when it was cut short.
bool collectApp(const ASACollectorContext& context, std::int64_t appID, const std::string& from, const std::string& to,
                const std::function<bool()>& stillCurrent, const std::stop_token& stop)
{
    SearchTermMiner miner(context);
    const MetricsCollector metrics(context);

    std::stop_source minerStop;
    const std::stop_callback passStopped(stop, [&minerStop] { minerStop.request_stop(); });
    std::future<void> searchTerms = std::async(std::launch::async, [&, token = minerStop.get_token()] {
        try {
            miner.collect(appID, from, to, token);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            // Search terms are a bonus beside the reports: a failure costs only them.
        }
    });
    // However this function ends before the miner did (a check, a cancelled report, an abandoned
    // keyring read), the miner is told to stop, and the future's end waits for it.
    struct StopMinerOnExit {
        std::stop_source& stop;
        ~StopMinerOnExit() { stop.request_stop(); }
    } const stopMinerOnExit{minerStop};

    if (!stillCurrent())
        return false;
    metrics.collect(appID, from, to, stop);
    if (!stillCurrent())
        return false;
    metrics.collectCampaigns(appID, from, to, stop);
    searchTerms.get();
    return true;
}

} // namespace

void SearchAdsPass::refreshASAOrgPrompt(PassHost& host) const
{
    try {
        refreshPrompt(host);
    } catch (const CancellationError&) {
    }
}

bool SearchAdsPass::refreshPrompt(PassHost& host) const
{
    bool needed = false;
    try {
        if (const auto credentials = storedCredentials(host))
            needed = asaNeedsOrgPick(host.secrets(), [&] {
                return fetchOrgIDs(credentials->clientID, credentials->teamID, credentials->keyID,
                                   credentials->privateKeyPEM, host.transport(), host.endpoints().searchAds,
                                   host.endpoints().oauth, host.stopToken());
            });
    } catch (const CancellationError&) {
        // Stopped before an answer: nothing to ask the user, and the caller goes no further.
        host.updateState([](EngineState& state) { state.needsASAOrgPick = false; });
        throw;
    }
    host.updateState([&](EngineState& state) { state.needsASAOrgPick = needed; });
    return needed;
}

// Each entry point records its run only when nothing cut it short: a pass ended by a stop request,
// a stopped transfer or an abandoned keyring read (the engine or the program going away) did not
// collect, so the next start must run it again rather than wait out the interval.

void SearchAdsPass::collectASANow(PassHost& host) const
{
    try {
        if (refreshPrompt(host) || host.stopToken().stop_requested())
            return;
        collectASA(host);
        detail::recordRun(host, preference_key::lastASACollectionAt, host.clock().now());
    } catch (const CancellationError&) {
    }
}

void SearchAdsPass::collectNowASA(PassHost& host) const
{
    try {
        if (refreshPrompt(host) || host.stopToken().stop_requested())
            return;
        if (!storedCredentials(host))
            return;
        collectASA(host);
        detail::recordRun(host, preference_key::lastASACollectionAt, host.clock().now());
    } catch (const CancellationError&) {
    }
}

void SearchAdsPass::collectDueASA(PassHost& host, TimePoint now) const
{
    try {
        const std::optional<TimePoint> lastRun = host.preferences().dateValue(preference_key::lastASACollectionAt);
        if (refreshPrompt(host) || host.stopToken().stop_requested())
            return;
        const auto credentials = storedCredentials(host);
        if (!credentials)
            return;
        std::optional<std::int64_t> metricDays;
        try {
            metricDays
                = host.database().read([&](Database& db) { return keywordMetricDayCount(db, credentials->orgID); });
        } catch (...) {
            // Unknown: run without the interval test.
        }
        // An organisation without any metric day is collected every hour.
        if (metricDays && *metricDays != 0 && !shouldCollect(lastRun, now, collectionInterval))
            return;
        collectASA(host);
        detail::recordRun(host, preference_key::lastASACollectionAt, now);
    } catch (const CancellationError&) {
    }
}

void SearchAdsPass::collectASA(PassHost& host) const
{
    const auto credentials = storedCredentials(host);
    if (!credentials)
        return;
    const std::int64_t orgID = credentials->orgID;
    // The gate runs the operation on a thread of its own and returns only once it ended, so the
    // host it uses outlives it.
    const bool done = host.asaGate().run(
        orgID,
        [&host, orgID] {
            try {
                host.database().write([&](Database& db) { selectASAOrg(db, orgID); });
            } catch (...) {
            }
        },
        [this, &host, credentials = *credentials](std::stop_token displaced) {
            std::stop_source stop;
            const std::stop_callback onDisplaced(displaced, [&stop] { stop.request_stop(); });
            const std::stop_callback onShutdown(host.stopToken(), [&stop] { stop.request_stop(); });
            try {
                performCollectASA(host, credentials, stop.get_token());
            } catch (const CancellationError&) {
                // Displaced by another organisation's pass, this one ended as at a failed check:
                // the newer pass collects. Any other cancellation leaves it uncollected.
                if (!displaced.stop_requested())
                    throw;
            }
        });
    if (!done)
        throw CancellationError();
}

void SearchAdsPass::performCollectASA(PassHost& host, const ASACredentials& credentials, std::stop_token stop) const
{
    const std::int64_t orgID = credentials.orgID;
    throwIfStopped(stop);
    setError(host, std::nullopt);

    // False when the credentials no longer name this pass's organisation; throws CancellationError
    // when the pass was asked to stop or the keyring read was abandoned.
    const std::function<bool()> stillCurrent = [&] {
        throwIfStopped(stop);
        const auto stored = storedCredentials(host);
        return stored && stored->orgID == orgID;
    };
    if (!stillCurrent())
        return;

    std::shared_ptr<ASAAuth> auth;
    try {
        host.database().write([&](Database& db) { selectASAOrg(db, orgID); });

        // One token source for the whole pass: every client shares its token.
        auth = std::make_shared<ASAAuth>(
            credentials, host.transport(), [&host] { return host.clock().now(); }, host.endpoints().oauth);

        const auto client = std::make_shared<ASAClient>([auth](std::stop_token s) { return auth->accessToken(s); },
                                                        orgID, host.transport(), host.endpoints().searchAds);
        const std::vector<Campaign> campaigns = client->campaigns(stop);
        if (!stillCurrent())
            return;

        // App Store id of the promoted app → its campaigns, in listing order.
        std::map<std::int64_t, std::vector<std::int64_t>> campaignsByApp;
        for (const Campaign& campaign : campaigns)
            if (campaign.adamId && campaign.id)
                campaignsByApp[*campaign.adamId].push_back(*campaign.id);

        const auto apps = host.database().read([](Database& db) { return fetchAll<TrackedApp>(db); });
        std::int64_t metricDays = 0;
        try {
            metricDays = host.database().read([&](Database& db) { return keywordMetricDayCount(db, orgID); });
        } catch (...) {
            // Counts as none: the longer window.
        }
        const auto [from, to] = dayWindow(host.clock().now(), metricDays != 0 ? 3 : 30);

        bool matched = false;
        for (const TrackedApp& app : apps) {
            if (!stillCurrent())
                return;
            const auto found = campaignsByApp.find(app.appStoreID);
            if (found == campaignsByApp.end() || !app.id)
                continue;
            matched = true;
            const ASACollectorContext context{host.database(), client, found->second, orgID, orgGuard(host)};
            if (!collectApp(context, *app.id, from, to, stillCurrent, stop))
                return;
        }
        if (!matched)
            setError(host, campaigns.empty() ? kNoCampaigns : kNoMatchingCampaign);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        setError(host, errorDescription(std::current_exception()));
        return;
    }

    if (stillCurrent())
        collectPopularity(host, auth, orgID, stop);
}

void SearchAdsPass::collectPopularity(PassHost& host, const std::shared_ptr<ASAAuth>& auth, std::int64_t orgID,
                                      std::stop_token stop) const
{
    try {
        const auto client
            = std::make_shared<PopularityClient>([auth](std::stop_token s) { return auth->accessToken(s); }, orgID,
                                                 host.transport(), host.endpoints().appleAds, kPopularityPageSize);
        PopularityCollector(host.database(), client, orgID, orgGuard(host)).collect(host.clock().now(), stop);
    } catch (const CancellationError&) {
        // Cut short, it leaves the pass uncollected like any other step.
        throw;
    } catch (...) {
        // Popularity never fails a pass; the next one asks again.
    }
}

} // namespace ostrel
