#include "OstrelKit/collect/RankCollector.h"

#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/collect/AppVersions.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/DatabaseValue.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace ostrel {

namespace {

constexpr int kSearchLimit = 200;
constexpr std::size_t kDifficultySample = 10;

constexpr const char* kAllKeywordsSQL = "SELECT k.* FROM keyword k\n"
                                        "ORDER BY CASE WHEN EXISTS (\n"
                                        "    SELECT 1 FROM rankSnapshot s WHERE s.keywordID = k.id\n"
                                        ") THEN 1 ELSE 0 END, k.id";

constexpr const char* kMissingKeywordsSQL = "SELECT k.* FROM keyword k\n"
                                            "WHERE NOT EXISTS (SELECT 1 FROM rankSnapshot s WHERE s.keywordID = k.id)";

// Both statements seek "rankSnapshot_lookup" (keywordID, appID, fetchedAt) once per tracked app
// instead of reading a keyword's whole history: the cost follows keywords × tracked apps, not the
// number of snapshots ever stored. Every snapshot belongs to a tracked app (the foreign key
// cascades), so asking per app loses nothing; CROSS JOIN keeps trackedApp as the outer loop.
constexpr const char* kStaleBaseSQL = "SELECT k.* FROM keyword k\n"
                                      "WHERE NOT EXISTS (\n"
                                      "    SELECT 1 FROM trackedApp t CROSS JOIN rankSnapshot s\n"
                                      "    WHERE s.keywordID = k.id AND s.appID = t.id AND s.fetchedAt > ?\n"
                                      ")";

// The earliest snapshot is the minimum of the per-app minimums.
constexpr const char* kStaleOrderSQL
    = " ORDER BY CASE WHEN EXISTS (\n"
      "     SELECT 1 FROM rankSnapshot s WHERE s.keywordID = k.id\n"
      " ) THEN 1 ELSE 0 END,\n"
      " CASE WHEN (SELECT isMine FROM trackedApp t WHERE t.id = k.appID) THEN 0 ELSE 1 END,\n"
      " (SELECT MIN((\n"
      "     SELECT MIN(s.fetchedAt) FROM rankSnapshot s WHERE s.keywordID = k.id AND s.appID = t.id\n"
      " )) FROM trackedApp t),\n"
      " k.id";

// The cutoff `olderThan` before `now`. Beyond a century either way the selection no longer changes
// (every snapshot is newer, or none is), so the age is clamped there: a larger one could overflow
// the clock's representation.
TimePoint cutoffBefore(TimePoint now, std::chrono::system_clock::duration olderThan)
{
    constexpr std::chrono::system_clock::duration kCentury = std::chrono::days(100 * 366);
    return now - std::clamp(olderThan, -kCentury, kCentury);
}

// The rating counts of the first ten results that carry one (results without a count are skipped,
// not replaced by later ones).
std::vector<std::int64_t> topRatingCounts(const std::vector<SearchResult>& results)
{
    std::vector<std::int64_t> counts;
    const std::size_t n = std::min(kDifficultySample, results.size());
    for (std::size_t i = 0; i < n; ++i)
        if (results[i].userRatingCount)
            counts.push_back(*results[i].userRatingCount);
    return counts;
}

} // namespace

std::vector<Keyword> staleKeywords(Database& db, TimePoint cutoff, std::optional<std::int64_t> appID,
                                   std::optional<std::string> storefront, std::optional<std::int64_t> limit)
{
    std::string sql = kStaleBaseSQL;
    std::vector<DatabaseValue> arguments{toDatabaseValue(cutoff)};
    if (appID) {
        sql += " AND k.appID = ?";
        arguments.push_back(toDatabaseValue(*appID));
    }
    if (storefront) {
        sql += " AND k.storefront = ?";
        arguments.push_back(toDatabaseValue(*storefront));
    }
    sql += kStaleOrderSQL;
    if (limit) {
        sql += " LIMIT ?";
        arguments.push_back(toDatabaseValue(*limit));
    }
    Statement statement = db.prepare(sql);
    statement.bindValues(arguments);
    return Database::fetchAll<Keyword>(statement);
}

RankCollector::RankCollector(AppDatabase db, ITunesClient client, std::chrono::steady_clock::duration delay,
                             std::optional<PulseClient> pulse)
    : m_db(std::move(db)), m_client(std::move(client)), m_delay(delay), m_pulse(std::move(pulse))
{
}

CollectionSummary RankCollector::collectAll(TimePoint now, std::stop_token stop) const
{
    const auto keywords = m_db.read([](Database& db) { return db.fetchAll<Keyword>(kAllKeywordsSQL); });
    return collect(keywords, now, stop);
}

CollectionSummary RankCollector::collectMissing(TimePoint now, std::stop_token stop) const
{
    const auto keywords = m_db.read([](Database& db) { return db.fetchAll<Keyword>(kMissingKeywordsSQL); });
    return collect(keywords, now, stop);
}

CollectionSummary RankCollector::collectStale(TimePoint now, std::chrono::system_clock::duration olderThan,
                                              std::optional<std::int64_t> appID, std::optional<std::string> storefront,
                                              std::optional<std::int64_t> limit, std::stop_token stop) const
{
    const TimePoint cutoff = cutoffBefore(now, olderThan);
    const auto keywords =
        m_db.read([&](Database& db) { return staleKeywords(db, cutoff, appID, std::move(storefront), limit); });
    return collect(keywords, now, stop);
}

CollectionSummary RankCollector::collect(const std::vector<Keyword>& keywords, TimePoint now,
                                         const std::stop_token& stop) const
{
    const auto apps = m_db.read([](Database& db) { return fetchAll<TrackedApp>(db); });
    if (apps.empty() || keywords.empty())
        return {};

    std::vector<std::int64_t> appStoreIDs;
    appStoreIDs.reserve(apps.size());
    for (const TrackedApp& app : apps)
        appStoreIDs.push_back(app.appStoreID);

    CollectionSummary summary;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        const Keyword& keyword = keywords[i];
        // Only this pause ends a run when stop is requested; what was written stays.
        if (i > 0)
            cancellableSleep(m_delay, stop);

        // Any failure of the search, a cancelled transfer included, is this keyword's failure: the
        // pause before the next keyword notices a requested stop.
        std::vector<SearchResult> results;
        try {
            results = m_client.search(keyword.text, keyword.storefront, kSearchLimit, stop);
        } catch (const std::exception&) {
            ++summary.failed;
            continue;
        }

        if (m_pulse) {
            try {
                m_pulse->contribute(keyword.text, keyword.storefront, results, stop);
            } catch (const std::exception&) {
                // Sharing is best effort; the keyword is still stored.
            }
        }

        const auto found = ranks(appStoreIDs, results);
        const std::optional<int> score = difficultyScore(topRatingCounts(results));

        try {
            m_db.write([&](Database& db) {
                const std::int64_t keywordID = keyword.id.value();
                for (const TrackedApp& app : apps) {
                    RankSnapshot snapshot{.keywordID = keywordID, .appID = app.id.value(), .fetchedAt = now};
                    if (const auto it = found.find(app.appStoreID); it != found.end())
                        snapshot.rank = it->second;
                    insert(db, snapshot);
                }
                // Only the difficulty column: other writers may have changed the keyword since it was read.
                if (score)
                    db.execute("UPDATE keyword SET difficulty = ? WHERE id = ?", *score, keywordID);
                recordAppVersions(db, apps, results);
            });
            ++summary.succeeded;
        } catch (const std::exception&) {
            ++summary.failed;
        }
    }
    return summary;
}

} // namespace ostrel
