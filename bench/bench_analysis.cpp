// Keyword analysis on the seeded benchmark database (support/BenchDatabase.h): the own app's keyword
// rows, the movers sheet's query and the keyword gap against ten competitors, each in one read as
// the views run them.

#include "bench/support/BenchDatabase.h"

#include "OstrelKit/analysis/GapKeyword.h"
#include "OstrelKit/analysis/KeywordMove.h"
#include "OstrelKit/analysis/KeywordRow.h"
#include "OstrelKit/store/Database.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace ostrel;
using ostrel::bench::BenchDatabase;

namespace {

// Arg: the connection's page cache in KiB, 0 for SQLite's default (2 MiB, what the application
// uses). Most of the time is the per-keyword snapshot count and the seeks of the two newest
// snapshots; a cache that holds the app's part of the snapshot index saves re-reading it.
void BM_KeywordRows(benchmark::State& state)
{
    const AppDatabase database = BenchDatabase::open();
    if (state.range(0) > 0)
        database.read([&](Database& db) { db.executeScript("PRAGMA cache_size = -" + std::to_string(state.range(0))); });
    std::size_t count = 0;
    for (auto _ : state) {
        const auto rows = database.read([](Database& db) { return keywordRows(db, BenchDatabase::kOwnAppID); });
        count = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(count);
}
BENCHMARK(BM_KeywordRows)->Arg(0)->Arg(65536)->Unit(benchmark::kMillisecond);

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

} // namespace
