#pragma once

#include "OstrelKit/appstore/SearchResult.h"
#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/AppVersion.h"
#include "OstrelKit/store/TrackedApp.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel {

class Database;

// Records, inside the caller's write transaction, the version of every tracked app found among the
// search results, once per app and version (INSERT OR IGNORE on the table's unique key, so the first
// release date seen stays). Results of untracked apps, without a version, with an empty version or
// without a release date that parses as an RFC 3339 date-time without fractional seconds are
// skipped. Apps without a row id are left out. Other database errors are thrown.
void recordAppVersions(Database& db, const std::vector<TrackedApp>& apps, const std::vector<SearchResult>& results);

// The app's recorded versions, released at or after `since` when given, by release date ascending.
std::vector<AppVersion> appVersions(Database& db, std::int64_t appID, std::optional<TimePoint> since = std::nullopt);

} // namespace ostrel
