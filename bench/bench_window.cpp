// The main window as the program runs it, on a copy of a seeded benchmark file
// (support/BenchDatabase.h): the whole program (engine, main window, keyword screen, onboarding
// cover, settings window) built as `tessik` builds it, with a transport that fails at once in place
// of the network and the clock at the file's kNow. Every figure is CPU time of the GUI thread
// (CLOCK_THREAD_CPUTIME_ID): the machine is shared, and wall time there mostly measures waiting
// for a core. Runs on the offscreen platform with one 2560 × 1440 screen unless another platform
// is chosen.
//
// BM_WindowRound/width/height/resize: one round of the window's own work with the keyword screen
//   filled (the 5.5-month file): resize 1 changes the size (between width × height and 16 × 10 px less, as a drag of
//   the corner does: resize, layout, paint of the whole window), resize 0 lays out and paints every
//   widget again at an unchanged size. The reported time is the round's GUI-thread CPU time.
// BM_StartToFilledScreen/shape: from building the program to the keyword screen painted with its
//   rows at 1440 × 900; counters: `build_cpu_ms` (the program built and shown, before the event
//   loop), `longest_event_ms` (the longest single event the GUI thread handled), `over_33ms` (events
//   longer than two frames). The longest events are listed on stderr. Process-wide first uses
//   (fonts, style) are paid by the first repetition only: run it in a process of its own, e.g.
//   --benchmark_filter=StartToFilled --benchmark_repetitions=1.
// BM_ThemeSwitch/width/height: the "appearanceOverride" preference written "dark" and "light" in
//   turn, as the sidebar's switch writes it, with the keyword screen filled (the 5.5-month file). A
//   round is the switch and the paint of the window that follows it; counters: `round_ms` and
//   `switch_ms` (the write alone: the one event a click on the switch is) as medians over the
//   rounds, `switch_max_ms` the longest switch; `switch_wall_ms` and `round_wall_ms` the same
//   medians in wall time (what the GUI waits for besides its own work, the disk among it).
// BM_BackdropCanvas/dark/dpr: the backdrop's shared canvas rendered once (CPU time).

#include "bench/support/BenchDatabase.h"

#include "OstrelApp/app/Application.h"
#include "OstrelApp/design/AmbientBackground.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/keywords/KeywordScreenController.h"
#include "OstrelApp/keywords/KeywordScreenState.h"
#include "OstrelApp/keywords/KeywordTable.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/engine/Clock.h"
#include "OstrelKit/engine/Notifier.h"
#include "OstrelKit/engine/ServicePasses.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLayout>
#include <QMetaEnum>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::bench::BenchDatabase;

namespace {

namespace fs = std::filesystem;

double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One event the GUI thread handled from the outermost notify() in.
struct TimedEvent {
    double cpuMs;
    double wallMs;
    QString what;
};

// Times every event the GUI thread handles from the outermost notify() in, by the thread's CPU
// time; keeps the longest ones.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        if (m_depth++ > 0 || !m_recording) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const int type = event->type();
        const QString receiverName = receiver ? QString::fromLatin1(receiver->metaObject()->className())
                                                    + (receiver->objectName().isEmpty()
                                                           ? QString()
                                                           : QStringLiteral(" \"%1\"").arg(receiver->objectName()))
                                              : QStringLiteral("?");
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = threadMilliseconds();
        const bool handled = QApplication::notify(receiver, event);
        const double cpu = threadMilliseconds() - cpuBefore;
        --m_depth;
        if (cpu > 33)
            ++m_over;
        if (cpu > 5) {
            const char* typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
            m_events.push_back({cpu, double(wall.nsecsElapsed()) / 1e6,
                                QStringLiteral("%1 to %2").arg(QString::fromLatin1(typeName ? typeName : "?"),
                                                               receiverName)});
        }
        m_longest = std::max(m_longest, cpu);
        return handled;
    }

    void startRecording()
    {
        m_recording = true;
        m_longest = 0;
        m_over = 0;
        m_events.clear();
    }
    void stopRecording() { m_recording = false; }
    // Paint events to any widget so far.
    std::int64_t paints() const { return m_paints; }
    double longestMs() const { return m_longest; }
    int over33() const { return m_over; }
    // The events over 5 ms, longest first.
    std::vector<TimedEvent> longEvents() const
    {
        auto sorted = m_events;
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.cpuMs > b.cpuMs; });
        return sorted;
    }

private:
    int m_depth = 0;
    bool m_recording = false;
    double m_longest = 0;
    int m_over = 0;
    std::int64_t m_paints = 0;
    std::vector<TimedEvent> m_events;
};

TimedApplication* application()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

// No network here: every request fails at once, as with the computer offline.
class OfflineHttpClient : public HttpClient {
public:
    Bytes data(const Url&, std::stop_token) override { throw TransportError("offline"); }
    Bytes get(const Url&, const Headers&, std::stop_token) override { throw TransportError("offline"); }
    Bytes post(const Url&, const Headers&, const std::optional<Bytes>&, std::stop_token) override
    {
        throw TransportError("offline");
    }
};

struct Silent : Notifier {
    void post(const std::string&, const std::string&) override {}
};

// Calls `painted` after each paint event of one widget.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<void()> painted) : QObject(widget), m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted();
        return false;
    }

private:
    std::function<void()> m_painted;
};

template<class Done>
void waitUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Counts the paints of a window's background: the whole window is painted by the time it is.
class WindowPaints {
public:
    explicit WindowPaints(MainWindow& window) : m_watch(window.centralWidget(), [this] { ++m_paints; }) {}

    void waitForNext() const
    {
        const int before = m_paints;
        waitUntil([&] { return m_paints > before; });
    }

private:
    int m_paints = 0;
    PaintWatch m_watch;
};

// The program on a private copy of a seeded file, removed at the end.
class Program {
public:
    explicit Program(std::int64_t shape)
        : m_path(fs::temp_directory_path()
                 / ("tessik-bench-window-" + std::to_string(shape) + "-" + std::to_string(::getpid()) + ".sqlite")),
          m_database(BenchDatabase::copyTo(m_path, BenchDatabase::shape(shape)))
    {
    }

    ~Program()
    {
        m_shell.reset();
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(m_path.string() + suffix, ignored);
        fs::remove(m_path.string() + ".conf", ignored);
    }

    // Builds and shows the program as `tessik` does.
    void start()
    {
        EngineDependencies engine{.db = m_database};
        const auto transport = std::make_shared<OfflineHttpClient>();
        engine.http = [transport] { return std::static_pointer_cast<HttpClient>(transport); };
        engine.secrets = std::make_shared<InMemorySecretStore>();
        engine.notifier = std::make_shared<Silent>();
        engine.clock = std::make_shared<FakeClock>(BenchDatabase::kNow);
        engine.passes = std::make_shared<ServicePasses>();
        engine.log = [](const std::string&) {};
        m_preferences = std::make_shared<app::Preferences>(QString::fromStdString(m_path.string() + ".conf"));
        m_shell = std::make_unique<Application>(
            Application::Setup{std::move(engine), m_preferences, [](const QUrl&) {}, false});
        m_shell->show();
        m_screen = m_shell->mainWindow()->findChild<KeywordScreen*>();
    }

    MainWindow& window() const { return *m_shell->mainWindow(); }
    app::Preferences& preferences() const { return *m_preferences; }

    // The own app's rows and chart are in the screen.
    bool filled() const
    {
        const KeywordScreenState& state = m_screen->controller().state();
        return state.rowsData && state.rowsData->appID == BenchDatabase::kOwnAppID && state.chartData
            && state.chartData->appID == BenchDatabase::kOwnAppID && m_screen->model()->rowCount() > 0;
    }

    KeywordTable* table() const { return m_screen->table(); }

private:
    fs::path m_path;
    AppDatabase m_database;
    std::shared_ptr<app::Preferences> m_preferences;
    std::unique_ptr<Application> m_shell;
    KeywordScreen* m_screen = nullptr;
};

void BM_WindowRound(benchmark::State& state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const bool resize = state.range(2) != 0;
    Program program(1);
    program.start();
    waitUntil([&] { return program.filled(); });
    MainWindow& window = program.window();
    // A round ends with the window's background painted: the whole window is painted by then.
    const WindowPaints paints(window);
    window.resize(size);
    paints.waitForNext();

    const QSize smaller = size - QSize(16, 10);
    bool small = false;
    double total = 0;
    const std::int64_t paintsBefore = application()->paints();
    for (auto _ : state) {
        const double before = threadMilliseconds();
        if (resize) {
            small = !small;
            window.resize(small ? smaller : size);
        } else {
            // Every widget painted again, and the layouts run again, as after a resize.
            window.centralWidget()->layout()->invalidate();
            for (QWidget* widget : window.findChildren<QWidget*>())
                widget->update();
        }
        paints.waitForNext();
        const double cpu = threadMilliseconds() - before;
        total += cpu;
        state.SetIterationTime(cpu / 1e3);
    }
    state.counters["cpu_ms"] = total / double(state.iterations());
    // Widgets painted per round: the whole window, not the background alone.
    state.counters["paints"] = double(application()->paints() - paintsBefore) / double(state.iterations());
}
BENCHMARK(BM_WindowRound)
    ->ArgNames({"width", "height", "resize"})
    ->Args({1440, 900, 0})
    ->Args({1440, 900, 1})
    ->Args({2560, 1440, 0})
    ->Args({2560, 1440, 1})
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_StartToFilledScreen(benchmark::State& state)
{
    for (auto _ : state) {
        Program program(state.range(0));
        application()->startRecording();
        const double before = threadMilliseconds();
        program.start();
        const double built = threadMilliseconds() - before;
        MainWindow& window = program.window();
        // The rows on screen: the list painted while they were there.
        bool shown = false;
        const PaintWatch watch(program.table()->viewport(), [&] { shown = shown || program.filled(); });
        waitUntil([&] { return shown; });
        application()->stopRecording();
        state.SetIterationTime((threadMilliseconds() - before) / 1e3);
        state.counters["build_cpu_ms"] = built;
        state.counters["longest_event_ms"] = application()->longestMs();
        state.counters["over_33ms"] = application()->over33();
        state.counters["width"] = window.width();
        state.counters["height"] = window.height();
        std::fprintf(stderr, "built and shown: %.1f ms CPU; events over 5 ms of CPU (CPU, wall):\n", built);
        for (const TimedEvent& event : application()->longEvents())
            std::fprintf(stderr, "  %6.1f %6.1f  %s\n", event.cpuMs, event.wallMs, qPrintable(event.what));
    }
}
BENCHMARK(BM_StartToFilledScreen)->ArgName("shape")->Arg(2)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_ThemeSwitch(benchmark::State& state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    Program program(1);
    program.start();
    waitUntil([&] { return program.filled(); });
    MainWindow& window = program.window();
    const WindowPaints paints(window);
    window.resize(size);
    paints.waitForNext();

    bool dark = Theme::instance().isDark();
    std::vector<double> rounds;
    std::vector<double> switches;
    std::vector<double> wallRounds;
    std::vector<double> wallSwitches;
    for (auto _ : state) {
        dark = !dark;
        QElapsedTimer wall;
        wall.start();
        const double before = threadMilliseconds();
        program.preferences().setString(preference_key::appearanceOverride, dark ? "dark" : "light");
        const double switched = threadMilliseconds();
        wallSwitches.push_back(double(wall.nsecsElapsed()) / 1e6);
        paints.waitForNext();
        const double cpu = threadMilliseconds() - before;
        wallRounds.push_back(double(wall.nsecsElapsed()) / 1e6);
        if (Theme::instance().isDark() != dark)
            state.SkipWithError("the scheme did not follow the preference");
        rounds.push_back(cpu);
        switches.push_back(switched - before);
        state.SetIterationTime(cpu / 1e3);
    }
    state.counters["round_ms"] = median(rounds);
    state.counters["switch_ms"] = median(switches);
    state.counters["round_wall_ms"] = median(wallRounds);
    state.counters["switch_wall_ms"] = median(wallSwitches);
    state.counters["switch_max_ms"] = switches.empty() ? 0 : *std::max_element(switches.begin(), switches.end());
}
// An even count: as many switches to dark as to light.
BENCHMARK(BM_ThemeSwitch)
    ->ArgNames({"width", "height"})
    ->Args({1440, 900})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The backdrop's glows rendered once (on the canvas's own thread in the program), light and dark,
// at one and two device pixels per pixel.
void BM_BackdropCanvas(benchmark::State& state)
{
    const auto scheme = state.range(0) ? Theme::Scheme::Dark : Theme::Scheme::Light;
    const qreal dpr = qreal(state.range(1));
    for (auto _ : state) {
        const double before = threadMilliseconds();
        const QImage canvas = AmbientCanvas::render(scheme, dpr);
        benchmark::DoNotOptimize(canvas.constBits());
        state.SetIterationTime((threadMilliseconds() - before) / 1e3);
    }
}
BENCHMARK(BM_BackdropCanvas)
    ->ArgNames({"dark", "dpr"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // One desktop-sized screen: the offscreen platform's own is 800 × 800, smaller than the window.
    const fs::path screen = fs::temp_directory_path() / ("tessik-bench-screen-" + std::to_string(::getpid()) + ".json");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        QFile file(QString::fromStdString(screen.string()));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 2560, "height": 1440,
                              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                < 0)
            return 1;
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray::fromStdString(screen.string()));
    }
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove(screen, ignored);
    return 0;
}
