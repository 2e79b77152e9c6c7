// Advisor rows and the verdict watch on the seeded benchmark databases (support/BenchDatabase.h):
// the own app's 2,000 keywords (histories of 1 to 12 months) or 5,000 keywords against about a
// million or more Search Ads keyword rows of two organisations, each call in one access as the
// views and the watchdog run it.

#include "bench/support/BenchDatabase.h"

#include "OstrelKit/analysis/AdvisorRow.h"
#include "OstrelKit/analysis/VerdictFlip.h"
#include "OstrelKit/store/Database.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace ostrel;
using ostrel::bench::BenchDatabase;
using ostrel::bench::BenchShape;

namespace {

namespace fs = std::filesystem;

constexpr int kChanges = 20;

// A private copy of the seeded file, removed at exit; the watch writes to it, and one bench reads it
// with no organisation selected.
class CopiedDatabase {
public:
    explicit CopiedDatabase(const std::string& name, const BenchShape& shape = BenchDatabase::kBusy)
        : m_path(fs::temp_directory_path() / ("tessik-bench-" + name + "-" + std::to_string(::getpid()) + ".sqlite")),
          m_database(BenchDatabase::copyTo(m_path, shape))
    {
    }
    ~CopiedDatabase()
    {
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(m_path.string() + suffix, ignored);
    }

    const AppDatabase& database() const { return m_database; }

private:
    fs::path m_path;
    AppDatabase m_database;
};

// orgSelected 1: the seeded organisation selected; 0: none selected, so every organisation's rows
// count. shape: see BenchDatabase::kShapes (0 2,000 keywords × 1 month, 1 × 5.5 months, 2 × 12
// months, 3 5,000 keywords × 3 months).
void BM_AdvisorRows(benchmark::State& state)
{
    const bool selected = state.range(0) != 0;
    const BenchShape& shape = BenchDatabase::shape(state.range(1));
    std::optional<CopiedDatabase> copy;
    if (!selected) {
        copy.emplace("advisor", shape);
        copy->database().write([](Database& db) { db.execute("DELETE FROM asaSelectedOrg"); });
    }
    const AppDatabase database = selected ? BenchDatabase::open(shape) : copy->database();
    std::size_t count = 0;
    std::size_t actionable = 0;
    for (auto _ : state) {
        const auto rows = database.read([](Database& db) {
            return advisorRows(db, BenchDatabase::kOwnAppID, VerdictConfig::defaults(), BenchDatabase::kNow);
        });
        count = rows.size();
        actionable = 0;
        for (const AdvisorRow& row : rows)
            actionable += isActionable(row.verdict) ? 1 : 0;
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(count);
    state.counters["actionable"] = static_cast<double>(actionable);
}
BENCHMARK(BM_AdvisorRows)
    ->ArgNames({"orgSelected", "shape"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({1, 3})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

// One watchdog pass for the own app, in one write: every verdict recomputed, 20 of them changed
// since the last pass (stored as "collecting", now actionable) and written back. Only the write is
// timed; restoring the 20 stored keys before each pass is not.
void BM_VerdictWatch(benchmark::State& state)
{
    static const CopiedDatabase copy("watch");
    const AppDatabase& database = copy.database();
    const std::vector<std::int64_t> changing = database.write([](Database& db) {
        verdictFlips(db, BenchDatabase::kOwnAppID, BenchDatabase::kNow); // every key stored once
        const auto ids = db.fetchColumn<std::int64_t>(
            "SELECT id FROM keyword WHERE appID = ? AND lastVerdict NOT IN ('ok', 'collecting') ORDER BY id",
            BenchDatabase::kOwnAppID);
        if (ids.size() < kChanges)
            throw std::runtime_error("the seeded database has too few actionable keywords");
        std::vector<std::int64_t> picked;
        for (int i = 0; i < kChanges; ++i)
            picked.push_back(ids[ids.size() * static_cast<std::size_t>(i) / kChanges]);
        return picked;
    });

    std::size_t flips = 0;
    for (auto _ : state) {
        database.write([&](Database& db) {
            for (const std::int64_t id : changing)
                db.execute("UPDATE keyword SET lastVerdict = 'collecting' WHERE id = ?", id);
        });
        const auto start = std::chrono::steady_clock::now();
        const auto result = database.write(
            [](Database& db) { return verdictFlips(db, BenchDatabase::kOwnAppID, BenchDatabase::kNow); });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        flips = result.size();
    }
    state.counters["flips"] = static_cast<double>(flips);
}
BENCHMARK(BM_VerdictWatch)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
