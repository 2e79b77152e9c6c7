// The alerts the engine reads after an hourly rank run, on a private copy of a seeded benchmark
// database (support/BenchDatabase.h) to which one run is added: 20 own keywords checked, one
// snapshot per tracked app each, all after the seeded history. The watermark is the highest
// snapshot id before the run, as the engine reads it. Each call runs in one read, as the engine runs
// it. shape 1: 2,000 own keywords × 5.5 months; 3: 5,000 own keywords × 3 months.

#include "bench/support/BenchDatabase.h"

#include "OstrelKit/analysis/CompetitorAlert.h"
#include "OstrelKit/analysis/RankAlert.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;
using ostrel::bench::BenchDatabase;

namespace {

namespace fs = std::filesystem;

constexpr int kCheckedKeywords = 20;
const TimePoint kRunStart = BenchDatabase::kNow + 1h;

// The copy with the run added, made once per process and shape and removed at exit.
class RunDatabase {
public:
    explicit RunDatabase(std::int64_t shape)
        : m_path(fs::temp_directory_path()
                 / ("tessik-bench-alerts-" + std::to_string(shape) + "-" + std::to_string(::getpid()) + ".sqlite")),
          m_database(BenchDatabase::copyTo(m_path, BenchDatabase::shape(shape)))
    {
        m_watermark = m_database.write([](Database& db) {
            const std::int64_t watermark = maxRankSnapshotID(db);
            const auto keywords = db.fetchColumn<std::int64_t>("SELECT id FROM keyword WHERE appID = ? ORDER BY id",
                                                               BenchDatabase::kOwnAppID);
            const auto apps = db.fetchColumn<std::int64_t>("SELECT id FROM trackedApp ORDER BY id");
            // Keywords spread over the file, checked 3.5 s apart; ranks chosen so that some own
            // ranks and some competitors cross the top-10 line.
            const std::size_t step = keywords.size() / kCheckedKeywords;
            for (int i = 0; i < kCheckedKeywords; ++i) {
                const TimePoint at = kRunStart + 3500ms * i;
                for (std::size_t a = 0; a < apps.size(); ++a) {
                    RankSnapshot snapshot{.keywordID = keywords[i * step],
                                          .appID = apps[a],
                                          .rank = static_cast<int>(1 + (i * 7 + a * 3) % 40),
                                          .fetchedAt = at};
                    insert(db, snapshot);
                }
            }
            return watermark;
        });
    }
    ~RunDatabase()
    {
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(m_path.string() + suffix, ignored);
    }

    const AppDatabase& database() const { return m_database; }
    std::int64_t watermark() const { return m_watermark; }

private:
    fs::path m_path;
    AppDatabase m_database;
    std::int64_t m_watermark = 0;
};

const RunDatabase& runDatabase(std::int64_t shape)
{
    static std::map<std::int64_t, std::unique_ptr<RunDatabase>> copies;
    auto& copy = copies[shape];
    if (!copy)
        copy = std::make_unique<RunDatabase>(shape);
    return *copy;
}

void BM_RankAlerts(benchmark::State& state)
{
    const RunDatabase& run = runDatabase(state.range(0));
    std::size_t count = 0;
    for (auto _ : state) {
        const auto alerts = run.database().read([&](Database& db) { return rankAlerts(db, run.watermark(), 10); });
        count = alerts.size();
        benchmark::DoNotOptimize(alerts.data());
    }
    state.counters["alerts"] = static_cast<double>(count);
}
BENCHMARK(BM_RankAlerts)->ArgName("shape")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_CompetitorAlerts(benchmark::State& state)
{
    const RunDatabase& run = runDatabase(state.range(0));
    std::size_t count = 0;
    for (auto _ : state) {
        const auto alerts = run.database().read([&](Database& db) { return competitorAlerts(db, run.watermark()); });
        count = alerts.size();
        benchmark::DoNotOptimize(alerts.data());
    }
    state.counters["alerts"] = static_cast<double>(count);
}
BENCHMARK(BM_CompetitorAlerts)->ArgName("shape")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
