/*
 * Reads every tracked app that lacks an icon URL or a bundle id, in id order, then looks each one
 * up by its App Store id in the "us" store and writes back what it finds. A failed read ends the
 * run, while a failed lookup or write only skips that app, so one bad app never stops the rest.
 * The stop token is checked before each app and is also handed to the lookup.
 */
#include "OstrelApp/mainwindow/IconBackfill.h"

#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/TrackedApp.h"

#include <exception>
#include <vector>

namespace ostrel::app {

void backfillIcons(const AppDatabase& database, const ITunesClient& client, std::stop_token stop)
{
    std::vector<TrackedApp> incomplete;
    try {
        incomplete = database.read([](Database& db) {
            return Query<TrackedApp>().filter("iconURL IS NULL OR bundleID IS NULL").order("id").fetchAll(db);
        });
    } catch (const std::exception&) {
        return;
    }
    for (const TrackedApp& app : incomplete) {
        if (stop.stop_requested())
            return;
        std::optional<SearchResult> found;
        try {
            found = client.lookup(app.appStoreID, "us", stop);
        } catch (const std::exception&) {
            continue;
        }
        if (!found)
            continue;
        try {
            // Only the two columns, and only where still empty: a value written meanwhile by anyone
            // else is kept.
            database.write([&](Database& db) {
                db.execute("UPDATE trackedApp SET iconURL = COALESCE(iconURL, ?), bundleID = COALESCE(bundleID, ?) "
                           "WHERE id = ?",
                           found->iconURL(), found->bundleId, *app.id);
            });
        } catch (const std::exception&) {
        }
    }
}

} // namespace ostrel::app
