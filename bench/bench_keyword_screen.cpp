// The keyword screen on the seeded benchmark database (support/BenchDatabase.h): the time from a
// committed write to the table model holding the new rows, with the GUI thread's longest single
// event beside it (the reads must run off that thread). Runs a QApplication on the offscreen
// platform unless another is chosen.
//
// oneMarket/shape:
//   oneMarket 0  the seeded own app: 2,000 keywords, 1,000 each in "us" and "gb"; "us" listed;
//   oneMarket 1  the same app with its "gb" keywords (and their Search Ads rows) moved into "us"
//                under new texts: 2,000 keywords in one market, all listed;
//   shape        BenchDatabase::kShapes: 0 one month of history, 1 5.5 months, 2 twelve months.

#include "bench/support/BenchDatabase.h"

#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/keywords/KeywordScreenController.h"
#include "OstrelApp/keywords/KeywordScreenState.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "OstrelApp/shell/AppContext.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelApp/shell/Engine.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/engine/Clock.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/Database.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <time.h>
#include <unistd.h>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::bench::BenchDatabase;

namespace {

namespace fs = std::filesystem;

// Times every event the GUI thread handles from the outermost notify() in: the longest one is the
// longest the user waits for the window to answer.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        m_longest = std::max(m_longest, timer.nsecsElapsed());
        return handled;
    }

    void resetLongest() { m_longest = 0; }
    double longestMilliseconds() const { return double(m_longest) / 1e6; }

private:
    int m_depth = 0;
    qint64 m_longest = 0;
};

class IdleEngine : public Engine {
public:
    void start() override {}
    void discoverKeywords(const TrackedApp&) override {}
    void collectRanks(const RankRequest&) override {}
    void collectASANow() override {}
    void collectNow() override {}
    void collectRevenueNow() override {}
};

// A private copy of the seeded file, removed at exit.
struct Copy {
    fs::path path;
    AppDatabase database;

    Copy(bool oneMarket, std::int64_t shape)
        : path(fs::temp_directory_path()
               / ("tessik-bench-keywords-" + std::to_string(oneMarket) + "-" + std::to_string(shape) + "-"
                  + std::to_string(::getpid()) + ".sqlite")),
          database(BenchDatabase::copyTo(path, BenchDatabase::shape(shape)))
    {
        if (!oneMarket)
            return;
        database.write([](Database& db) {
            for (const char* sql : {
                     "UPDATE keyword SET storefront = 'us', text = text || ' gb' WHERE appID = ? AND storefront = 'gb'",
                     "UPDATE keywordMetricDay SET storefront = 'us', keywordText = keywordText || ' gb'"
                     " WHERE appID = ? AND storefront = 'gb'",
                     "UPDATE searchTermDay SET storefront = 'us', text = text || ' gb' WHERE appID = ? AND storefront "
                     "= 'gb'",
                 })
                db.execute(sql, BenchDatabase::kOwnAppID);
        });
    }
    ~Copy()
    {
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(path.string() + suffix, ignored);
    }
};

double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

TimedApplication* application()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

void BM_CommitToModel(benchmark::State& state)
{
    const bool oneMarket = state.range(0) != 0;
    const Copy copy(oneMarket, state.range(1));
    const fs::path settings = copy.path.string() + ".conf";

    IdleEngine engine;
    ostrel::app::Preferences preferences(QString::fromStdString(settings.string()));
    AppEvents events;
    const AppContext context{copy.database,
                             &engine,
                             &preferences,
                             &events,
                             nullptr,
                             std::make_shared<InMemorySecretStore>(),
                             std::make_shared<FakeClock>(BenchDatabase::kNow),
                             ServiceEndpoints{},
                             {},
                             {}};
    KeywordScreen screen(context);
    KeywordScreenController& controller = screen.controller();
    const KeywordTableModel& model = *screen.model();

    const auto waitUntil = [](auto done) {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    screen.setAppID(BenchDatabase::kOwnAppID);
    waitUntil([&] {
        return controller.state().rowsData->appID == BenchDatabase::kOwnAppID
            && controller.state().chartData->appID == BenchDatabase::kOwnAppID;
    });
    controller.setSelectedMarket("us");
    const int listed = model.rowCount();

    // Each pass rates one listed keyword anew: the observation re-reads, one row changes.
    const std::int64_t keywordID = model.advisorRow(listed / 2).id();
    int rating = 1;
    const auto rate = [&] {
        rating = rating % 5 + 1;
        std::shared_ptr<const KeywordRowsData> before = controller.state().rowsData;
        copy.database.write(
            [&](Database& db) { db.execute("UPDATE keyword SET relevance = ? WHERE id = ?", rating, keywordID); });
        return before;
    };
    // A running program reads through a warm connection: the first reads of a fresh copy fault in
    // the pages of its memory map.
    for (int warm = 0; warm < 2; ++warm) {
        const auto before = rate();
        waitUntil([&] { return controller.state().rowsData != before; });
    }
    double longest = 0;
    double guiWork = 0;
    for (auto _ : state) {
        const auto before = rate();
        const auto start = std::chrono::steady_clock::now();
        application()->resetLongest();
        const double cpuBefore = threadMilliseconds();
        waitUntil([&] {
            return controller.state().rowsData != before && model.advisorRow(listed / 2).keyword.relevance == rating;
        });
        guiWork += threadMilliseconds() - cpuBefore;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        longest = std::max(longest, application()->longestMilliseconds());
    }
    state.counters["listed"] = listed;
    state.counters["gui_longest_ms"] = longest;
    // The GUI thread's own time per commit: applying the rows, filtering, updating the model.
    state.counters["gui_cpu_ms"] = guiWork / double(state.iterations());

    std::error_code ignored;
    fs::remove(settings, ignored);
}
BENCHMARK(BM_CommitToModel)
    ->ArgNames({"oneMarket", "shape"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({1, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The two reads alone, as each observation runs them on its worker after a commit.
void BM_RowsRead(benchmark::State& state)
{
    const AppDatabase database = BenchDatabase::open(BenchDatabase::shape(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto data = database.read(
            [](Database& db) { return KeywordRowsData::fetch(db, BenchDatabase::kOwnAppID, BenchDatabase::kNow); });
        rows = data.rows.size();
        benchmark::DoNotOptimize(data.cells.data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RowsRead)->ArgName("shape")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ChartRead(benchmark::State& state)
{
    const AppDatabase database = BenchDatabase::open();
    for (auto _ : state) {
        const auto data = database.read(
            [](Database& db) { return KeywordChartData::fetch(db, BenchDatabase::kOwnAppID, BenchDatabase::kNow); });
        benchmark::DoNotOptimize(data.series.data());
    }
}
BENCHMARK(BM_ChartRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
