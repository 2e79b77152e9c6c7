/*
 * Turns search results of tracked apps into app-version rows, and reads them back by release date.
 * Inserts ignore conflicts, so the release date first recorded for a version is kept.
 */
#include "OstrelKit/collect/AppVersions.h"

#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/Record.h"

#include <unordered_map>

namespace ostrel {

void recordAppVersions(Database& db, const std::vector<TrackedApp>& apps, const std::vector<SearchResult>& results)
{
    // Maps App Store id to row id. If an app is listed twice, its first row id stays, because
    // emplace leaves an existing key alone.
    std::unordered_map<std::int64_t, std::int64_t> rowIDByAppStoreID;
    for (const TrackedApp& app : apps)
        if (app.id)
            rowIDByAppStoreID.emplace(app.appStoreID, *app.id);
    if (results.empty() || rowIDByAppStoreID.empty())
        return;

    for (const SearchResult& result : results) {
        const auto tracked = rowIDByAppStoreID.find(result.trackId);
        if (tracked == rowIDByAppStoreID.end())
            continue;
        // A result has to pass all three checks. One that lacks any of them is skipped without an
        // error.
        if (!result.version || result.version->empty() || !result.currentVersionReleaseDate)
            continue;
        // A date that does not parse skips only this result, not the rest of the batch.
        const std::optional<TimePoint> released = parseISO8601(*result.currentVersionReleaseDate);
        if (!released)
            continue;
        AppVersion version{.appID = tracked->second, .version = *result.version, .releaseDate = *released};
        insert(db, version, ConflictResolution::ignore);
    }
}

std::vector<AppVersion> appVersions(Database& db, std::int64_t appID, std::optional<TimePoint> since)
{
    Query<AppVersion> query = Query<AppVersion>().filter("appID = ?", appID);
    if (since)
        query = query.filter("releaseDate >= ?", *since);
    return query.order("releaseDate").fetchAll(db);
}

} // namespace ostrel
