#include "OstrelKit/engine/RevenuePass.h"

#include "OstrelKit/appstore/ITunesClient.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/collect/RevenueCollector.h"
#include "OstrelKit/engine/detail/PassSupport.h"
#include "OstrelKit/revenue/RevenueCatClient.h"
#include "OstrelKit/secrets/RevenueCatError.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

namespace {

// Bundle ids are looked up in the US store, where every app is listed.
constexpr std::string_view kLookupStorefront = "us";

std::optional<std::string> storedKey(PassHost& host)
{
    try {
        return host.secrets().loadRevenueCatKey();
    } catch (...) {
        return std::nullopt;
    }
}

void setError(PassHost& host, std::optional<std::string> text)
{
    host.updateState([&](EngineState& state) { state.lastRevenueError = std::move(text); });
}

void setPrompt(PassHost& host, bool needed)
{
    host.updateState([&](EngineState& state) { state.needsRevenueCatProjectPick = needed; });
}

RevenueCatClient makeClient(PassHost& host, const std::string& apiKey, std::optional<std::string> projectID)
{
    return RevenueCatClient(apiKey, host.transport(), std::move(projectID), host.endpoints().revenueCat);
}

// The stored project id, else the key's only project, which is then stored so that later passes
// skip the listing. Throws RevenueCatError for an invalid id, several projects or none.
std::string settledProjectID(PassHost& host, const std::string& apiKey, const std::stop_token& stop)
{
    if (const auto stored = host.secrets().loadRevenueCatProjectID()) {
        requireRevenueCatProjectID(*stored);
        return *stored;
    }
    std::string projectID = makeClient(host, apiKey, std::nullopt).resolveProjectID(stop);
    host.secrets().saveRevenueCatProjectID(projectID);
    return projectID;
}

// Fills a missing bundle id from the App Store and stores it. A failed lookup or write leaves the
// app as it was, or with the id in memory only.
void fillBundleID(PassHost& host, const ITunesClient& appStore, TrackedApp& app, const std::stop_token& stop)
{
    if (app.bundleID)
        return;
    std::optional<SearchResult> found;
    try {
        found = appStore.lookup(app.appStoreID, kLookupStorefront, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        return;
    }
    if (!found || !found->bundleId)
        return;
    app.bundleID = found->bundleId;
    try {
        // Only this column: the rest of the row may have changed since it was read (the icon
        // backfill runs at the same time at launch).
        host.database().write([&](Database& db) {
            db.execute("UPDATE trackedApp SET bundleID = ? WHERE id = ?", *app.bundleID, app.id);
        });
    } catch (...) {
    }
}

// The app's newest revenue day; none when it has no rows or the read fails, which asks for the
// longest window.
std::optional<std::string> newestRevenueDay(const RevenueCollector& collector, const TrackedApp& app)
{
    if (!app.id)
        return std::nullopt;
    try {
        return collector.newestStoredDay(*app.id);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

void RevenuePass::refreshRevenueCatProjectPrompt(PassHost& host) const
{
    refreshPrompt(host);
}

bool RevenuePass::refreshPrompt(PassHost& host) const
{
    bool needed = false;
    if (const auto key = storedKey(host); key && !key->empty()) {
        try {
            needed = revenueCatNeedsProjectPick(
                host.secrets(), [&] { return makeClient(host, *key, std::nullopt).listProjects(host.stopToken()); });
        } catch (const CancellationError&) {
            // The engine is stopping: nothing to ask the user.
            needed = false;
        }
    }
    setPrompt(host, needed);
    return needed;
}

void RevenuePass::collectRevenueNow(PassHost& host) const
{
    refreshPrompt(host);
    const auto key = storedKey(host);
    if (!key)
        return;
    if (collectRevenue(host, *key))
        detail::recordRun(host, preference_key::lastRevenueCollectionAt, host.clock().now());
}

bool RevenuePass::collectRevenue(PassHost& host, const std::string& apiKey) const
{
    setError(host, std::nullopt);
    const std::stop_token stop = host.stopToken();
    try {
        auto apps = host.database().read([](Database& db) { return fetchAll<TrackedApp>(db); });
        // Without an own app there is nothing to collect, and recording the pass would make the
        // first own app wait a whole interval for its revenue.
        if (std::none_of(apps.begin(), apps.end(), [](const TrackedApp& app) { return app.isMine; }))
            return false;
        // One time for every window of the pass.
        const TimePoint now = host.clock().now();
        const ITunesClient appStore(host.transport(), host.endpoints().appStore);
        const std::string projectID = settledProjectID(host, apiKey, stop);
        const std::shared_ptr<RevenueSource> source
            = std::make_shared<RevenueCatClient>(makeClient(host, apiKey, projectID));
        const RevenueCollector collector(host.database(), source);

        for (TrackedApp& app : apps) {
            if (!app.isMine)
                continue;
            fillBundleID(host, appStore, app, stop);
            const auto [from, to] = RevenueCollector::collectionWindow(newestRevenueDay(collector, app), now);
            // Without a bundle id too: the source then simply has nothing for it.
            collector.collect(app, from, to, stop);
        }
    } catch (const RevenueCatError& error) {
        switch (error.kind()) {
        case RevenueCatError::Kind::needsProjectPick:
            setPrompt(host, true);
            return false;
        case RevenueCatError::Kind::invalidProjectID:
            setError(host, error.what());
            refreshPrompt(host);
            return false;
        default:
            setError(host, error.what());
            return true;
        }
    } catch (const CancellationError&) {
        // Stopped by the engine: shown nowhere, and not a run to record.
        return false;
    } catch (...) {
        setError(host, errorDescription(std::current_exception()));
        return true;
    }
    setPrompt(host, false);
    return true;
}

} // namespace ostrel
