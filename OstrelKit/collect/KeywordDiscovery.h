#pragma once

#include "OstrelKit/appstore/ITunesClient.h"
#include "OstrelKit/appstore/PulseClient.h"
#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/base/Url.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/TrackedApp.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

namespace ostrel {

class Database;

// What one discovery run did.
struct DiscoveryResult {
    // Candidates taken through the search loop: on a normal end all candidates left after removing
    // the tracked ones (failed searches included); when stopped, those handled before the stop.
    int checked = 0;
    // Keywords added.
    int found = 0;

    bool operator==(const DiscoveryResult&) const = default;
};

// Finds the search terms for which the App Store already lists an app, and tracks each with a first
// rank snapshot. Candidates come from the app's listing (name, genres, description), widened by the
// search field's completions; terms already tracked for the app in the storefront are skipped and
// every other one costs one search. A small value: copies share the database and the transport.
class KeywordDiscovery {
public:
    // `delay` is the pause between two searches (the completion requests pause for the smaller of it
    // and 0.4 s); `sleep` waits them out, by default on the boot clock, so time spent suspended
    // counts too. `pulse`, when present, receives every search's results. The completions go over
    // the App Store client's transport to `hintsBaseURL`.
    KeywordDiscovery(AppDatabase db, ITunesClient client, std::chrono::steady_clock::duration delay,
                     std::optional<PulseClient> pulse, Url hintsBaseURL = ServiceEndpoints{}.searchHints,
                     StoppableSleep sleep = bootClockSleepUnlessStopped);

    // Runs on the calling thread, one request at a time. Every keyword found is written at once (a
    // keyword row and one snapshot of the app, stamped `now`) in its own transaction, so rows of
    // earlier candidates stay whatever happens later. `onProgress` (may be empty) receives
    // (number of the candidate about to be searched, total) on this thread before each search.
    //
    // Absorbed: a failed lookup (the stored name is used), failed completion requests, failed or
    // undecodable searches, failed community contributions. Thrown: the read of the tracked texts,
    // a failed write of a found keyword (e.g. the same keyword added meanwhile), and
    // CancellationError when a stop cuts a pause between two searches short. A stop noticed before
    // a search starts is not an error: the counts so far are returned. An app without id returns
    // {0, 0} without any request.
    DiscoveryResult discover(const TrackedApp& app, std::string_view storefront, TimePoint now,
                             const std::function<void(int current, int total)>& onProgress = {},
                             std::stop_token stop = {}) const;

private:
    AppDatabase m_db;
    ITunesClient m_client;
    std::chrono::steady_clock::duration m_delay;
    std::optional<PulseClient> m_pulse;
    Url m_hintsBaseURL;
    StoppableSleep m_sleep;
};

} // namespace ostrel
