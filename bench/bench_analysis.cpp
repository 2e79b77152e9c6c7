// Keyword analysis on the seeded benchmark databases (support/BenchDatabase.h): the own app's
// keyword rows on histories of 1 to 12 months and with 5,000 keywords, the movers sheet's query,
// the keyword gap against ten competitors and the daily spend and revenue totals, each in one read
// as the views run them.

#include "bench/support/BenchDatabase.h"

#include "OstrelKit/analysis/DailyTotals.h"
#include "OstrelKit/analysis/GapKeyword.h"
#include "OstrelKit/analysis/KeywordMove.h"
#include "OstrelKit/analysis/KeywordRow.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/Database.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <string>

using namespace ostrel;
using ostrel::bench::BenchDatabase;

namespace {

void shapeArgs(benchmark::internal::Benchmark* bench)
{
    bench->ArgName("shape");
    for (int i = 0; i < static_cast<int>(BenchDatabase::kShapes.size()); ++i)
        bench->Arg(i);
}

// Shapes: 0 2,000 keywords × 1 month, 1 × 5.5 months, 2 × 12 months, 3 5,000 keywords × 3 months.
void BM_KeywordRows(benchmark::State& state)
{
    const AppDatabase database = BenchDatabase::open(BenchDatabase::shape(state.range(0)));
    std::size_t count = 0;
    for (auto _ : state) {
        const auto rows = database.read([](Database& db) { return keywordRows(db, BenchDatabase::kOwnAppID); });
        count = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(count);
}
BENCHMARK(BM_KeywordRows)->Apply(shapeArgs)->Unit(benchmark::kMillisecond);

// For comparison, what the stored count saves: each keyword's snapshots of its app counted at the
// read, as the keyword rows did before; this grows with the history.
void BM_CountingSnapshotsAtRead(benchmark::State& state)
{
    const AppDatabase database = BenchDatabase::open(BenchDatabase::shape(state.range(0)));
    const char* sql = "SELECT (SELECT COUNT(*) FROM rankSnapshot WHERE keywordID = k.id AND appID = :appID)\n"
                      "FROM keyword k WHERE k.appID = :appID";
    std::int64_t total = 0;
    for (auto _ : state) {
        const auto counts
            = database.read([&](Database& db) { return db.fetchColumn<std::int64_t>(sql, BenchDatabase::kOwnAppID); });
        total = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
        benchmark::DoNotOptimize(counts.data());
    }
    state.counters["snapshots"] = static_cast<double>(total);
}
BENCHMARK(BM_CountingSnapshotsAtRead)->Apply(shapeArgs)->Unit(benchmark::kMillisecond);

// The movers sheet: 30 days, limit 50 (and 7 days, whose baseline lies deeper in the history).
void BM_KeywordMovers(benchmark::State& state)
{
    const AppDatabase database = BenchDatabase::open();
    const int days = static_cast<int>(state.range(0));
    std::size_t count = 0;
    for (auto _ : state) {
        const auto moves = database.read([&](Database& db) { return keywordMovers(db, days, BenchDatabase::kNow, 50); });
        count = moves.size();
        benchmark::DoNotOptimize(moves.data());
    }
    state.counters["moves"] = static_cast<double>(count);
}
BENCHMARK(BM_KeywordMovers)->Arg(30)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_KeywordGap(benchmark::State& state)
{
    const AppDatabase database = BenchDatabase::open();
    std::size_t count = 0;
    for (auto _ : state) {
        const auto gap = database.read([](Database& db) { return keywordGap(db, BenchDatabase::kOwnAppID); });
        count = gap.size();
        benchmark::DoNotOptimize(gap.data());
    }
    state.counters["keywords"] = static_cast<double>(count);
}
BENCHMARK(BM_KeywordGap)->Unit(benchmark::kMillisecond);

// The menu-bar extra's totals of yesterday, re-read after every commit to the tables they read,
// on the twelve-month file (the selected organisation's and the other one's ads rows, 90 days).
void BM_TodayTotals(benchmark::State& state)
{
    const AppDatabase database = BenchDatabase::open(BenchDatabase::kYear);
    const std::string yesterday = utcDaysAgo(1, BenchDatabase::kNow);
    for (auto _ : state) {
        const DayTotals totals = database.read([&](Database& db) { return todayTotals(db, yesterday); });
        benchmark::DoNotOptimize(&totals);
    }
}
BENCHMARK(BM_TodayTotals)->Unit(benchmark::kMillisecond);

// The keyword table's spend and revenue chart: the own app's last 30 days.
void BM_DailySeries(benchmark::State& state)
{
    const AppDatabase database = BenchDatabase::open(BenchDatabase::kYear);
    std::size_t count = 0;
    for (auto _ : state) {
        const auto points = database.read(
            [](Database& db) { return dailySeries(db, BenchDatabase::kOwnAppID, 30, BenchDatabase::kNow); });
        count = points.size();
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["points"] = static_cast<double>(count);
}
BENCHMARK(BM_DailySeries)->Unit(benchmark::kMillisecond);

} // namespace
