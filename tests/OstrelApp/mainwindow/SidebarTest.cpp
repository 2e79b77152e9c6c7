/*
 * Drives the main window's sidebar through a test app context and checks what it shows and does:
 * which rows land in the my-apps and competitors sections, keyboard walking between rows, status
 * text and colour taken from the engine's published state, row context menus and the database
 * changes they cause, the dark-mode switch, and the utility rows. Each test builds its own
 * TestAppContext and seeds apps and keywords through it before opening a Window. The Window
 * constructor waits for the first appsChanged, so the sidebar starts from the seeded data.
 * Database writes made later reach the sidebar only through the window's observation, so tests
 * call settle or use QTRY_ macros before reading rows again.
 */
#include "OstrelApp/design/ToggleSwitch.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/mainwindow/Sidebar.h"
#include "OstrelApp/mainwindow/SidebarAppRow.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::TestAppContext;

// Both types are columns of darkModeSwitch_data, and QTest::addColumn and QFETCH need them
// registered as metatypes.
Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(ostrel::app::Theme::Scheme)

namespace {

// Keeps the rows' order, so one QCOMPARE checks both which apps a section holds and how they are
// ordered.
QStringList names(const QList<SidebarAppRow*>& rows)
{
    QStringList result;
    for (const SidebarAppRow* row : rows)
        result << QString::fromStdString(row->state().app.name);
    return result;
}

// Writes each separator as "|", so a single string list pins down the entries and where the
// separators fall between them.
QStringList actionTexts(const QMenu* menu)
{
    QStringList result;
    for (const QAction* action : menu->actions())
        result << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return result;
}

// Searches only the menu's top-level actions and compares text() exactly; it returns nullptr when
// none matches, which lets tests assert that an entry is absent. Submenu entries are reached by
// calling it again on the action's menu().
QAction* action(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A shown main window over the test context, with its first observed value in.
struct Window {
    // Shows the window, then waits until it is exposed and the spy has seen at least one
    // appsChanged, so tests read the sidebar only after the seeded apps have arrived.
    explicit Window(TestAppContext& app) : window(app.context())
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(observed.size() > 0);
    }

    // Waits until the window has seen every commit made so far.
    void settle(TestAppContext& app)
    {
        // Flushes pending observations, then polls until the window's apps and keyword counts both
        // equal a fresh AppList fetched from the database. Comparing the counts as well means a
        // write that changes only keywords still has to arrive before settle returns.
        app.db.dbQueue()->waitForPendingObservations();
        QTRY_VERIFY(window.keywordCounts() == app.db.read([](Database& d) { return AppList::fetch(d); }).keywordCounts
                    && window.apps() == app.db.read([](Database& d) { return AppList::fetch(d); }).apps);
    }

    Sidebar* sidebar() { return window.sidebar(); }

    MainWindow window;
    // Declared after window, so it is constructed after it and counts appsChanged from a live
    // MainWindow before show() is called.
    QSignalSpy observed{&window, &MainWindow::appsChanged};
};

} // namespace

class SidebarTest : public QObject {
    Q_OBJECT
private slots:
    void sectionsFollowTheDatabase()
    {
        TestAppContext app;
        // The bool passed to addApp decides the section: apps added with true land under MY APPS
        // and those added with false under COMPETITORS.
        const TrackedApp rival = app.addApp("Rival", false, 10);
        const TrackedApp mine = app.addApp("Mine", true, 11);
        const TrackedApp second = app.addApp("Second", true, 12);
        const TrackedApp other = app.addApp("Other", false, 13);
        app.addKeywords(*mine.id, {"sleep", "rain", "noise"});
        app.addKeywords(*mine.id, {"sleep"}, "de");
        app.addKeywords(*rival.id, {"sleep"});
        Window w(app);

        QCOMPARE(names(w.sidebar()->rows(Sidebar::Section::MyApps)), (QStringList{"Mine", "Second"}));
        QCOMPARE(names(w.sidebar()->rows(Sidebar::Section::Competitors)), (QStringList{"Rival", "Other"}));
        // Mine's count spans markets: three keywords in the default market plus one in "de" make
        // 4. Apps without keywords (Second, Other) show empty status text, not "0".
        QCOMPARE(w.sidebar()->row(*mine.id)->statusText(), QStringLiteral("4"));
        QCOMPARE(w.sidebar()->row(*rival.id)->statusText(), QStringLiteral("1"));
        QCOMPARE(w.sidebar()->row(*second.id)->statusText(), QString());
        QCOMPARE(w.sidebar()->row(*other.id)->statusText(), QString());
        const auto headers = w.sidebar()->findChildren<QLabel*>(QStringLiteral("sectionHeader"));
        QCOMPARE(headers.at(0)->text(), QStringLiteral("MY APPS"));
        QCOMPARE(headers.at(1)->text(), QStringLiteral("COMPETITORS"));

        // A section without apps is not shown at all.
        app.db.write([&](Database& d) { deleteRecord<TrackedApp>(d, *rival.id); deleteRecord<TrackedApp>(d, *other.id); });
        // The deletion goes through the database rather than the sidebar, so the window must
        // settle first; the deleted rival loses its row entirely instead of being hidden.
        w.settle(app);
        QVERIFY(w.sidebar()->isSectionShown(Sidebar::Section::MyApps));
        QVERIFY(!w.sidebar()->isSectionShown(Sidebar::Section::Competitors));
        QVERIFY(!w.sidebar()->row(*rival.id));
    }

    void arrowKeysWalkTheApps()
    {
        TestAppContext app;
        const TrackedApp mine = app.addApp("Mine", true, 11);
        app.addApp("Second", true, 12);
        const TrackedApp rival = app.addApp("Rival", false, 13);
        Window w(app);
        // With no explicit choice, the first owned app is the selection once the window opens.
        QCOMPARE(w.window.selectedAppID(), mine.id);
        // Key clicks go to QApplication::focusWidget(), which is null while no window is active,
        // so the window is activated first.
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));

        // One tab stop for the list: the selected app's row.
        const auto stops = [&] {
            QStringList names;
            for (const SidebarAppRow* row : w.sidebar()->findChildren<SidebarAppRow*>())
                if (row->focusPolicy() & Qt::TabFocus)
                    names << QString::fromStdString(row->state().app.name);
            return names;
        };
        // A roving tab stop: only the selected app's row accepts Tab focus, so the whole list is a
        // single stop.
        QCOMPARE(stops(), QStringList{"Mine"});
        w.sidebar()->row(*mine.id)->setFocus(Qt::TabFocusReason);
        // Presses key on the focused widget, then reports the newly focused row's name only if
        // that row is also the selected app. Each step therefore checks that focus and selection
        // move together.
        const auto after = [&](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key);
            const auto* row = qobject_cast<const SidebarAppRow*>(QApplication::focusWidget());
            return row && row->state().app.id == w.window.selectedAppID()
                ? QString::fromStdString(row->state().app.name)
                : QStringLiteral("(focus and selection differ)");
        };
        QCOMPARE(after(Qt::Key_Down), QStringLiteral("Second"));
        // Down crosses from the last owned app into the competitors section without a stop
        // between.
        QCOMPARE(after(Qt::Key_Down), QStringLiteral("Rival")); // on into the competitors
        // Down on the last row stays there instead of wrapping to the top.
        QCOMPARE(after(Qt::Key_Down), QStringLiteral("Rival"));
        QCOMPARE(after(Qt::Key_Up), QStringLiteral("Second"));
        QCOMPARE(after(Qt::Key_Home), QStringLiteral("Mine"));
        QCOMPARE(after(Qt::Key_End), QStringLiteral("Rival"));
        // The tab stop followed the selection to Rival.
        QCOMPARE(stops(), QStringList{"Rival"});
        QCOMPARE(w.window.selectedAppID(), rival.id);
    }

    void noAppsShowsNoSection()
    {
        TestAppContext app;
        Window w(app);
        // Window waits for a first appsChanged, so this test also depends on one being emitted for
        // an empty app list; both sections then stay hidden.
        QVERIFY(!w.sidebar()->isSectionShown(Sidebar::Section::MyApps));
        QVERIFY(!w.sidebar()->isSectionShown(Sidebar::Section::Competitors));
        QVERIFY(w.sidebar()->findChild<QWidget*>(QStringLiteral("brand"))->isVisible());
        QVERIFY(w.sidebar()->findChild<QWidget*>(QStringLiteral("movement"))->isVisible());
    }

    // Discovery first, then its summary, then the keyword count; the engine's published state
    // redraws the row.
    void statusFollowsTheEngine()
    {
        TestAppContext app;
        const TrackedApp mine = app.addApp("Mine", true, 11);
        const TrackedApp rival = app.addApp("Rival", false, 12);
        app.addKeywords(*mine.id, {"a", "b"});
        Window w(app);
        // Rival is selected so that Mine's row shows its unselected colours; the end of the test
        // selects Mine to see the stronger one.
        w.window.selectApp(rival.id);
        SidebarAppRow* row = w.sidebar()->row(*mine.id);
        const Theme& theme = Theme::instance();
        const auto statusColor = [&] {
            const auto* label = row->findChild<QLabel*>(QStringLiteral("status"));
            return label->palette().color(label->foregroundRole());
        };
        // isHidden reads the spinner's own hidden flag, independent of whether its ancestors are
        // visible.
        const auto spinning = [&] { return !row->findChild<QWidget*>(QStringLiteral("discoverySpinner"))->isHidden(); };

        // One engine state per case. progress and outcome are set only when present; text, colour
        // and spinner are what the row must then show.
        struct Case {
            std::optional<DiscoveryProgress> progress;
            std::optional<DiscoveryOutcome> outcome;
            QString text;
            Theme::Role color;
            bool spinner;
        };
        // Progress outranks an outcome: the second case carries both and still shows "3/40" with
        // the spinner. Progress with nothing counted yet shows a placeholder instead of "0/0". An
        // outcome of 12 of 40 reads as Win and 0 of 0 as Secondary. With neither, the row falls
        // back to its keyword count, 2, in Tertiary.
        const Case cases[] = {
            {DiscoveryProgress{0, 0}, std::nullopt, QStringLiteral("\u2026"), Theme::Role::Accent, true},
            {DiscoveryProgress{3, 40}, DiscoveryOutcome{1, 1}, QStringLiteral("3/40"), Theme::Role::Accent, true},
            {std::nullopt, DiscoveryOutcome{12, 40}, QStringLiteral("\u2713 12 of 40 rank"), Theme::Role::Win, false},
            {std::nullopt, DiscoveryOutcome{0, 0}, QStringLiteral("\u2713 0 of 0 rank"), Theme::Role::Secondary, false},
            {std::nullopt, std::nullopt, QStringLiteral("2"), Theme::Role::Tertiary, false},
        };
        for (const Case& c : cases) {
            // A fresh EngineState each pass, so nothing from the previous case carries over. The
            // checks that follow expect setState to have redrawn the row already.
            EngineState state;
            if (c.progress)
                state.discovery[*mine.id] = *c.progress;
            if (c.outcome)
                state.discoverySummary[*mine.id] = *c.outcome;
            app.engine.setState(state);
            QCOMPARE(row->statusText(), c.text);
            QCOMPARE(statusColor(), theme.color(c.color));
            QCOMPARE(spinning(), c.spinner);
        }

        EngineState summary;
        summary.discoverySummary[*mine.id] = DiscoveryOutcome{12, 40};
        app.engine.setState(summary);
        QCOMPARE(row->toolTip(),
                 QStringLiteral("Checked 40 candidate keywords from the App Store listing; the app ranks in the top 200 for 12."));

        // The selected row's count reads a step stronger.
        app.engine.setState({});
        // The engine state was cleared just before, so the row shows its keyword count again. The
        // count's Tertiary colour becomes Secondary once Mine is selected.
        w.window.selectApp(mine.id);
        QCOMPARE(statusColor(), theme.color(Theme::Role::Secondary));
    }

    void rowMenus()
    {
        TestAppContext app;
        const TrackedApp rival = app.addApp("Rival", false, 10);
        const TrackedApp mine = app.addApp("Mine", true, 11);
        const TrackedApp tools = app.addApp("Tools & More", true, 12);
        Window w(app);

        std::unique_ptr<QMenu> own(w.sidebar()->makeContextMenu(mine));
        // An owned app's menu has no copy entry.
        QCOMPARE(actionTexts(own.get()), (QStringList{"Discover Keywords", "|", "Remove App"}));

        std::unique_ptr<QMenu> competitor(w.sidebar()->makeContextMenu(rival));
        // A competitor's menu adds a Copy Keywords From submenu that lists the owned apps.
        QCOMPARE(actionTexts(competitor.get()), (QStringList{"Discover Keywords", "Copy Keywords From", "|", "Remove App"}));
        QMenu* copy = action(competitor.get(), QStringLiteral("Copy Keywords From"))->menu();
        // The ampersand in "Tools & More" is doubled in the menu text, so it shows literally
        // instead of marking a mnemonic.
        QCOMPARE(actionTexts(copy), (QStringList{"Mine", "Tools && More"}));

        action(competitor.get(), QStringLiteral("Discover Keywords"))->trigger();
        // Triggering only records a request on the fake engine; the recorded app is compared whole
        // against Rival's TrackedApp.
        QCOMPARE(app.engine.discoveries.size(), std::size_t(1));
        QCOMPARE(app.engine.discoveries[0], rival);

        // While a discovery runs for the app, it cannot be asked for again.
        EngineState discovering;
        // A progress entry for Rival alone disables Rival's Discover item while Mine's stays
        // enabled, so the check is made per app.
        discovering.discovery[*rival.id] = DiscoveryProgress{0, 0};
        app.engine.setState(discovering);
        std::unique_ptr<QMenu> running(w.sidebar()->makeContextMenu(rival));
        QVERIFY(!action(running.get(), QStringLiteral("Discover Keywords"))->isEnabled());
        std::unique_ptr<QMenu> other(w.sidebar()->makeContextMenu(mine));
        QVERIFY(action(other.get(), QStringLiteral("Discover Keywords"))->isEnabled());
    }

    void noOwnAppsMeansNothingToCopyFrom()
    {
        TestAppContext app;
        const TrackedApp rival = app.addApp("Rival", false, 10);
        Window w(app);
        std::unique_ptr<QMenu> menu(w.sidebar()->makeContextMenu(rival));
        // With no owned app, the submenu entry is left out of the menu rather than shown empty.
        QVERIFY(!action(menu.get(), QStringLiteral("Copy Keywords From")));
    }

    void removeAppRemovesItsRowsAtOnce()
    {
        TestAppContext app;
        const TrackedApp rival = app.addApp("Rival", false, 10);
        const TrackedApp mine = app.addApp("Mine", true, 11);
        app.addKeywords(*mine.id, {"sleep", "rain"});
        app.addKeywords(*rival.id, {"sleep"});
        app.db.write([&](Database& d) {
            RankSnapshot snapshot;
            // Mine has two keywords; fetchOne takes one of them, so the snapshot references a
            // keyword that removal has to delete along with it.
            snapshot.keywordID = *d.fetchOne<std::int64_t>("SELECT id FROM keyword WHERE appID = ?", *mine.id);
            snapshot.appID = *mine.id;
            snapshot.rank = 4;
            snapshot.fetchedAt = std::chrono::time_point_cast<TimePoint::duration>(std::chrono::system_clock::now());
            insert(d, snapshot);
        });
        Window w(app);

        std::unique_ptr<QMenu> menu(w.sidebar()->makeContextMenu(mine));
        action(menu.get(), QStringLiteral("Remove App"))->trigger();
        // The removal is written asynchronously, hence QTRY on the app count. Once it lands,
        // Mine's two keywords and its snapshot are gone in the same step, while Rival's keyword
        // stays: 3 keywords become 1.
        QTRY_COMPARE(app.count("trackedApp"), 1);
        QCOMPARE(app.count("keyword"), 1);
        QCOMPARE(app.count("rankSnapshot"), 0);
        // The database is checked first; the sidebar is read only after the window has observed
        // the commit.
        w.settle(app);
        QCOMPARE(names(w.sidebar()->rows(Sidebar::Section::Competitors)), QStringList{"Rival"});
        QVERIFY(!w.sidebar()->isSectionShown(Sidebar::Section::MyApps));
    }

    void copyKeywordsFromAnOwnApp()
    {
        TestAppContext app;
        const TrackedApp rival = app.addApp("Rival", false, 10);
        const TrackedApp mine = app.addApp("Mine", true, 11);
        app.addKeywords(*mine.id, {"sleep", "rain"});
        // Mine ends with three keywords across two markets, and Rival already shares "rain".
        app.addKeywords(*mine.id, {"schlaf"}, "de");
        app.addKeywords(*rival.id, {"rain"});
        Window w(app);
        QCOMPARE(w.sidebar()->row(*rival.id)->statusText(), QStringLiteral("1"));

        // Two rounds: the second copy must leave Rival's count at 3 (rain plus the copied sleep
        // and schlaf), so copying skips keywords the target already has.
        for (int round = 0; round < 2; ++round) {
            std::unique_ptr<QMenu> menu(w.sidebar()->makeContextMenu(rival));
            action(action(menu.get(), QStringLiteral("Copy Keywords From"))->menu(), QStringLiteral("Mine"))->trigger();
            // The count comes through the window's observation; copying twice adds nothing more.
            QTRY_COMPARE(w.sidebar()->row(*rival.id)->statusText(), QStringLiteral("3"));
        }
        // Mine's 3 plus Rival's 3: "rain" was not duplicated, and Mine's own count did not change.
        QCOMPARE(app.count("keyword"), 6);
        QCOMPARE(w.sidebar()->row(*mine.id)->statusText(), QStringLiteral("3"));
        // Copying keywords did not ask the engine to fetch any ranks.
        QVERIFY(app.engine.rankRequests.empty());
    }

    // An unset preference and "system" follow the system scheme. Only the exact lower-case "dark"
    // forces the switch on and "light" forces it off, so "Dark", "SYSTEM" and any other value read
    // as off, even on a dark system.
    void darkModeSwitch_data()
    {
        QTest::addColumn<std::optional<std::string>>("stored");
        QTest::addColumn<Theme::Scheme>("system");
        QTest::addColumn<bool>("on");
        const auto light = Theme::Scheme::Light;
        const auto dark = Theme::Scheme::Dark;
        QTest::addRow("unset, light system") << std::optional<std::string>() << light << false;
        QTest::addRow("unset, dark system") << std::optional<std::string>() << dark << true;
        QTest::addRow("system, light system") << std::optional<std::string>("system") << light << false;
        QTest::addRow("system, dark system") << std::optional<std::string>("system") << dark << true;
        QTest::addRow("dark, light system") << std::optional<std::string>("dark") << light << true;
        QTest::addRow("light, dark system") << std::optional<std::string>("light") << dark << false;
        QTest::addRow("Dark, dark system") << std::optional<std::string>("Dark") << dark << false;
        QTest::addRow("SYSTEM, dark system") << std::optional<std::string>("SYSTEM") << dark << false;
        QTest::addRow("other, dark system") << std::optional<std::string>("auto") << dark << false;
    }

    // The switch shows the stored choice against the system's scheme; flipping it stores the
    // opposite as "dark" or "light", never "system".
    void darkModeSwitch()
    {
        QFETCH(std::optional<std::string>, stored);
        QFETCH(Theme::Scheme, system);
        QFETCH(bool, on);
        // The pure mapping is checked for every row; only rows that match the running system
        // scheme go on to the widget.
        QCOMPARE(Sidebar::darkModeOn(stored, system), on);

        // The widget reads the real system scheme (light when offscreen).
        if (system != Theme::instance().systemScheme())
            return;
        TestAppContext app;
        // An unset row leaves the preference absent rather than storing an empty string.
        if (stored)
            app.preferences.setString(preference_key::appearanceOverride, *stored);
        Sidebar sidebar(app.context());
        ToggleSwitch* toggle = sidebar.darkModeSwitch();
        QCOMPARE(toggle->isChecked(), on);
        // The icon is found through a child's "symbol" property: moon.fill when the switch is on,
        // moon when it is off.
        const auto symbol = sidebar.findChild<QWidget*>(QStringLiteral("darkModeRow"))->findChildren<QWidget*>();
        QVERIFY(std::any_of(symbol.begin(), symbol.end(), [&](const QWidget* w) {
            return w->property("symbol").toString() == (on ? QStringLiteral("moon.fill") : QStringLiteral("moon"));
        }));

        // The sidebar is shown before clicking so the toggle receives the mouse events.
        sidebar.show();
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Each click stores the opposite of what the switch showed, as "dark" or "light". From on,
        // the first click stores "light" and the second "dark"; from off, the order is reversed.
        QCOMPARE(app.preferences.stringValue(preference_key::appearanceOverride),
                 std::optional<std::string>(on ? "light" : "dark"));
        QCOMPARE(toggle->isChecked(), !on);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(app.preferences.stringValue(preference_key::appearanceOverride),
                 std::optional<std::string>(on ? "dark" : "light"));
    }

    void utilityRowsAskTheWindow()
    {
        TestAppContext app;
        Window w(app);
        QSignalSpy settings(&w.window, &MainWindow::settingsRequested);
        int moversOpened = 0;
        // The factory stands in for the movers sheet and counts how often it is asked for, so the
        // click is checked by the count alone.
        w.window.setMoversSheetFactory([&](QWidget* parent) {
            ++moversOpened;
            return new QDialog(parent);
        });
        auto* movement = w.sidebar()->findChild<QAbstractButton*>(QStringLiteral("movement"));
        QCOMPARE(movement->toolTip(), QStringLiteral("Biggest rank moves across every app and market (Ctrl+M)"));
        QTest::mouseClick(movement, Qt::LeftButton);
        QCOMPARE(moversOpened, 1);
        // The connections row does not open anything itself; it only makes the window emit
        // settingsRequested.
        QTest::mouseClick(w.sidebar()->findChild<QAbstractButton*>(QStringLiteral("connections")), Qt::LeftButton);
        QCOMPARE(settings.size(), 1);
    }
};

// Generates main, which creates the QApplication that the widgets need and runs each private slot
// as a test.
QTEST_MAIN(SidebarTest)
#include "SidebarTest.moc"
