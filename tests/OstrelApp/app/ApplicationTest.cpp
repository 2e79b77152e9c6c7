#include "OstrelApp/app/Application.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/keywords/BarButton.h"
#include "OstrelApp/keywords/ChartSection.h"
#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/keywords/KeywordTable.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "OstrelApp/keywords/KeywordTopBar.h"
#include "OstrelApp/keywords/KpiRow.h"
#include "OstrelApp/keywords/VerdictStrip.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/mainwindow/WindowPlacement.h"
#include "OstrelApp/onboarding/SetupChecklist.h"
#include "OstrelApp/settings/OstrelSettingsView.h"
#include "OstrelApp/settings/PickBanner.h"
#include "OstrelApp/shell/CoreEngine.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelApp/tray/MenuBarExtra.h"
#include "OstrelApp/tray/MenuBarView.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/engine/Notifier.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/RevenueDay.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/OstrelApp/support/DesktopScreen.h"
#include "tests/OstrelApp/support/Gallery.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>

using namespace ostrel;
using namespace ostrel::app;
using namespace std::chrono_literals;

namespace {

// The hourly Search Ads pass holds its engine thread until the engine stops, as a slow request would.
class HoldingPasses : public CollectionPasses {
public:
    void collectDueASA(PassHost& host, TimePoint) override
    {
        // A program started again on the same files enters again.
        if (!announced.exchange(true))
            entered.set_value();
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait(lock, host.stopToken(), [] { return false; });
        leftAfterStop = host.stopToken().stop_requested();
    }

    std::promise<void> entered;
    std::atomic<bool> announced = false;
    std::atomic<bool> leftAfterStop = false;
};

struct Silent : Notifier {
    void post(const std::string&, const std::string&) override {}
};

// A database on disk, as the program opens it, with an own app, a competitor, keywords and
// yesterday's revenue; the program's pieces around it made of fakes (no network, no keyring).
struct Program {
    ostrel::test::TempDir dir;
    AppDatabase db = AppDatabase::onDisk(dir.path());
    std::shared_ptr<HoldingPasses> passes = std::make_shared<HoldingPasses>();
    std::shared_ptr<app::Preferences> preferences
        = std::make_shared<app::Preferences>(QString::fromStdString((dir / "Tessik.conf").string()));
    std::shared_ptr<ostrel::test::FakeHttpClient> http = std::make_shared<ostrel::test::FakeHttpClient>();

    Program()
    {
        db.write([](Database& d) {
            TrackedApp mine{std::nullopt,       1002, "Sleep Sounds", true, "https://example.com/sleep.png",
                            "com.example.sleep"};
            TrackedApp rival{std::nullopt,      1001, "Calm Waves", false, "https://example.com/calm.png",
                             "com.example.calm"};
            insert(d, mine);
            insert(d, rival);
            for (const char* text : {"sleep", "rain sounds", "white noise"}) {
                Keyword keyword;
                keyword.appID = *mine.id;
                keyword.text = text;
                keyword.storefront = "us";
                insert(d, keyword);
            }
            RevenueDay revenue{std::nullopt, *mine.id, utcDaysAgo(1, std::chrono::system_clock::now()), "48.2", 3};
            insert(d, revenue);
        });
        preferences->setBool(preference_key::onboardingComplete, true);
    }

    // The own app's keywords made up to 30, and a month of Search Ads spend on a few of them: the
    // chart and the verdict strip show.
    void seedThirtyKeywordsWithAds()
    {
        const auto now = std::chrono::system_clock::now();
        db.write([&](Database& d) {
            const std::int64_t app = *d.fetchOne<std::int64_t>("SELECT id FROM trackedApp WHERE isMine = 1");
            for (int i = 1; i <= 27; ++i) {
                Keyword keyword;
                keyword.appID = app;
                keyword.text = "sleep aid " + std::to_string(i);
                keyword.storefront = "us";
                keyword.popularity = 1 + i % 5;
                keyword.difficulty = 1 + i % 9;
                insert(d, keyword);
            }
            for (const char* text : {"sleep", "rain sounds", "sleep aid 3", "sleep aid 8"}) {
                for (int day = 29; day >= 0; --day) {
                    KeywordMetricDay row{.appID = app,
                                         .campaignID = 1,
                                         .keywordText = text,
                                         .storefront = "us",
                                         .day = utcDaysAgo(day, now),
                                         .spend = std::to_string(2 + day % 5),
                                         .taps = day % 3,
                                         .installs = day % 4 == 0 ? 1 : 0,
                                         .matchType = std::string("EXACT"),
                                         .activeAd = true,
                                         .suggestedBidMax = std::string("1.80"),
                                         .orgID = 1};
                    upsert(d, row);
                }
            }
        });
    }

    std::unique_ptr<Application> start(bool tray)
    {
        EngineDependencies engine{.db = db};
        engine.http = [http = http] { return std::static_pointer_cast<HttpClient>(http); };
        engine.secrets = std::make_shared<InMemorySecretStore>();
        engine.notifier = std::make_shared<Silent>();
        engine.pacing = EnginePacing{0ms, 0ms, 0ms, 0ns, std::chrono::hours(1), std::chrono::hours(1)};
        engine.passes = passes;
        engine.log = [](const std::string&) {};
        auto shell = std::make_unique<Application>(
            Application::Setup{std::move(engine), preferences, [](const QUrl&) {}, tray});
        shell->show();
        return shell;
    }
};

// Runs the program's event loop until it quits; a loop still running after 20 s fails instead of
// hanging the suite.
int runUntilQuit()
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    return QApplication::exec();
}

QAbstractButton* panelButton(Application& shell, const char* name)
{
    return shell.menuBarExtra()->panel()->findChild<QAbstractButton*>(QLatin1String(name));
}

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    void startsAndStopsCleanlyOnASeededDatabase()
    {
        Program program;
        auto shell = program.start(true);
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Tessik"));
        // A first start: 1440 × 900 in the middle of a desktop screen.
        QCOMPARE(window->geometry(), firstStartGeometry(QGuiApplication::primaryScreen()->availableGeometry()));
        QCOMPARE(window->size(), QSize(1440, 900));
        QTRY_COMPARE(window->apps().size(), std::size_t(2));
        // The window started the engine: its first cycle is under way.
        program.passes->entered.get_future().wait();
        QTRY_VERIFY(shell->engine().state().lastRankSummary.has_value());
        // Beside the sidebar: the keyword screen of the own app the window selected.
        auto* screen = window->findChild<KeywordScreen*>();
        QVERIFY(screen && screen->isVisible());
        QTRY_COMPARE(screen->model()->rowCount(), 3);
        // The app record is read apart from the rows, so either may come first.
        QTRY_COMPARE(screen->state().appName, QStringLiteral("Sleep Sounds"));

#ifdef OSTREL_GALLERY_DIR
        QDir out(QStringLiteral(OSTREL_GALLERY_DIR));
        QVERIFY(out.mkpath(QStringLiteral(".")));
        for (const char* scheme : {"light", "dark"}) {
            program.preferences->setString(preference_key::appearanceOverride, scheme);
            QApplication::processEvents();
            // Sections that just showed or hid themselves are laid out before the picture.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            ostrel::app::test::saveGalleryPicture(window, out, QStringLiteral("program"), QLatin1String(scheme));
        }
        program.preferences->remove(preference_key::appearanceOverride);
#endif

        // Quit from the tray panel, inside the running event loop, as a user would.
        QTimer::singleShot(0, shell.get(), [&] {
            shell->menuBarExtra()->openPanel();
            QTest::mouseClick(panelButton(*shell, "quitRow"), Qt::LeftButton);
        });
        QCOMPARE(runUntilQuit(), 0);
        shell.reset();

        // Every engine thread ended before the shell was gone; the database is intact.
        QVERIFY(program.passes->leftAfterStop);
        QCOMPARE(program.passes.use_count(), 1L);
        const auto apps
            = program.db.read([](Database& d) { return d.fetchOne<std::int64_t>("SELECT COUNT(*) FROM trackedApp"); });
        QCOMPARE(apps.value_or(0), std::int64_t(2));
        QVERIFY(std::filesystem::exists(program.dir / "Tessik" / "ostrel.sqlite"));
    }

    void keywordScreenFitsTheWindow()
    {
        Program program;
        program.seedThirtyKeywordsWithAds();
        auto shell = program.start(true);
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* screen = window->findChild<KeywordScreen*>();
        QVERIFY(screen);
        QTRY_COMPARE(screen->model()->rowCount(), 30);
        QTRY_VERIFY(screen->chartSection()->mode() == ChartSectionMode::chart);
        auto* checklist = window->findChild<SetupChecklist*>();
        QVERIFY(checklist && checklist->isShown());
        KeywordTable* table = screen->table();
        const auto inView = [&](KeywordColumn column) {
            return table->viewport()->rect().contains(table->visualRect(screen->model()->index(0, int(column))));
        };
        const auto settle = [] {
            for (int i = 0; i < 3; ++i) {
                QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QApplication::processEvents();
            }
        };
#ifdef OSTREL_GALLERY_DIR
        QDir out(QStringLiteral(OSTREL_GALLERY_DIR));
        QVERIFY(out.mkpath(QStringLiteral(".")));
#endif

        const QSize smallest = window->minimumSize();
        for (const QSize size : {QSize(1280, 800), QSize(1100, 680), smallest}) {
            window->resize(size);
            settle();
            QVERIFY(screen->verdictStrip()->isVisible() && checklist->isVisible() && window->menuBar()->isVisible());
            const QString where = QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
            QCOMPARE(window->size(), size);
            // (The smallest window is here for its pictures: text elides, nothing is cut.)
            QVERIFY2(size == smallest || (inView(KeywordColumn::keyword) && inView(KeywordColumn::verdict)),
                     qPrintable(where));
            auto* gap = screen->topBar()->findChild<BarButton*>(QStringLiteral("gap"));
            if (size.width() >= 1280) {
                // Every column in view, no sideways scrolling, six rows or more.
                QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
                for (int column = 0; column < kKeywordColumnCount; ++column)
                    QVERIFY2(inView(KeywordColumn(column)), qPrintable(keywordColumnLabel(KeywordColumn(column))));
                QVERIFY2(table->viewport()->height() >= 6 * int(kKeywordRowHeight),
                         qPrintable(QString::number(table->viewport()->height())));
                QVERIFY(!gap->isCompact());
            } else {
                QVERIFY(gap->isCompact());
            }
#ifdef OSTREL_GALLERY_DIR
            for (const char* scheme : {"light", "dark"}) {
                program.preferences->setString(preference_key::appearanceOverride, scheme);
                settle();
                // Checked as it is saved: no cut text (the KPI cards and titles elide), no overlap,
                // and no sideways scroll from 1280 wide.
                const QString name = QStringLiteral("keywords-window-")
                    + (size == smallest ? QStringLiteral("minimum")
                                        : QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
                ostrel::app::test::saveGalleryPicture(window, out, name, QLatin1String(scheme));
            }
            program.preferences->remove(preference_key::appearanceOverride);
#endif
        }
    }

    void theWindowOpensWhereItWasLeft()
    {
        Program program;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect left(screen.left() + 30, screen.top() + 20, 1150, 760);
        {
            auto shell = program.start(true);
            MainWindow* window = shell->mainWindow();
            QCOMPARE(window->geometry(), firstStartGeometry(screen));
            QVERIFY(window->minimumSize().width() <= left.width() && window->minimumSize().height() <= left.height());
            window->setGeometry(left);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // The program ends with the window open.
        }
        {
            auto shell = program.start(true);
            QCOMPARE(shell->mainWindow()->geometry(), left);
            // Maximised, then closed (with a tray the program runs on).
            shell->mainWindow()->showMaximized();
            QTRY_VERIFY(shell->mainWindow()->isMaximized());
            shell->mainWindow()->close();
        }
        {
            auto shell = program.start(true);
            QVERIFY(shell->mainWindow()->isMaximized());
            QCOMPARE(shell->mainWindow()->normalGeometry(), left);
        }
        // Left on a screen that is gone: where a first start opens.
        program.preferences->setString(preference_key::mainWindowGeometry, "5000,5000,600,400");
        program.preferences->setBool(preference_key::mainWindowMaximized, false);
        auto shell = program.start(true);
        QCOMPARE(shell->mainWindow()->geometry(), firstStartGeometry(screen));
    }

    void withATrayClosingTheWindowKeepsTheProgramRunning()
    {
        Program program;
        auto shell = program.start(true);
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        CoreEngine* engine = &shell->engine();

        bool reopened = false;
        QTimer::singleShot(0, shell.get(), [&] {
            window->close();
            // Still running: the panel brings the same window, with the same engine, back.
            QTimer::singleShot(0, shell.get(), [&] {
                shell->menuBarExtra()->openPanel();
                QTest::mouseClick(panelButton(*shell, "openRow"), Qt::LeftButton);
                reopened = window->isVisible() && window->context().engine == engine;
                shell->menuBarExtra()->quitAction()->trigger();
            });
        });
        QCOMPARE(runUntilQuit(), 0);
        QVERIFY(reopened);
    }

    void withoutATrayTheProgramQuitsWithItsLastWindow()
    {
        Program program;
        auto shell = program.start(false);
        QVERIFY(!shell->menuBarExtra());
        QVERIFY(QTest::qWaitForWindowExposed(shell->mainWindow()));
        shell->openSettings();
        QTimer::singleShot(0, shell.get(), [&] {
            shell->settingsWindow()->close();
            shell->mainWindow()->close();
        });
        QCOMPARE(runUntilQuit(), 0);
    }

    void everySceneOpensTheOneSettingsWindow()
    {
        Program program;
        auto shell = program.start(true);
        OstrelSettingsView* settings = shell->settingsWindow();
        QVERIFY(!settings->isVisible());

        emit shell->mainWindow()->settingsRequested();
        QVERIFY(settings->isVisible());
        QCOMPARE(settings->currentTab(), QStringLiteral("appleAds"));
        settings->close();

        // The keyword screen's revenue card of the own app asks for the RevenueCat form.
        QVERIFY(QTest::qWaitForWindowExposed(shell->mainWindow()));
        auto* screen = shell->mainWindow()->findChild<KeywordScreen*>();
        QVERIFY(screen);
        QTRY_VERIFY(screen->kpiRow()->offersRevenueConnect());
        QTest::mouseClick(screen->kpiRow()->revenueButton(), Qt::LeftButton);
        QVERIFY(settings->isVisible());
        QCOMPARE(settings->currentTab(), QStringLiteral("revenueCat"));
        settings->close();
        program.preferences->setString(preference_key::tessikSettingsTab, "appleAds");

        // The project banner of the main window stores its tab; the settings window follows.
        auto* banner = shell->mainWindow()->findChild<RevenueCatProjectPickBanner*>();
        QVERIFY(banner);
        QTest::mouseClick(banner->findChild<QAbstractButton*>(QStringLiteral("bannerButton")), Qt::LeftButton);
        QVERIFY(settings->isVisible());
        QCOMPARE(settings->currentTab(), QStringLiteral("revenueCat"));

        // So does the tray panel's choice row.
        shell->menuBarExtra()->panel()->show();
        emit shell->menuBarExtra()->panel()->settingsRequested();
        QVERIFY(settings->isVisible());
        int settingsWindows = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            settingsWindows += qobject_cast<OstrelSettingsView*>(window) != nullptr;
        QCOMPARE(settingsWindows, 1);

        QStringList commands;
        for (QAction* action : shell->mainWindow()->menuBar()->actions().first()->menu()->actions())
            if (!action->isSeparator())
                commands << action->text();
        QCOMPARE(commands, (QStringList{QStringLiteral("Check for Updates\u2026"), QStringLiteral("Quit Tessik")}));
    }

    void theAppearancePreferenceRecoloursEveryScene()
    {
        Program program;
        program.preferences->setString(preference_key::appearanceOverride, "dark");
        auto shell = program.start(true);
        // Read at start, before any window exists.
        QVERIFY(Theme::instance().isDark());
        program.preferences->setString(preference_key::appearanceOverride, "light");
        QVERIFY(!Theme::instance().isDark());
        program.preferences->setString(preference_key::appearanceOverride, "dark");
        QVERIFY(Theme::instance().isDark());
        // Anything else follows the system (light here).
        program.preferences->setString(preference_key::appearanceOverride, "Dark");
        QVERIFY(!Theme::instance().isDark());
    }
};

// The program on a desktop-sized screen, so the window is placed as on a real desktop.
int main(int argc, char* argv[])
{
    return ostrel::app::test::runOnDesktopScreen<ApplicationTest>(argc, argv);
}
#include "ApplicationTest.moc"
