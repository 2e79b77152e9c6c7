#pragma once

#include "OstrelKit/appstore/ITunesClient.h"
#include "OstrelKit/store/AppDatabase.h"

#include <stop_token>

namespace ostrel::app {

// Completes tracked apps that lack an icon URL or a bundle id from an App Store lookup in the US
// store, one app after another. Only empty fields are filled; a lookup that fails or finds nothing
// skips that app (it is tried again next time), and a failed read or write is ignored. Blocking:
// run it on a worker. A stop request ends it before the next app.
void backfillIcons(const AppDatabase& database, const ITunesClient& client, std::stop_token stop = {});

} // namespace ostrel::app
