/*
 * Drives MainWindow through a TestAppContext with a fake engine, database, preferences and HTTP
 * client. It covers the window's size and title and the pure placement function openingGeometry.
 * It also covers start-up, default and later selection, the onboarding cover and its fade, the
 * engine banners, the embedded screens, the add-app sheet, the shared window commands and the icon
 * backfill. Most tests first call showAndObserve, because the window fills its lists only after it
 * is shown. settle makes a test wait until the window has caught up with direct database writes
 * before it asserts.
 */
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/design/Motion.h"
#include "OstrelApp/design/ToggleSwitch.h"
#include "OstrelApp/mainwindow/AddAppSheet.h"
#include "OstrelApp/mainwindow/Sidebar.h"
#include "OstrelApp/mainwindow/SidebarAppRow.h"
#include "OstrelApp/mainwindow/WindowPlacement.h"
#include "tests/OstrelApp/support/FinishAnimations.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::appStoreReply;
using ostrel::app::test::finishAnimations;
using ostrel::app::test::httpReply;
using ostrel::app::test::TestAppContext;

namespace {

// Shows the window and waits for its first observed value.
void showAndObserve(MainWindow& window)
{
    // The spy is created before show(), so the first appsChanged cannot be missed.
    QSignalSpy observed(&window, &MainWindow::appsChanged);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(observed.size() > 0);
}

// Waits until the window has seen every commit so far.
void settle(TestAppContext& app, MainWindow& window)
{
    // Pending database observations are flushed first; the list is then read fresh and compared
    // with the window's view until they match.
    app.db.dbQueue()->waitForPendingObservations();
    const AppList now = app.db.read([](Database& d) { return AppList::fetch(d); });
    // Both apps and keyword counts have to match, because a test may change either one.
    QTRY_VERIFY(window.apps() == now.apps && window.keywordCounts() == now.keywordCounts);
}

void removeThroughMenu(MainWindow& window, const TrackedApp& app)
{
    // Triggers the context menu's action whose text is exactly "Remove App". If the text changes,
    // nothing is removed and the caller's later checks fail.
    std::unique_ptr<QMenu> menu(window.sidebar()->makeContextMenu(app));
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Remove App"))
            action->trigger();
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void showsTitledWindowAtDefaultSize()
    {
        TestAppContext app;
        MainWindow window(app.context());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tessik"));
        // The window opens at 1100 × 680 with a 232-pixel sidebar.
        QCOMPARE(window.size(), QSize(1100, 680));
        QCOMPARE(window.sidebar()->width(), 232);
    }

    // Each row gives a stored geometry as "x,y,width,height" text (a null string for first start),
    // the available screen areas, the window's least size and the rectangle it should open at.
    void opensWhereTheUserLeftIt_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QSize>("least");
        QTest::addColumn<QRect>("opens");

        const QRect laptop(0, 0, 1280, 770); // 1280 × 800 less a panel
        const QRect desktop(0, 0, 1920, 1050);
        const QRect second(1920, 0, 2560, 1410);
        const QList<QRect> both{desktop, second};
        // 1024 × 600 less a 32 px panel at the top, or at the bottom.
        const QRect smallBelowPanel(0, 32, 1024, 568);
        const QRect smallAbovePanel(0, 0, 1024, 568);
        const QSize least(900, 520);
        // First start: 1440 × 900, never more than 90% of the screen, centred.
        QTest::newRow("first start, desktop") << QString() << QList{desktop} << least << QRect(240, 75, 1440, 900);
        // On the desktop, 1440 × 900 fits inside 1920 × 1050 and is centred at ((1920 − 1440) / 2,
        // (1050 − 900) / 2) = (240, 75). On the laptop it is capped at 90%: 1152 × 693, centred at
        // (64, 38).
        QTest::newRow("first start, laptop") << QString() << QList{laptop} << least << QRect(64, 38, 1152, 693);
        // Unreadable text and a zero-width rectangle both open like a first start.
        QTest::newRow("unreadable") << "wide" << QList{laptop} << least << QRect(64, 38, 1152, 693);
        QTest::newRow("empty") << "10,10,0,600" << QList{laptop} << least << QRect(64, 38, 1152, 693);
        // Where the user left it while all of it and its title strip (the 24 px above it) are on
        // screens.
        QTest::newRow("left where it fits") << "40,30,1200,700" << QList{laptop} << least << QRect(40, 30, 1200, 700);
        // The title strip counts as part of the window: y = 24 puts its top at the screen's top,
        // and 24 + 746 = 770 fills the height exactly.
        QTest::newRow("fits exactly") << "0,24,1280,746" << QList{laptop} << least << QRect(0, 24, 1280, 746);
        QTest::newRow("fits exactly below a panel")
            << "0,56,1024,544" << QList{smallBelowPanel} << least << QRect(0, 56, 1024, 544);
        QTest::newRow("on the second screen") << "2000,100,1800,1100" << both << least << QRect(2000, 100, 1800, 1100);
        QTest::newRow("spanning two screens") << "1500,200,1000,700" << both << least << QRect(1500, 200, 1000, 700);
        // Smaller than the window can be: as large as it can be, where it was.
        QTest::newRow("below the least size") << "100,100,600,400" << QList{laptop} << least << QRect(100, 100, 900, 520);
        // Left on a larger screen: moved the least way onto this one, as large as fits.
        QTest::newRow("from 1280 × 800 to 1024 × 600, panel at the top")
            << "64,38,1152,691" << QList{smallBelowPanel} << least << QRect(0, 56, 1024, 544);
        QTest::newRow("from 1280 × 800 to 1024 × 600, panel at the bottom")
            << "64,38,1152,691" << QList{smallAbovePanel} << least << QRect(0, 24, 1024, 544);
        // Width 1400 is cut to the screen's 1280, so x moves to 0; the height, 600, fits and stays
        // as it was.
        QTest::newRow("wider than the screen") << "100,40,1400,600" << QList{laptop} << least << QRect(0, 40, 1280, 600);
        // Height 900 is cut to 770 − 24 = 746, and y moves to 24.
        QTest::newRow("taller than the screen") << "100,40,1000,900" << QList{laptop} << least << QRect(100, 24, 1000, 746);
        QTest::newRow("larger than the screen") << "0,30,1400,900" << QList{laptop} << least << QRect(0, 24, 1280, 746);
        // Partly off an edge: moved back onto the screen.
        QTest::newRow("20 px past the left edge") << "-20,40,1000,600" << QList{laptop} << least << QRect(0, 40, 1000, 600);
        QTest::newRow("20 px past the right edge")
            << "300,40,1000,600" << QList{laptop} << least << QRect(280, 40, 1000, 600);
        QTest::newRow("20 px past the bottom edge")
            << "40,190,1000,600" << QList{laptop} << least << QRect(40, 170, 1000, 600);
        QTest::newRow("20 px past the top edge") << "40,-20,1000,600" << QList{laptop} << least << QRect(40, 24, 1000, 600);
        QTest::newRow("title strip past the top edge")
            << "40,10,1000,600" << QList{laptop} << least << QRect(40, 24, 1000, 600);
        QTest::newRow("mostly off, title still on")
            << "-900,745,1000,600" << QList{laptop} << least << QRect(0, 170, 1000, 600);
        QTest::newRow("title just below the bottom edge")
            << "100,794,1000,600" << QList{laptop} << least << QRect(100, 170, 1000, 600);
        // Over two screens with a part off both: into the one that holds most of it.
        QTest::newRow("off below two screens, mostly the second")
            << "1500,900,1000,700" << both << least << QRect(1920, 710, 1000, 700);
        QTest::newRow("off above two screens, mostly the first")
            << "1200,-100,1000,600" << both << least << QRect(920, 24, 1000, 600);
        QTest::newRow("off above two screens, mostly the second")
            << "1800,-300,1000,600" << both << least << QRect(1920, 24, 1000, 600);
        // On no screen: onto the nearest.
        QTest::newRow("second screen gone") << "2000,100,1800,900" << QList{desktop} << least << QRect(120, 100, 1800, 900);
        // Here the height is also cut to 1050 − 24 = 1026.
        QTest::newRow("second screen gone, larger than the first")
            << "2000,100,1800,1100" << QList{desktop} << least << QRect(120, 24, 1800, 1026);
        // Width 800 is below the least 900, so it grows as well as being moved down to y = 24.
        QTest::newRow("nearest is the second screen") << "3000,-700,800,600" << both << least << QRect(3000, 24, 900, 600);
        // A screen smaller than the window can be: as small as it can be, at the top-left corner.
        QTest::newRow("least size larger than the screen")
            << "64,38,1152,691" << QList{smallBelowPanel} << QSize(1100, 640) << QRect(0, 56, 1100, 640);
        QTest::newRow("first start, least size larger than the screen")
            << QString() << QList{smallBelowPanel} << QSize(1100, 640) << QRect(0, 56, 1100, 640);
    }

    void opensWhereTheUserLeftIt()
    {
        QFETCH(QString, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QSize, least);
        QFETCH(QRect, opens);
        // A null string stands for no stored geometry; any other text goes through
        // geometryFromText.
        const auto geometry = stored.isNull() ? std::nullopt : geometryFromText(stored.toStdString());
        // The first listed screen is passed as the current screen.
        QCOMPARE(openingGeometry(geometry, screens, screens.first(), least), opens);
        // Any geometry that parses also has to survive a round trip through geometryText.
        if (geometry)
            QCOMPARE(geometryFromText(geometryText(*geometry)), geometry);
    }

    void startsTheEngineWhenShown()
    {
        TestAppContext app;
        MainWindow window(app.context());
        // Building the window does not start the engine; the first show does, once.
        QCOMPARE(app.engine.starts, 0);
        showAndObserve(window);
        QCOMPARE(app.engine.starts, 1);
    }

    void defaultSelection_data()
    {
        // Apps get ids in this order because they are added in sequence with store ids 100, 101
        // and so on.
        QTest::addColumn<QList<bool>>("mine"); // isMine of each app, in id order
        QTest::addColumn<int>("selected");     // index of the selected app; -1 for none
        QTest::addRow("no apps") << QList<bool>{} << -1;
        QTest::addRow("only competitors") << QList<bool>{false, false} << 0;
        // The first own app is picked over a competitor that comes before it; with only
        // competitors, the first of those is picked.
        QTest::addRow("own app after a competitor") << QList<bool>{false, true, true} << 1;
    }

    void defaultSelection()
    {
        QFETCH(QList<bool>, mine);
        QFETCH(int, selected);
        TestAppContext app;
        std::vector<TrackedApp> apps;
        for (int i = 0; i < mine.size(); ++i)
            apps.push_back(app.addApp("App " + std::to_string(i), mine[i], 100 + i));
        MainWindow window(app.context());
        QSignalSpy changed(&window, &MainWindow::selectedAppChanged);
        showAndObserve(window);

        const auto expected = selected < 0 ? std::nullopt : apps[std::size_t(selected)].id;
        QCOMPARE(window.selectedAppID(), expected);
        // selectedAppChanged fires once when there is an app to select and never when there is
        // none. The welcome pane and the selected-app view swap with it.
        QCOMPARE(changed.size(), selected < 0 ? 0 : 1);
        QCOMPARE(window.findChild<QWidget*>(QStringLiteral("welcomePane"))->isVisible(), selected < 0);
        QCOMPARE(window.findChild<QWidget*>(QStringLiteral("selectedApp"))->isVisible(), selected >= 0);
        if (selected >= 0)
            QVERIFY(window.sidebar()->row(*expected)->state().selected);
    }

    void selectionAsAppsComeAndGo()
    {
        TestAppContext app;
        const TrackedApp rival = app.addApp("Rival", false, 10);
        const TrackedApp first = app.addApp("First", true, 11);
        const TrackedApp second = app.addApp("Second", true, 12);
        MainWindow window(app.context());
        showAndObserve(window);
        // First is the lowest-ordered own app, so it wins over Rival.
        QCOMPARE(window.selectedAppID(), first.id);

        // A click selects; adding an app does not move the selection.
        QTest::mouseClick(window.sidebar()->row(*rival.id), Qt::LeftButton);
        QCOMPARE(window.selectedAppID(), rival.id);
        app.addApp("Newcomer", true, 13);
        // settle makes sure the window has seen the new app before the selection is checked.
        settle(app, window);
        QCOMPARE(window.selectedAppID(), rival.id);

        // Removing the selected app selects again by the default rule; others leave it alone.
        removeThroughMenu(window, rival);
        // Removing the selected Rival falls back to the default rule: First. Removing Second,
        // which is not selected, leaves First alone.
        QTRY_COMPARE(window.selectedAppID(), first.id);
        removeThroughMenu(window, second);
        settle(app, window);
        QCOMPARE(window.selectedAppID(), first.id);
    }

    void removingTheLastAppLeavesNothingSelected()
    {
        TestAppContext app;
        const TrackedApp only = app.addApp("Only", true, 10);
        MainWindow window(app.context());
        showAndObserve(window);
        QCOMPARE(window.selectedAppID(), only.id);
        removeThroughMenu(window, only);
        // With no apps left, nothing is selected and the welcome pane is shown.
        QTRY_VERIFY(!window.selectedAppID());
        settle(app, window);
        QVERIFY(!window.selectedAppID());
        QVERIFY(window.findChild<QWidget*>(QStringLiteral("welcomePane"))->isVisible());
    }

    // An existing install with an own app needs no first-run flow; only the first value decides.
    void existingInstallCompletesOnboarding_data()
    {
        QTest::addColumn<bool>("ownAppAtStart");
        QTest::addRow("own app already there") << true;
        QTest::addRow("new install") << false;
    }

    void existingInstallCompletesOnboarding()
    {
        QFETCH(bool, ownAppAtStart);
        TestAppContext app;
        app.addApp("Rival", false, 10);
        if (ownAppAtStart)
            app.addApp("Mine", true, 11);
        MainWindow window(app.context());
        window.setOnboardingCover(new QLabel(QStringLiteral("first run")));
        // Before the window is shown, either the cover is not up or the window is not visible.
        QVERIFY(!window.isOnboardingCoverShown() || !window.isVisible());
        showAndObserve(window);

        // The flag is written only when an own app exists at the first observation.
        QCOMPARE(app.preferences.boolValue(preference_key::onboardingComplete, false), ownAppAtStart);
        QCOMPARE(window.isOnboardingCoverShown(), !ownAppAtStart);
        if (ownAppAtStart)
            return;
        app.addApp("Mine later", true, 12);
        settle(app, window);
        // An own app added later leaves the flag unset rather than false, and the cover stays up.
        QVERIFY(!app.preferences.boolValue(preference_key::onboardingComplete).has_value());
        QVERIFY(window.isOnboardingCoverShown());

        // The first-run flow finishing takes the cover away.
        app.preferences.setBool(preference_key::onboardingComplete, true);
        // Setting the flag hides the cover at once, without waiting for the event loop.
        QVERIFY(!window.isOnboardingCoverShown());
    }

    // The cover fades out when the user finishes the first run, never when start-up finds an
    // existing install; either way it is gone at once.
    void coverFadesOnlyWhenTheUserFinishes_data()
    {
        QTest::addColumn<bool>("ownAppAtStart");
        QTest::addRow("existing install") << true;
        QTest::addRow("user finishes") << false;
    }

    void coverFadesOnlyWhenTheUserFinishes()
    {
        QFETCH(bool, ownAppAtStart);
        // Motion is on for this test only; the scope guard turns it off again even when a check
        // fails early.
        Motion::setEnabled(true);
        const auto off = qScopeGuard([] { Motion::setEnabled(false); });
        TestAppContext app;
        app.addApp("Mine", ownAppAtStart, 11);
        MainWindow window(app.context());
        window.setOnboardingCover(new QLabel(QStringLiteral("first run")));
        showAndObserve(window);
        // A "motionGhost" child stands for a running fade of the cover.
        const auto ghosts = [&] { return window.findChildren<QWidget*>(QStringLiteral("motionGhost")); };
        if (ownAppAtStart) {
            QVERIFY(!window.isOnboardingCoverShown());
            QVERIFY(ghosts().isEmpty());
            return;
        }
        QVERIFY(window.isOnboardingCoverShown());
        app.preferences.setBool(preference_key::onboardingComplete, true);
        QVERIFY(!window.isOnboardingCoverShown());
        // Exactly one ghost fades while the cover is already reported gone; finishAnimations ends
        // it.
        QCOMPARE(ghosts().size(), 1);
        finishAnimations(&window);
        QVERIFY(ghosts().isEmpty());
    }

    // Both banners follow the engine, Search Ads above RevenueCat, above the rest of the column.
    void pickBannersFollowTheEngine()
    {
        TestAppContext app;
        MainWindow window(app.context());
        auto* asa = new QLabel(QStringLiteral("Pick an Apple Ads organization"));
        auto* revenueCat = new QLabel(QStringLiteral("Pick a RevenueCat project"));
        window.setPickBanners(asa, revenueCat);
        window.setWelcomePane(new QLabel(QStringLiteral("Welcome")));
        showAndObserve(window);
        QVERIFY(!asa->isVisible() && !revenueCat->isVisible());

        EngineState state;
        state.needsRevenueCatProjectPick = true;
        app.engine.setState(state);
        // Each engine state flag shows its banner directly, without waiting.
        QVERIFY(!asa->isVisible() && revenueCat->isVisible());
        state.needsASAOrgPick = true;
        app.engine.setState(state);
        QVERIFY(asa->isVisible() && revenueCat->isVisible());
        const auto top = [&](QWidget* w) { return w->mapTo(&window, QPoint(0, 0)).y(); };
        // The order is checked with QTRY, because the layout may place the banners later than
        // their visibility changes.
        QTRY_VERIFY(top(asa) < top(revenueCat));
        QVERIFY(top(revenueCat) < top(window.findChild<QWidget*>(QStringLiteral("welcomePane"))));
        // An empty state hides both banners again.
        app.engine.setState({});
        QVERIFY(!asa->isVisible() && !revenueCat->isVisible());
    }

    // The keyword screen shows while an app is selected and learns of every new selection.
    void keywordScreenPlace()
    {
        TestAppContext app;
        const TrackedApp mine = app.addApp("Mine", true, 10);
        const TrackedApp rival = app.addApp("Rival", false, 11);
        app.addKeywords(*rival.id, {"sleep"});
        MainWindow window(app.context());
        auto* screen = new QLabel(QStringLiteral("keywords"));
        window.setKeywordScreen(screen);
        auto* checklist = new QLabel(QStringLiteral("set up"));
        window.setSetupChecklist(checklist);
        QList<std::optional<std::int64_t>> seen;
        // Records the selection each time it changes, starting with the default pick when the
        // window is first shown.
        connect(&window, &MainWindow::selectedAppChanged, this, [&] { seen.append(window.selectedAppID()); });
        showAndObserve(window);

        QVERIFY(screen->isVisible());
        QVERIFY(checklist->isVisible());
        // The setup checklist sits above the keyword screen.
        QVERIFY(checklist->mapTo(&window, QPoint()).y() < screen->mapTo(&window, QPoint()).y());
        window.selectApp(rival.id);
        QCOMPARE(seen, (QList<std::optional<std::int64_t>>{mine.id, rival.id}));
        // Keywords of any app count, not only the selected one's.
        QVERIFY((window.setupProgress() == MainWindow::SetupProgress{true, true, true}));
    }

    void addAppSheetOpensInTheAskedMode()
    {
        TestAppContext app;
        MainWindow window(app.context());
        showAndObserve(window);

        window.openAddCompetitor();
        AddAppSheet* sheet = window.addAppSheet();
        QVERIFY(sheet);
        QVERIFY(!sheet->isMine());
        // The sheet is window-modal and, opened for a competitor, not in "mine" mode.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        window.openAddApp(); // one sheet at a time
        QCOMPARE(window.addAppSheet(), sheet);
        sheet->reject();
        // The sheet pointer clears only after the rejection has been handled, so this waits for
        // it.
        QTRY_VERIFY(!window.addAppSheet());

        window.openAddApp();
        // Once the first sheet is gone, a new one can open, this time in "mine" mode.
        QVERIFY(window.addAppSheet()->isMine());
    }

    void addedAppAppearsWithoutMovingTheSelection()
    {
        TestAppContext app;
        const TrackedApp mine = app.addApp("Mine", true, 10);
        app.http->setHandler([](const ostrel::test::FakeHttpClient::Request&) {
            SearchResult found;
            found.trackId = 55;
            found.trackName = "Rival App";
            return httpReply(appStoreReply({found}));
        });
        MainWindow window(app.context());
        showAndObserve(window);
        window.openAddCompetitor();
        AddAppSheet* sheet = window.addAppSheet();
        QTest::keyClicks(sheet->findChild<QWidget*>(QStringLiteral("search")), QStringLiteral("rival"));
        // Setting the debounce to zero after typing lets the search run without the delay.
        sheet->findChild<QTimer*>(QStringLiteral("searchDebounce"))->setInterval(0);
        QTRY_VERIFY(sheet->findChild<QAbstractButton*>(QStringLiteral("result")));
        QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("result")), Qt::LeftButton);

        QTRY_VERIFY(!window.addAppSheet());
        // The new competitor shows up through the database observation, so this waits for it; the
        // selection stays on Mine.
        QTRY_COMPARE(window.competitors().size(), std::size_t(1));
        QCOMPARE(window.competitors()[0].name, std::string("Rival App"));
        QCOMPARE(window.selectedAppID(), mine.id);
    }

    // Movement and Settings… are the window's actions: the sidebar's rows, Ctrl+M and Ctrl+, and
    // the menu items are each one action with one guard.
    void windowCommandsShareTheirButtonsGuards()
    {
        TestAppContext app;
        MainWindow window(app.context());
        showAndObserve(window);
        QAction* movers = window.moversAction();
        auto* movement = window.sidebar()->findChild<QAbstractButton*>(QStringLiteral("movement"));
        QCOMPARE(movers->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
        // The button's tooltip ends with the action's shortcut in parentheses, so both show the
        // same key.
        QVERIFY(movement->toolTip().endsWith(QStringLiteral(" (%1)").arg(movers->shortcut().toString())));
        // Nothing to open yet.
        QVERIFY(!movers->isEnabled());
        QVERIFY(!movement->isEnabled());
        QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
        // With no movers sheet factory set, the action, its button and Ctrl+M do nothing.
        QVERIFY(!window.moversSheet());

        window.setMoversSheetFactory([](QWidget* parent) { return new QDialog(parent); });
        QVERIFY(movers->isEnabled() && movement->isEnabled());
        // Activated first, so the key press reaches the window's shortcut.
        window.activateWindow();
        QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
        QTRY_VERIFY(window.moversSheet());
        QVERIFY(window.moversSheet()->isVisible());
        // One sheet at a time.
        QVERIFY(!movers->isEnabled() && !movement->isEnabled());
        window.moversSheet()->reject();
        QTRY_VERIFY(!window.moversSheet());
        // Both are enabled again once the rejected sheet is gone.
        QTRY_VERIFY(movers->isEnabled() && movement->isEnabled());

        QSignalSpy settings(&window, &MainWindow::settingsRequested);
        QCOMPARE(window.settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QVERIFY(window.sidebar()
                    ->findChild<QAbstractButton*>(QStringLiteral("connections"))
                    ->toolTip()
                    .endsWith(QStringLiteral(" (%1)").arg(window.settingsAction()->shortcut().toString())));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
        // Ctrl+, emits settingsRequested exactly once.
        QCOMPARE(settings.size(), 1);
    }

    void backfillsMissingIconsWhenShown()
    {
        TestAppContext app;
        // Added with no icon and no bundle, so showing the window starts a backfill lookup for it.
        const TrackedApp bare = app.addApp("Bare", true, 42);
        app.http->setHandler([](const ostrel::test::FakeHttpClient::Request&) {
            SearchResult found;
            found.trackId = 42;
            found.trackName = "Bare";
            found.artworkUrl512 = "https://example.com/512.png";
            found.bundleId = "com.example.bare";
            return httpReply(appStoreReply({found}));
        });
        MainWindow window(app.context());
        showAndObserve(window);
        // The row shows the 512-pixel artwork once the backfill is written and observed; the
        // bundle reaches the window's app list too.
        QTRY_COMPARE(window.sidebar()->row(*bare.id)->state().app.iconURL,
                     std::optional<std::string>("https://example.com/512.png"));
        QCOMPARE(window.apps().at(0).bundleID, std::optional<std::string>("com.example.bare"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
