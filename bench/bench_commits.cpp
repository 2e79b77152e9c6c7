// The rank collector's writes as the engine commits them, on a private copy of the seeded benchmark
// database (support/BenchDatabase.h): 1,000 commits, each one keyword checked for the 11 tracked
// apps (11 snapshots, the difficulty, the apps' versions insert-or-ignored), keywords taken across
// the whole file. Reported beside the median: the slowest commit (also without the time it waited
// for a CPU, which a loaded machine adds), the commits over 5 ms and the largest size the log file
// reached.
//   checkpoints 0  the queue as it is: checkpoints on its own connection and thread;
//               1  SQLite's automatic checkpoint inside the commit that leaves 1,000 pages, as before;
//               2  none at all, for reference: what the machine's disk alone makes commits wait.
//   gapMs          the pause between commits (the engine pauses 3.5 s between keywords); 0 writes
//                  them back to back.

#include "bench/support/BenchDatabase.h"

#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;
using ostrel::bench::BenchDatabase;

namespace {

namespace fs = std::filesystem;

constexpr int kCommits = 1000;

// The time the calling thread spent waiting for a CPU, in milliseconds (/proc/thread-self/schedstat).
// A commit's time less that is what it takes on a quiet machine: running, or blocked on a lock or
// the disk.
double runnableMilliseconds()
{
    std::ifstream stat("/proc/thread-self/schedstat");
    double running = 0;
    double runnable = 0;
    stat >> running >> runnable;
    return runnable / 1e6;
}

void BM_RankWriteCommits(benchmark::State& state)
{
    const std::int64_t checkpoints = state.range(0);
    const auto gap = std::chrono::milliseconds(state.range(1));
    const fs::path path
        = fs::temp_directory_path() / ("tessik-bench-commits-" + std::to_string(::getpid()) + ".sqlite");
    const fs::path log = path.string() + "-wal";
    {
        const AppDatabase database = BenchDatabase::copyTo(path);
        // The copy goes to disk first, so that no checkpoint's sync pays for writing it.
        if (const int file = ::open(path.c_str(), O_RDONLY); file >= 0) {
            ::fsync(file);
            ::close(file);
        }
        // A pragma on the automatic checkpoint replaces the queue's WAL hook.
        if (checkpoints == 1)
            database.read([](Database& db) { db.executeScript("PRAGMA wal_autocheckpoint = 1000"); });
        else if (checkpoints == 2)
            database.read([](Database& db) { db.executeScript("PRAGMA wal_autocheckpoint = 0"); });
        const auto keywords = database.read([](Database& db) {
            return db.fetchColumn<std::int64_t>("SELECT id FROM keyword WHERE appID = ? ORDER BY id",
                                                BenchDatabase::kOwnAppID);
        });
        const auto apps = database.read(
            [](Database& db) { return db.fetchColumn<std::int64_t>("SELECT id FROM trackedApp ORDER BY id"); });

        std::vector<double> milliseconds;
        std::vector<double> withoutWaitingForACPU;
        std::uintmax_t largestLog = 0;
        TimePoint at = BenchDatabase::kNow + 1h;
        std::size_t commit = 0;
        for (auto _ : state) {
            // A stride through the keywords, so each commit touches other pages of the index.
            if (gap.count() > 0)
                std::this_thread::sleep_for(gap);
            const std::int64_t keywordID = keywords[commit * 7919 % keywords.size()];
            ++commit;
            at += 3500ms;
            const double runnableBefore = runnableMilliseconds();
            const auto start = std::chrono::steady_clock::now();
            database.write([&](Database& db) {
                for (std::size_t a = 0; a < apps.size(); ++a) {
                    RankSnapshot snapshot{.keywordID = keywordID,
                                          .appID = apps[a],
                                          .rank = static_cast<int>(1 + (commit + a * 13) % 200),
                                          .fetchedAt = at};
                    insert(db, snapshot);
                }
                db.execute("UPDATE keyword SET difficulty = ? WHERE id = ?", static_cast<int>(1 + commit % 10),
                           keywordID);
                for (const std::int64_t appID : apps)
                    db.execute("INSERT OR IGNORE INTO appVersion (appID, version, releaseDate) VALUES (?, ?, ?)", appID,
                               "1.0", at);
            });
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            const double runnable = runnableMilliseconds() - runnableBefore;
            state.SetIterationTime(took.count());
            milliseconds.push_back(took.count() * 1e3);
            withoutWaitingForACPU.push_back(took.count() * 1e3 - runnable);
            std::error_code error;
            const std::uintmax_t size = fs::file_size(log, error);
            if (!error)
                largestLog = std::max(largestLog, size);
        }
        std::sort(milliseconds.begin(), milliseconds.end());
        state.counters["slowest_ms"] = milliseconds.back();
        state.counters["p99_ms"] = milliseconds[milliseconds.size() * 99 / 100];
        state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
        state.counters["over_5ms"]
            = static_cast<double>(milliseconds.end() - std::upper_bound(milliseconds.begin(), milliseconds.end(), 5.0));
        // On a loaded machine the times above include waiting for a CPU; the slowest without it.
        state.counters["slowest_own_ms"]
            = *std::max_element(withoutWaitingForACPU.begin(), withoutWaitingForACPU.end());
        state.counters["log_max_MiB"] = static_cast<double>(largestLog) / (1024.0 * 1024.0);
    }
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(path.string() + suffix, ignored);
}
BENCHMARK(BM_RankWriteCommits)
    ->ArgNames({"checkpoints", "gapMs"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 20})
    ->Args({1, 20})
    ->Args({2, 20})
    ->Iterations(kCommits)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
