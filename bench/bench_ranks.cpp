// Rank collection on realistic volumes: the stale-keyword selection of the hourly pass on a year of
// history, and the check of one keyword with many tracked apps.

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/collect/AppVersions.h"
#include "OstrelKit/collect/RankCollector.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/DatabaseQueue.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"
#include "bench/support/BenchDatabase.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

const TimePoint kNow = makeUTC(2025, 1, 1, 12);
constexpr double kStaleAge = 72000;        // the hourly pass
constexpr int kKeywords = 1000;
constexpr int kApps = 10;                  // 2 own, 8 competitors
constexpr int kChecks = 438;               // one year at one check per 72,000 s
constexpr auto kCheckInterval = 72000s;

bench::ScratchFolder& folder()
{
    static bench::ScratchFolder instance("ranks");
    return instance;
}

// 1,000 keywords (800 of the own apps, 200 of competitors; every tenth in "de"), 10 tracked apps and
// a year of checks of every keyword: 4,380,000 snapshots. Keyword k was last checked between 0 and
// 40 hours before kNow, so about half of them are stale for the hourly pass. Snapshots are inserted
// in time order, as collection writes them; the lookup index is built afterwards, which is what makes
// the build quick (the index is then as compact as after a VACUUM).
fs::path buildHistory()
{
    const fs::path path = folder().path() / "history.sqlite";
    AppDatabase database(DatabaseQueue::open(path));
    database.write([&](Database& db) {
        std::vector<std::int64_t> apps;
        for (int a = 0; a < kApps; ++a) {
            TrackedApp app{.appStoreID = 1000 + a, .name = "App " + std::to_string(a), .isMine = a < 2};
            insert(db, app);
            apps.push_back(*app.id);
        }
        std::vector<std::int64_t> keywords;
        for (int k = 0; k < kKeywords; ++k) {
            const std::int64_t owner = k < 800 ? apps[static_cast<std::size_t>(k % 2)]
                                               : apps[2 + static_cast<std::size_t>(k % (kApps - 2))];
            Keyword keyword{.appID = owner, .text = "keyword " + std::to_string(k), .storefront = k % 10 ? "us" : "de"};
            insert(db, keyword);
            keywords.push_back(*keyword.id);
        }

        const std::string indexSQL =
            db.fetchOne<std::string>("SELECT sql FROM sqlite_master WHERE name = 'rankSnapshot_lookup'").value();
        db.execute("DROP INDEX rankSnapshot_lookup");

        Statement statement = db.prepare("INSERT INTO rankSnapshot (keywordID, appID, rank, fetchedAt) VALUES (?, ?, ?, ?)");
        for (int check = 0; check < kChecks; ++check) {
            for (int k = 0; k < kKeywords; ++k) {
                // Spread the keywords' last checks over 0 … 40 hours before now.
                const auto offset = std::chrono::seconds((k * 7919) % 1000 * 144);
                const TimePoint at = kNow - offset - (kChecks - 1 - check) * kCheckInterval;
                const std::string fetchedAt = formatDatabaseDateTime(at);
                for (int a = 0; a < kApps; ++a) {
                    const int rank = (k + a * 37 + check) % 250;
                    statement.bind(1, keywords[static_cast<std::size_t>(k)]);
                    statement.bind(2, apps[static_cast<std::size_t>(a)]);
                    if (rank < 200)
                        statement.bind(3, rank + 1);
                    else
                        statement.bind(3, nullptr);
                    statement.bind(4, fetchedAt);
                    statement.execute();
                    statement.reset();
                }
            }
        }
        db.executeScript(indexSQL);
    });
    // No ANALYZE: the application never runs it, so the planner works without statistics here too.
    return path;
}

const fs::path& historyFile()
{
    static const fs::path path = buildHistory();
    return path;
}

void runStaleSelection(benchmark::State& state, const fs::path& file)
{
    AppDatabase database(DatabaseQueue::open(file));
    const double age = static_cast<double>(state.range(0));
    const std::optional<std::int64_t> limit = state.range(1) >= 0 ? std::optional<std::int64_t>(state.range(1)) : std::nullopt;
    const TimePoint cutoff = kNow - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                        std::chrono::duration<double>(age));
    std::size_t selected = 0;
    for (auto _ : state) {
        const auto keywords = database.read([&](Database& db) {
            return staleKeywords(db, cutoff, std::nullopt, std::nullopt, limit);
        });
        selected = keywords.size();
        benchmark::DoNotOptimize(keywords.data());
    }
    state.counters["selected"] = static_cast<double>(selected);
}

// The hourly pass: {age 72,000 s, limit 20}; the menu-bar refresh without a limit; age 0 (every
// keyword stale) as the worst case.
void BM_StaleKeywords(benchmark::State& state) { runStaleSelection(state, historyFile()); }
BENCHMARK(BM_StaleKeywords)
    ->Args({static_cast<std::int64_t>(kStaleAge), 20})
    ->Args({static_cast<std::int64_t>(kStaleAge), -1})
    ->Args({0, 20})
    ->Unit(benchmark::kMillisecond);

// The keyword table's refresh: age 0 (every keyword of the filter is stale), one own app, one
// market: the 320 "us" keywords of the first app.
void runTableRefresh(benchmark::State& state, const fs::path& file)
{
    AppDatabase database(DatabaseQueue::open(file));
    const std::int64_t appID = database.read([](Database& db) {
        return db.fetchOne<std::int64_t>("SELECT id FROM trackedApp WHERE appStoreID = 1000").value();
    });
    std::size_t selected = 0;
    for (auto _ : state) {
        const auto keywords = database.read(
            [&](Database& db) { return staleKeywords(db, kNow, appID, std::string("us"), std::nullopt); });
        selected = keywords.size();
        benchmark::DoNotOptimize(keywords.data());
    }
    state.counters["selected"] = static_cast<double>(selected);
}

void BM_TableRefresh(benchmark::State& state) { runTableRefresh(state, historyFile()); }
BENCHMARK(BM_TableRefresh)->Unit(benchmark::kMillisecond);

// A transport that answers every request with the same body.
class CannedHttpClient : public HttpClient {
public:
    explicit CannedHttpClient(Bytes body) : m_body(std::move(body)) {}
    Bytes data(const Url&, std::stop_token) override { return m_body; }
    Bytes post(const Url&, const Headers&, const std::optional<Bytes>&, std::stop_token) override { return {}; }
    Bytes get(const Url&, const Headers&, std::stop_token) override { return m_body; }
    HttpResponse postForResponse(const Url&, const Headers&, const std::optional<Bytes>&, std::stop_token) override
    {
        return {{}, 200};
    }
    Bytes patch(const Url&, const Headers&, const std::optional<Bytes>&, std::stop_token) override { return {}; }

private:
    Bytes m_body;
};

// 200 results in which the 50 tracked apps appear every fourth place, each with a version.
std::string searchReplyWithTrackedApps(int trackedApps)
{
    nlohmann::json results = nlohmann::json::array();
    for (int i = 0; i < 200; ++i) {
        const bool tracked = i % 4 == 0 && i / 4 < trackedApps;
        nlohmann::json result{{"trackId", tracked ? 5000 + i / 4 : 90000 + i},
                              {"trackName", "App " + std::to_string(i)},
                              {"userRatingCount", 100 * (i + 1)},
                              {"version", "1." + std::to_string(i % 7)},
                              {"currentVersionReleaseDate", "2024-11-02T08:00:00Z"},
                              {"artworkUrl512", "https://example.test/icon.png"},
                              {"genres", {"Productivity"}}};
        results.push_back(std::move(result));
    }
    return nlohmann::json{{"resultCount", 200}, {"results", results}}.dump();
}

// One keyword check with 50 tracked apps on a database file: reading the keyword and the apps,
// decoding a 200-result reply, and the write of 50 snapshots, the difficulty and the versions in one
// transaction. An upper bound of the write alone.
void BM_OneKeywordCheckWith50Apps(benchmark::State& state)
{
    constexpr int kTracked = 50;
    const fs::path path = folder().path() / "one-keyword.sqlite";
    fs::remove(path);
    AppDatabase database(DatabaseQueue::open(path));
    database.write([&](Database& db) {
        std::int64_t first = 0;
        for (int a = 0; a < kTracked; ++a) {
            TrackedApp app{.appStoreID = 5000 + a, .name = "App " + std::to_string(a), .isMine = a == 0};
            insert(db, app);
            if (a == 0)
                first = *app.id;
        }
        Keyword keyword{.appID = first, .text = "habit tracker", .storefront = "us"};
        insert(db, keyword);
    });
    const auto http = std::make_shared<CannedHttpClient>(searchReplyWithTrackedApps(kTracked));
    const RankCollector collector(database, ITunesClient(http, Url("https://itunes.example.test")), 0s);

    for (auto _ : state) {
        const CollectionSummary summary = collector.collectAll(kNow);
        if (summary.succeeded != 1)
            throw std::runtime_error("the keyword check failed");
    }
}
BENCHMARK(BM_OneKeywordCheckWith50Apps)->Unit(benchmark::kMicrosecond);

// The write of such a check alone, statement for statement as the collector issues it: 50 snapshot
// inserts, the difficulty update and the version inserts (all already recorded after the first
// iteration, as in steady use), in one transaction.
void BM_KeywordWriteWith50Apps(benchmark::State& state)
{
    constexpr int kTracked = 50;
    const fs::path path = folder().path() / "keyword-write.sqlite";
    fs::remove(path);
    AppDatabase database(DatabaseQueue::open(path));
    std::vector<TrackedApp> apps;
    std::int64_t keywordID = 0;
    database.write([&](Database& db) {
        for (int a = 0; a < kTracked; ++a) {
            TrackedApp app{.appStoreID = 5000 + a, .name = "App " + std::to_string(a), .isMine = a == 0};
            insert(db, app);
            apps.push_back(app);
        }
        Keyword keyword{.appID = *apps.front().id, .text = "habit tracker", .storefront = "us"};
        insert(db, keyword);
        keywordID = *keyword.id;
    });
    const auto results = SearchResponse::decode(searchReplyWithTrackedApps(kTracked)).results;
    std::vector<std::int64_t> appStoreIDs;
    for (const TrackedApp& app : apps)
        appStoreIDs.push_back(app.appStoreID);
    const auto found = ranks(appStoreIDs, results);

    for (auto _ : state) {
        database.write([&](Database& db) {
            for (const TrackedApp& app : apps) {
                RankSnapshot snapshot{.keywordID = keywordID, .appID = *app.id, .rank = found.at(app.appStoreID),
                                      .fetchedAt = kNow};
                insert(db, snapshot);
            }
            db.execute("UPDATE keyword SET difficulty = ? WHERE id = ?", 5, keywordID);
            recordAppVersions(db, apps, results);
        });
    }
}
BENCHMARK(BM_KeywordWriteWith50Apps)->Unit(benchmark::kMicrosecond);

// The decoding part of the check above, to tell it from the database work.
void BM_DecodeSearchReply(benchmark::State& state)
{
    const std::string body = searchReplyWithTrackedApps(50);
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchResponse::decode(body));
}
BENCHMARK(BM_DecodeSearchReply)->Unit(benchmark::kMicrosecond);

} // namespace
