#include "OstrelApp/app/Application.h"
#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/keywords/BarButton.h"
#include "OstrelApp/keywords/ChartSection.h"
#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/keywords/KeywordTable.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "OstrelApp/keywords/KeywordTopBar.h"
#include "OstrelApp/keywords/KpiRow.h"
#include "OstrelApp/keywords/VerdictStrip.h"
#include "OstrelApp/mainwindow/AboutBox.h"
#include "OstrelApp/mainwindow/AddAppSheet.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/mainwindow/WindowPlacement.h"
#include "OstrelApp/metadata/MetadataEditorSheet.h"
#include "OstrelApp/metadata/MetadataPushSheet.h"
#include "OstrelApp/onboarding/SetupChecklist.h"
#include "OstrelApp/settings/OstrelSettingsView.h"
#include "OstrelApp/settings/PickBanner.h"
#include "OstrelApp/sheets/ProductPagesSheet.h"
#include "OstrelApp/shell/CoreEngine.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelApp/tray/MenuBarExtra.h"
#include "OstrelApp/tray/MenuBarView.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/engine/Notifier.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/RevenueDay.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/OstrelApp/app/ProgramFixture.h"
#include "tests/OstrelApp/support/DesktopScreen.h"
#include "tests/OstrelApp/support/FocusCheck.h"
#include "tests/OstrelApp/support/Gallery.h"
#include "tests/OstrelApp/support/LayoutCheck.h"
#include "tests/OstrelApp/support/PreferencesFile.h"
#include "tests/OstrelApp/support/ScriptedSecretStore.h"
#include "tests/OstrelApp/support/WindowPlacement.h"
#include "tests/support/JWTTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;
using namespace std::chrono_literals;

namespace {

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

        const QDir out = ostrel::app::test::galleryDirectory();
        QVERIFY(out.mkpath(QStringLiteral(".")));
        for (const char* scheme : {"light", "dark"}) {
            program.preferences->setString(preference_key::appearanceOverride, scheme);
            QApplication::processEvents();
            // Sections that just showed or hid themselves are laid out before the picture.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            ostrel::app::test::saveGalleryPicture(window, out, QStringLiteral("program"), QLatin1String(scheme));
        }
        program.preferences->remove(preference_key::appearanceOverride);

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

    // A keyring that waits for its password (locked, or asking through a prompt) holds whoever asks
    // it; the program never asks it on the GUI thread, so the window shows and works meanwhile, the
    // settings window included.
    void aKeyringWaitingForItsPasswordHoldsNoWindow()
    {
        Program program;
        const auto secrets = std::make_shared<ScriptedSecretStore>();
        secrets->saveCredentials(ASACredentials{4242, "client", "team", "key", "pem"});
        secrets->saveRevenueCatKey("sk_test");
        program.secrets = secrets;
        secrets->forgetCallers();
        secrets->hold();

        auto shell = program.start(false);
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* screen = window->findChild<KeywordScreen*>();
        QTRY_COMPARE(screen->state().appName, QStringLiteral("Sleep Sounds"));
        shell->openSettings();
        QVERIFY(QTest::qWaitForWindowExposed(shell->settingsWindow()));
        // The engine's start and the views' reads wait at the keyring all this time.
        QTRY_VERIFY(secrets->waiting() >= 2);
        QVERIFY(!secrets->callers().count(std::this_thread::get_id()));

        secrets->release();
        QTRY_COMPARE(program.db.read([](Database& d) { return selectedASAOrgID(d); }),
                     std::optional<std::int64_t>(4242));
        QVERIFY(!secrets->callers().count(std::this_thread::get_id()));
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
        const QDir out = galleryDirectory();
        QVERIFY(out.mkpath(QStringLiteral(".")));

        // The smallest size the window takes once what just arrived is laid out.
        settleLayouts();
        const QSize smallest = window->minimumSize();
        for (const QSize size : {QSize(1280, 800), QSize(1100, 680), smallest}) {
            window->resize(size);
            settleLayouts();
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
            } else if (size == smallest) {
                QVERIFY(gap->isCompact());
            } else {
                // The app's name gives way first: elided, it leaves the sheet buttons their titles.
                QVERIFY(!gap->isCompact());
                const auto* title = screen->topBar()->findChild<QLabel*>(QStringLiteral("title"));
                QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) > title->width());
            }
            for (const char* scheme : {"light", "dark"}) {
                program.preferences->setString(preference_key::appearanceOverride, scheme);
                settleLayouts();
                // Checked as it is saved: no cut text (the KPI cards and titles elide), no overlap,
                // and no sideways scroll from 1280 wide.
                const QString name = QStringLiteral("keywords-window-")
                    + (size == smallest ? QStringLiteral("minimum")
                                        : QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
                ostrel::app::test::saveGalleryPicture(window, out, name, QLatin1String(scheme));
            }
            program.preferences->remove(preference_key::appearanceOverride);
        }
    }

    // Tab goes round the keyword screen's window through controls alone, in both schemes: each stop
    // shows that it holds the focus, and Space or Return does something there. No scroll area,
    // container or control that draws nothing for the focus is a stop.
    void everyTabStopOfTheKeywordScreenShowsItsFocus()
    {
        Program program;
        program.seedThirtyKeywordsWithAds();
        auto shell = program.start(false);
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* screen = window->findChild<KeywordScreen*>();
        QTRY_COMPARE(screen->model()->rowCount(), 30);
        QTRY_VERIFY(!screen->verdictStrip()->chips().empty());
        QTRY_VERIFY(screen->kpiRow()->offersRevenueConnect());
        auto* checklist = window->findChild<SetupChecklist*>();
        QTRY_VERIFY(checklist->areConnectionsKnown());
        QVERIFY(checklist->isShown());
        settleLayouts();
        const QDir out = galleryDirectory();
        QVERIFY(out.mkpath(QStringLiteral(".")));

        for (const char* scheme : {"light", "dark"}) {
            program.preferences->setString(preference_key::appearanceOverride, scheme);
            QList<QWidget*> stops;
            for (int press = 0; press < 100; ++press) {
                QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
                QWidget* stop = QApplication::focusWidget();
                QVERIFY(stop);
                if (stops.contains(stop))
                    break;
                stops.append(stop);
                const QString name = QStringLiteral("%1 \"%2\" (%3)")
                                         .arg(QLatin1String(stop->metaObject()->className()), stop->objectName(),
                                              QLatin1String(scheme));
                const QString problem = ostrel::app::test::focusNotShown(stop);
                QVERIFY2(problem.isEmpty(), qPrintable(name + QStringLiteral(": ") + problem));
                QVERIFY2(ostrel::app::test::actsOnKeys(stop), qPrintable(name + QStringLiteral(": takes no keys")));
            }
            // The controls a walk found short before: the filled button, the revenue card, the strip's
            // close button, the market chip and the switch.
            QStringList names;
            for (const QWidget* stop : stops)
                names << stop->objectName();
            for (const QString& expected :
                 {QStringLiteral("appRow"), QStringLiteral("darkMode"), QStringLiteral("addApp"),
                  QStringLiteral("revenueTile"), QStringLiteral("hideSetupChecklist"), QStringLiteral("market-us"),
                  QStringLiteral("keywordTable"), QStringLiteral("newKeywords")})
                QVERIFY2(names.contains(expected),
                         qPrintable(expected + QStringLiteral(" is no stop: ") + names.join(u' ')));
            // Chips made as their data came come where they sit, not after the sidebar: the verdict
            // chips after the revenue card, the market chip just before the add-market button.
            const qsizetype firstChip = names.indexOf(QRegularExpression(QStringLiteral("chip-.*")));
            QVERIFY2(firstChip == names.indexOf(QStringLiteral("revenueTile")) + 1, qPrintable(names.join(u' ')));
            QVERIFY2(names.indexOf(QStringLiteral("market-us")) + 1 == names.indexOf(QStringLiteral("addMarket")),
                     qPrintable(names.join(u' ')));
            ostrel::app::test::saveGalleryImage(ostrel::app::test::focusPictures(window, stops), {window}, out,
                                                QStringLiteral("program-tab-stops"), QLatin1String(scheme));
        }
        program.preferences->remove(preference_key::appearanceOverride);
    }

    void theWindowOpensWhereItWasLeft()
    {
        Program program;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect left(screen.left() + 30, screen.top() + 40, 1150, 760);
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
        // Left maximised on a screen that is gone: moved into this one's corner as large as it was,
        // and maximised again.
        program.preferences->setString(preference_key::mainWindowGeometry,
                                       geometryText(QRect(screen.bottomRight() + QPoint(500, 500), left.size())));
        program.preferences->setBool(preference_key::mainWindowMaximized, true);
        {
            auto shell = program.start(true);
            QVERIFY(shell->mainWindow()->isMaximized());
            QCOMPARE(shell->mainWindow()->normalGeometry(),
                     QRect(screen.bottomRight() - QPoint(left.width() - 1, left.height() - 1), left.size()));
        }
        // Unreadable: where a first start opens.
        program.preferences->setString(preference_key::mainWindowGeometry, "gone");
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

    // A preference written just before the quit, and the place the main window keeps as it goes,
    // are in the file once the program is gone, however it quits (the test still holds the
    // preferences, so they are not written by being destroyed).
    void preferencesWrittenOnTheWayOutReachTheFile_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("Quit command") << true;
        QTest::newRow("last window closed") << false;
    }
    void preferencesWrittenOnTheWayOutReachTheFile()
    {
        QFETCH(bool, tray);
        Program program;
        auto shell = program.start(tray);
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect left(screen.left() + 40, screen.top() + 30, 1120, 720);
        window->setGeometry(left);
        QTRY_COMPARE(window->normalGeometry(), left);

        QTimer::singleShot(0, shell.get(), [&] {
            program.preferences->setString(preference_key::tessikSettingsTab, "revenueCat");
            if (tray)
                window->findChild<QAction*>(QStringLiteral("quitApplication"))->trigger();
            else
                window->close();
        });
        QCOMPARE(runUntilQuit(), 0);
        shell.reset();

        const QString file = program.preferences->fileName();
        QCOMPARE(inPreferencesFile(file, QStringLiteral("tessikSettingsTab")).toString(), QStringLiteral("revenueCat"));
        QCOMPARE(inPreferencesFile(file, QStringLiteral("mainWindowGeometry")).toString(),
                 QString::fromStdString(geometryText(left)));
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
    }

    // The settings window opens centred over the main window, not where the window manager would
    // put it; once open it stays where it is.
    void settingsOpenCentredOverTheMainWindow()
    {
        Program program;
        auto shell = program.start(true);
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Off the screen's centre, so that centred over the window and on the screen differ.
        window->move(20, 30);
        shell->openSettings();
        OstrelSettingsView* settings = shell->settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        QVERIFY(isCentredOver(*settings, *window));
        // Not merely centred on the screen.
        QVERIFY(settings->frameGeometry().center() != settings->screen()->availableGeometry().center());
        QCOMPARE(settings->windowIcon().cacheKey(), brandIcon().cacheKey());
        QCOMPARE(window->windowIcon().cacheKey(), brandIcon().cacheKey());
        settings->move(10, 10);
        shell->openSettings(QStringLiteral("community"));
        QCOMPARE(settings->pos(), QPoint(10, 10));
    }

    void settingsOpenWholeAfterTheSheets_data()
    {
        QTest::addColumn<QPoint>("fromBottomRight"); // the main window's top-left, from the free area's corner
        QTest::addRow("main window inside the screen") << QPoint(1160, 720);
        QTest::addRow("main window partly off the bottom-right") << QPoint(700, 300);
    }

    // The settings window once opened half below the screen, its top-left at the main window's
    // centre, after this path: the push sheet's "Open Settings…", the settings window closed with
    // its title bar's ×, the push sheet cancelled, the editor left with Escape, the product pages'
    // sync refused, "Done", Ctrl+,. Whatever placed it there, it opens whole on the main window's
    // screen.
    void settingsOpenWholeAfterTheSheets()
    {
        QFETCH(QPoint, fromBottomRight);
        Program program;
        program.secrets->saveASCCredentials(
            {"issuer", "KEYID", ostrel::test::readTestData("searchads/test-p256-private.pem")});
        program.http->setHandler([](const ostrel::test::FakeHttpClient::Request& request) {
            ostrel::test::FakeHttpClient::Reply reply;
            reply.status = request.url.host().find("appstoreconnect") != std::string::npos ? 401 : 404;
            return reply;
        });
        auto shell = program.start(true);
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect area = window->screen()->availableGeometry();
        window->move(area.bottomRight() + QPoint(1, 1) - fromBottomRight);
        OstrelSettingsView* settings = shell->settingsWindow();
        auto* screen = window->findChild<KeywordScreen*>();
        QVERIFY(screen);
        QTRY_VERIFY(screen->state().isMineApp);
        const auto openSettingsOf
            = [](QWidget* sheet) { return sheet->findChild<QAbstractButton*>(QStringLiteral("openSettings")); };

        screen->controller().setShowingSheet(KeywordSheet::metadata, true);
        auto* editor = qobject_cast<MetadataEditorSheet*>(screen->sheet(KeywordSheet::metadata));
        QVERIFY(editor);
        QTRY_VERIFY(editor->isLoaded());
        editor->openPush();
        auto* push = qobject_cast<MetadataPushSheet*>(editor->pushSheet());
        QVERIFY(push);
        QTRY_COMPARE(push->phase(), MetadataPushSheet::Phase::blocked);
        QTest::mouseClick(openSettingsOf(push), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        QVERIFY(isWholeOnScreenOf(*settings, *window));
        settings->close();
        push->reject();
        const QPointer<QDialog> editorLeft(editor);
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!editorLeft || !editorLeft->isVisible());

        screen->controller().setShowingSheet(KeywordSheet::productPages, true);
        auto* pages = qobject_cast<ProductPagesSheet*>(screen->sheet(KeywordSheet::productPages));
        QVERIFY(pages);
        QTRY_VERIFY(pages->isLoaded());
        pages->sync();
        QTRY_VERIFY(pages->error());
        const QPointer<QDialog> pagesLeft(pages);
        QTest::mouseClick(pages->findChild<QAbstractButton*>(QStringLiteral("done")), Qt::LeftButton);
        QTRY_VERIFY(!pagesLeft || !pagesLeft->isVisible());

        // Put where it was once seen as it shows, after the shell centred it.
        const PlaceOnShow misplace(settings, window->frameGeometry().center());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        QVERIFY(isWholeOnScreenOf(*settings, *window));
    }

    // The menu bar: the application menu's commands with their shortcuts shown, and Help's About.
    // Each command is the very action of its button, so an item is enabled exactly while its
    // button acts; and no key sequence is claimed twice in the window (Qt would then fire neither).
    void theMenusCarryEveryCommandWithItsButtonsGuard()
    {
        Program program;
        auto shell = program.start(true);
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QList<QAction*> menus = window->menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus.at(0)->text(), QStringLiteral("Tessik"));
        QCOMPARE(menus.at(1)->text(), QStringLiteral("Help"));

        QList<QAction*> items;
        for (QAction* action : menus.at(0)->menu()->actions())
            if (!action->isSeparator())
                items << action;
        const struct {
            const char* text;
            const char* shortcut;
        } expected[] = {{"Refresh Now", "Ctrl+R"},    {"Add App\u2026", "Ctrl+N"},     {"Movement", "Ctrl+M"},
                        {"Settings\u2026", "Ctrl+,"}, {"Check for Updates\u2026", ""}, {"Quit Tessik", "Ctrl+Q"}};
        QCOMPARE(items.size(), int(std::size(expected)));
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items.at(i)->text(), QString::fromUtf8(expected[i].text));
            QCOMPARE(items.at(i)->shortcut().toString(QKeySequence::NativeText),
                     QString::fromUtf8(expected[i].shortcut));
        }

        auto* screen = window->findChild<KeywordScreen*>();
        QVERIFY(screen);
        KeywordTopBar* topBar = screen->topBar();
        QCOMPARE(items.at(0), topBar->refreshAction());
        QCOMPARE(items.at(1), topBar->addAppAction());
        QCOMPARE(items.at(2), window->moversAction());
        QCOMPARE(items.at(3), window->settingsAction());
        QMap<QString, int> claims;
        for (const QAction* action : window->findChildren<QAction*>())
            if (!action->shortcut().isEmpty())
                ++claims[action->shortcut().toString()];
        for (const QShortcut* shortcut : window->findChildren<QShortcut*>())
            ++claims[shortcut->key().toString()];
        for (const auto& item : expected)
            if (*item.shortcut)
                QCOMPARE(claims.value(QString::fromUtf8(item.shortcut)), 1);

        // Refresh Now follows the refresh button: on while the own app is shown and no rank run is
        // under way, off without an app on screen.
        auto* refreshButton = topBar->findChild<QAbstractButton*>(QStringLiteral("refresh"));
        QTRY_VERIFY(screen->state().appID.has_value());
        QTRY_VERIFY(!shell->engine().state().isCollectingRanks);
        QTRY_VERIFY(topBar->refreshAction()->isEnabled());
        QVERIFY(refreshButton->isEnabled());
        window->selectApp(std::nullopt);
        QVERIFY(!topBar->refreshAction()->isEnabled());
        QVERIFY(window->moversAction()->isEnabled());

        // Add App… works from the menu also with nothing selected.
        QVERIFY(topBar->addAppAction()->isEnabled());
        topBar->addAppAction()->trigger();
        QVERIFY(window->addAppSheet());
        window->addAppSheet()->reject();
        QTRY_VERIFY(!window->addAppSheet());

        // About Tessik: a sheet over the main window.
        QList<QAction*> help = menus.at(1)->menu()->actions();
        QCOMPARE(help.size(), 1);
        QCOMPARE(help.at(0)->text(), QStringLiteral("About Tessik"));
        help.at(0)->trigger();
        auto* about = window->findChild<AboutBox*>();
        QVERIFY(about && about->isVisible());
        QCOMPARE(about->windowModality(), Qt::WindowModal);
        QVERIFY(QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+\\.\\d+$"))
                    .match(about->findChild<QLabel*>(QStringLiteral("version"))->text())
                    .hasMatch());
        about->reject();
        QTRY_VERIFY(!window->findChild<AboutBox*>());
    }

    // Quit Tessik (Ctrl+Q) and Settings… (Ctrl+,) are the program's, not the main window's: they work
    // from the settings window and from a sheet over the main window (its search field focused).
    void theProgramsCommandsWorkFromEveryWindow_data()
    {
        QTest::addColumn<bool>("fromSheet");
        QTest::newRow("settings window") << false;
        QTest::newRow("add-app sheet") << true;
    }
    void theProgramsCommandsWorkFromEveryWindow()
    {
        QFETCH(bool, fromSheet);
        Program program;
        auto shell = program.start(true);
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Keys go where the desktop sends them: to the active window's focus.
        const auto press
            = [](Qt::Key key) { QTest::keyClick(QGuiApplication::focusWindow(), key, Qt::ControlModifier); };
        QWidget* from = shell->settingsWindow();
        if (fromSheet) {
            auto* screen = window->findChild<KeywordScreen*>();
            QVERIFY(screen);
            screen->topBar()->addAppAction()->trigger();
            from = window->addAppSheet();
            QVERIFY(from);
            QVERIFY(QTest::qWaitForWindowActive(from));
            auto* field = from->findChild<QLineEdit*>();
            QVERIFY(field);
            field->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), field);
            press(Qt::Key_Comma);
            QVERIFY(shell->settingsWindow()->isVisible());
            from->activateWindow();
        } else {
            shell->openSettings();
        }
        QVERIFY(QTest::qWaitForWindowActive(from));
        if (!fromSheet) {
            // The settings forms say "Refresh Now (Ctrl+R)" after a save.
            auto* screen = window->findChild<KeywordScreen*>();
            QVERIFY(screen);
            QTRY_VERIFY(screen->topBar()->refreshAction()->isEnabled());
            QSignalSpy refreshes(screen->topBar(), &KeywordTopBar::refreshRequested);
            press(Qt::Key_R);
            QCOMPARE(refreshes.count(), 1);
        }

        QTimer::singleShot(0, shell.get(), [press] { press(Qt::Key_Q); });
        QCOMPARE(runUntilQuit(), 0);
    }

    // The product pages sheet and the push sheet, without an App Store Connect key, lead to the
    // settings window's App Store Connect tab, whatever tab it showed last.
    void bothSheetsWithoutAKeyOpenTheAppStoreConnectTab()
    {
        Program program;
        auto shell = program.start(true);
        OstrelSettingsView* settings = shell->settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(shell->mainWindow()));
        auto* screen = shell->mainWindow()->findChild<KeywordScreen*>();
        QVERIFY(screen);
        QTRY_VERIFY(screen->state().isMineApp);
        const auto openSettingsOf
            = [](QWidget* sheet) { return sheet->findChild<QAbstractButton*>(QStringLiteral("openSettings")); };

        screen->controller().setShowingSheet(KeywordSheet::productPages, true);
        auto* pages = qobject_cast<ProductPagesSheet*>(screen->sheet(KeywordSheet::productPages));
        QVERIFY(pages);
        QTRY_VERIFY(pages->isLoaded());
        QVERIFY(openSettingsOf(pages)->isVisible());
        QTest::mouseClick(openSettingsOf(pages), Qt::LeftButton);
        QVERIFY(settings->isVisible());
        QCOMPARE(settings->currentTab(), QStringLiteral("appStoreConnect"));
        settings->close();
        pages->reject();
        program.preferences->setString(preference_key::tessikSettingsTab, "appleAds");

        screen->controller().setShowingSheet(KeywordSheet::metadata, true);
        auto* editor = qobject_cast<MetadataEditorSheet*>(screen->sheet(KeywordSheet::metadata));
        QVERIFY(editor);
        QTRY_VERIFY(editor->isLoaded());
        editor->openPush();
        auto* push = qobject_cast<MetadataPushSheet*>(editor->pushSheet());
        QVERIFY(push);
        QTRY_COMPARE(push->phase(), MetadataPushSheet::Phase::blocked);
        QVERIFY(openSettingsOf(push)->isVisible());
        QTest::mouseClick(openSettingsOf(push), Qt::LeftButton);
        QVERIFY(settings->isVisible());
        QCOMPARE(settings->currentTab(), QStringLiteral("appStoreConnect"));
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
