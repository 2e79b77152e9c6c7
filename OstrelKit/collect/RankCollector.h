#pragma once

#include "OstrelKit/appstore/ITunesClient.h"
#include "OstrelKit/appstore/PulseClient.h"
#include "OstrelKit/appstore/Ranking.h"
#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/collect/CollectionSummary.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Keyword.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

class Database;

// Keywords with no snapshot newer than `cutoff` (a snapshot exactly at the cutoff does not make a
// keyword fresh), optionally of one app and one storefront, at most `limit`. Order: never checked
// first, then keywords of own apps, then by the keyword's earliest snapshot, then by id.
std::vector<Keyword> staleKeywords(Database& db, TimePoint cutoff, std::optional<std::int64_t> appID = std::nullopt,
                                   std::optional<std::string> storefront = std::nullopt,
                                   std::optional<std::int64_t> limit = std::nullopt);

// Turns tracked keywords into rank history. For each keyword of a run: one App Store search (200
// results) in the keyword's storefront; the first 50 results to the community service when a
// client is given (its failures are ignored); then one transaction holding a snapshot for every
// tracked app, the keyword's difficulty and the app versions seen for the first time.
//
// Every snapshot of a run carries the run's `now`. Keywords are checked one after another with
// `delay` between them (none before the first or after the last). A failed search or write counts
// as that keyword's failure and the run goes on; only a stop requested during a pause ends the run,
// by throwing CancellationError (what was written stays). Errors reading the keywords or the
// tracked apps are thrown before anything is requested.
//
// Holds no mutable state; runs are not guarded against each other (the engine's gate does that).
class RankCollector {
public:
    RankCollector(AppDatabase db, ITunesClient client, std::chrono::steady_clock::duration delay,
                  std::optional<PulseClient> pulse = std::nullopt);

    // Every keyword: never checked first, then by id.
    CollectionSummary collectAll(TimePoint now, std::stop_token stop = {}) const;
    // Keywords without any snapshot.
    CollectionSummary collectMissing(TimePoint now, std::stop_token stop = {}) const;
    // staleKeywords() with the cutoff `now` minus `olderThan`.
    CollectionSummary collectStale(TimePoint now, std::chrono::system_clock::duration olderThan,
                                   std::optional<std::int64_t> appID = std::nullopt,
                                   std::optional<std::string> storefront = std::nullopt,
                                   std::optional<std::int64_t> limit = std::nullopt, std::stop_token stop = {}) const;

private:
    CollectionSummary collect(const std::vector<Keyword>& keywords, TimePoint now, const std::stop_token& stop) const;

    AppDatabase m_db;
    ITunesClient m_client;
    std::chrono::steady_clock::duration m_delay;
    std::optional<PulseClient> m_pulse;
};

} // namespace ostrel
