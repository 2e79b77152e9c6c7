// The database layer on temporary files: opening and migrating, re-opening, one collector write,
// the migration of a year of history, and the delay of an observation. Medians of five repetitions
// are reported.
#include "bench/support/BenchDatabase.h"

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"
#include "OstrelKit/store/ValueObservation.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>

using namespace ostrel;

namespace {

// ScratchFolder creates a new private directory under the temp folder and removes it, with
// everything inside, when it is destroyed. Each benchmark keeps its database files in its own
// folder, so concurrent or repeated runs never share a path.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // mkdtemp rewrites the trailing six X characters in place, so the pattern must be a
        // writable buffer that ends in exactly those characters.
        std::string pattern = (std::filesystem::temp_directory_path() / "tessik-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        // Once mkdtemp succeeds, the buffer holds the name of the directory it created.
        m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(m_path, ignored);
    }
    std::filesystem::path file(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Removes the database together with SQLite's WAL and shared-memory side files. It uses the
// throwing overload, so a real failure raises, while an absent side file only returns false.
void removeDatabase(const std::filesystem::path& path)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix);
}

void BM_OpenAndMigrateFreshFile(benchmark::State& state)
{
    ScratchFolder folder;
    const auto path = folder.file("fresh.sqlite");
    for (auto _ : state) {
        {
            // The file never exists at this point, so every iteration runs the full migration from
            // an empty database.
            AppDatabase database(DatabaseQueue::open(path));
            benchmark::DoNotOptimize(database);
            // Timing pauses before the block ends, so the destructor that closes the database runs
            // untimed.
            state.PauseTiming(); // closing and removing are not part of opening
        }
        removeDatabase(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndMigrateFreshFile)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ReopenUpToDateFile(benchmark::State& state)
{
    ScratchFolder folder;
    const auto path = folder.file("current.sqlite");
    // The temporary opens and migrates the file once and is destroyed at the end of the statement,
    // so every timed open finds an up-to-date schema.
    AppDatabase(DatabaseQueue::open(path));
    for (auto _ : state) {
        AppDatabase database(DatabaseQueue::open(path));
        benchmark::DoNotOptimize(database);
        state.PauseTiming();
        // Assignment is used instead of leaving scope because the old value must be released
        // between PauseTiming and ResumeTiming.
        database = AppDatabase(DatabaseQueue::inMemory()); // closes the file outside the timing
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReopenUpToDateFile)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One keyword check of the rank collector: a snapshot for each of 50 tracked apps.
void BM_WriteFiftyRankSnapshots(benchmark::State& state)
{
    ScratchFolder folder;
    AppDatabase database(DatabaseQueue::open(folder.file("ranks.sqlite")));
    std::vector<std::int64_t> appIDs;
    std::int64_t keywordID = 0;
    // Setup runs in one write: 50 apps, of which only the first is marked as mine, and one keyword
    // of that first app. The ids are read back from the records, which insert fills in.
    database.write([&](Database& db) {
        for (int i = 0; i < 50; ++i) {
            TrackedApp app{.appStoreID = 1000 + i, .name = "App " + std::to_string(i), .isMine = i == 0};
            insert(db, app);
            appIDs.push_back(*app.id);
        }
        Keyword keyword{.appID = appIDs.front(), .text = "notes", .storefront = "us"};
        insert(db, keyword);
        keywordID = *keyword.id;
    });
    // Each iteration advances the clock by one second, so every write stores 50 snapshots (ranks 1
    // to 50) with a fetchedAt newer than the last.
    auto now = makeUTC(2024, 3, 9, 14, 0, 0);
    for (auto _ : state) {
        now += std::chrono::seconds(1);
        database.write([&](Database& db) {
            int rank = 1;
            for (std::int64_t appID : appIDs) {
                RankSnapshot snapshot{.keywordID = keywordID, .appID = appID, .rank = rank++, .fetchedAt = now};
                insert(db, snapshot);
            }
        });
    }
}
BENCHMARK(BM_WriteFiftyRankSnapshots)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The migration to "v19" (the stored snapshot counts) on a year of history: a copy of the seeded
// 12-month file taken back to "v18" (no count column, no triggers), then migrated. Reported beside
// the time: the keywords whose stored count differs from their snapshots counted afterwards (0).
void BM_MigrateAYearOfHistoryToV19(benchmark::State& state)
{
    ScratchFolder folder;
    const auto path = folder.file("year.sqlite");
    // Starting at -1 makes the counter show -1, not a false 0, if the check never runs.
    std::int64_t mismatches = -1;
    std::int64_t keywords = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(bench::BenchDatabase::path(bench::BenchDatabase::kYear), path,
                                   std::filesystem::copy_options::overwrite_existing);
        auto queue = DatabaseQueue::open(path);
        // Deleting the 'v19' row makes the migrator treat that step as not yet applied, so the
        // timed migrate call below runs it again.
        queue->writeWithoutTransaction([](Database& db) {
            db.executeScript("DROP TRIGGER rankSnapshot_countAdded; DROP TRIGGER rankSnapshot_countRemoved;"
                             "DROP TRIGGER rankSnapshot_countMoved; DROP TRIGGER keyword_countMoved;"
                             "ALTER TABLE keyword DROP COLUMN snapshotCount;"
                             "DELETE FROM ostrelMigration WHERE identifier = 'v19'");
        });
        state.ResumeTiming();

        AppDatabase::migrator().migrate(*queue);

        state.PauseTiming();
        // Each keyword whose stored count differs from its counted snapshots adds 1 to the SUM.
        // For example, a stored 120 against 118 matching rows adds 1.
        std::tie(mismatches, keywords) = queue->read([](Database& db) {
            return *db.fetchOne<std::tuple<std::int64_t, std::int64_t>>(
                "SELECT SUM(snapshotCount != (SELECT COUNT(*) FROM rankSnapshot s WHERE s.keywordID = k.id AND "
                "s.appID = k.appID)), COUNT(*) FROM keyword k");
        });
        // The queue is closed before its files are removed.
        queue.reset();
        removeDatabase(path);
        state.ResumeTiming();
    }
    state.counters["keywords"] = static_cast<double>(keywords);
    state.counters["mismatches"] = static_cast<double>(mismatches);
}
// One iteration only, since each one copies and migrates the whole twelve-month file.
BENCHMARK(BM_MigrateAYearOfHistoryToV19)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the end of a write closure (its commit included) to the observer's callback, less the time
// of the observer's own fetch.
void BM_ObservationDelay(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    ScratchFolder folder;
    AppDatabase database(DatabaseQueue::open(folder.file("observed.sqlite")));
    database.write([](Database& db) {
        TrackedApp app{.appStoreID = 1, .name = "Notes", .isMine = true};
        insert(db, app);
    });

    std::mutex mutex;
    std::condition_variable delivered;
    // expected counts the keywords this loop has inserted. Waiting until lastValue equals it skips
    // any earlier delivery of a smaller count, such as an initial one.
    std::int64_t lastValue = -1;
    Clock::time_point deliveredAt;
    Clock::duration fetchTime{};
    // The fetch times itself so that the loop can subtract its own query time from the measured
    // delay.
    const auto handle = ValueObservation<std::int64_t>([&](Database& db) {
                            const auto start = Clock::now();
                            const auto count = fetchCount<Keyword>(db);
                            fetchTime = Clock::now() - start;
                            return count;
                        })
                            .start(
                                database, [](std::function<void()> deliver) { deliver(); },
                                [&](std::int64_t value) {
                                    const auto now = Clock::now();
                                    std::lock_guard lock(mutex);
                                    lastValue = value;
                                    deliveredAt = now;
                                    delivered.notify_one();
                                });

    std::int64_t expected = 0;
    for (auto _ : state) {
        Clock::time_point committing;
        ++expected;
        database.write([&](Database& db) {
            Keyword keyword{.appID = 1, .text = "term " + std::to_string(expected), .storefront = "us"};
            insert(db, keyword);
            // The stamp is taken at the end of the closure, so the measured delay includes the
            // commit.
            committing = Clock::now();
        });
        std::unique_lock lock(mutex);
        // The predicate guards against spurious wakeups and against deliveries of older counts.
        delivered.wait(lock, [&] { return lastValue == expected; });
        // For example, with the closure ending at 0 µs, delivery at 900 µs and a fetch of 300 µs,
        // the iteration records 600 µs.
        const auto delay = deliveredAt - committing - fetchTime;
        state.SetIterationTime(std::chrono::duration<double>(delay).count());
    }
}
BENCHMARK(BM_ObservationDelay)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
