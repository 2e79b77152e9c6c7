/*
 * Tests the tray panel (MenuBarView) and the tray icon wrapper (MenuBarExtra) against the fake
 * engine and in-memory database of TestAppContext. A data-driven test drives EngineState through
 * the fake engine and checks which alert rows show, with what text, and that they hide again once
 * the state clears. Other tests check that the revenue and spend figures follow database commits
 * and the fake clock, that a refresh is never started twice while one runs, and that the choice
 * buttons store a settings tab before asking for settings. Every widget is found by object name,
 * so renaming an object in the view breaks these lookups.
 */
#include "OstrelApp/tray/MenuBarView.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/tray/MenuBarExtra.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/RevenueDay.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::TestAppContext;

// Lets a QTest data column hold EngineState, which the data-driven test needs.
Q_DECLARE_METATYPE(ostrel::EngineState)

namespace {

// One row's expected state: its object name, whether it is visible, and its label text, which is
// compared only when the row is shown.
struct RowExpectation {
    QString row;
    bool shown = false;
    QString text;
};

// Visibility is checked on a separate widget named after the row plus "Place", while the text is
// read from the row itself.
QWidget* place(MenuBarView& panel, const QString& row)
{
    return panel.findChild<QWidget*>(row + QStringLiteral("Place"));
}

// Takes the first QLabel among all of the row's descendants; a row with no label gives an empty
// string.
QString labelText(MenuBarView& panel, const QString& row)
{
    auto* widget = panel.findChild<QWidget*>(row);
    const auto labels = widget->findChildren<QLabel*>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

QAbstractButton* button(MenuBarView& panel, const char* name)
{
    return panel.findChild<QAbstractButton*>(QLatin1String(name));
}

QString valueText(MenuBarView& panel, const char* name)
{
    return panel.findChild<QLabel*>(QLatin1String(name))->text();
}

// The figures show win or plain through the label's WindowText palette colour, so that colour is
// what the tests compare.
QColor valueColor(MenuBarView& panel, const char* name)
{
    return panel.findChild<QLabel*>(QLatin1String(name))->palette().color(QPalette::WindowText);
}

// Each db.write is a commit, and the open panel is expected to redraw from it.
void addRevenue(TestAppContext& app, std::int64_t appID, const std::string& day, const char* amount)
{
    RevenueDay row{std::nullopt, appID, day, amount, 1};
    app.db.write([&](Database& db) { insert(db, row); });
}

// Spend rows share campaign 7, storefront "us" and org 1, and only the keyword, day and amount
// vary per call.
void addSpend(TestAppContext& app, std::int64_t appID, const std::string& day, const char* keyword, const char* spend)
{
    KeywordMetricDay row;
    row.appID = appID;
    row.campaignID = 7;
    row.keywordText = keyword;
    row.storefront = "us";
    row.day = day;
    row.spend = spend;
    row.orgID = 1;
    app.db.write([&](Database& db) { insert(db, row); });
}

} // namespace

class MenuBarViewTest : public QObject {
    Q_OBJECT
private slots:
    // Each case lists all six rows. `none` has every row hidden, and `with` turns the named rows
    // to shown with their text. For example, with({{"actionableRow", "1 keyword need action"}})
    // expects only actionableRow to be visible.
    void showsARowForEachThingTheEngineAsks_data()
    {
        QTest::addColumn<EngineState>("state");
        QTest::addColumn<QList<RowExpectation>>("rows");

        QList<RowExpectation> none;
        for (const char* row :
             {"actionableRow", "failedRanksRow", "asaErrorRow", "orgPickRow", "revenueErrorRow", "projectPickRow"})
            none.append({QLatin1String(row), false, {}});
        // The rows shown, with their texts; every other row hidden.
        const auto with = [&](std::initializer_list<std::pair<const char*, const char*>> shown) {
            // This is a copy, so one case's shown rows never leak into the next case.
            QList<RowExpectation> rows = none;
            for (const auto& [row, text] : shown)
                for (RowExpectation& r : rows)
                    if (r.row == QLatin1String(row))
                        r = {r.row, true, QString::fromUtf8(text)};
            return rows;
        };

        QTest::newRow("nothing") << EngineState{} << none;
        EngineState state;
        // The second field is the failure count (see `failed` in the test), so zero failures shows
        // no row at all.
        state.lastRankSummary = CollectionSummary{12, 0};
        QTest::newRow("a summary without failures") << state << none;
        state = {};
        state.actionable = 1;
        // The count picks singular or plural: 1 gives "keyword", 12 gives "keywords".
        QTest::newRow("one keyword") << state << with({{"actionableRow", "1 keyword need action"}});
        state.actionable = 12;
        QTest::newRow("twelve keywords") << state << with({{"actionableRow", "12 keywords need action"}});
        state = {};
        state.lastRankSummary = CollectionSummary{3, 1};
        QTest::newRow("one rank failed") << state << with({{"failedRanksRow", "1 rank failed"}});
        state.lastRankSummary = CollectionSummary{0, 2};
        QTest::newRow("two ranks failed") << state << with({{"failedRanksRow", "2 ranks failed"}});
        state = {};
        state.needsASAOrgPick = true;
        state.lastASAError = "Apple Ads rejected the key. Check the client id, team id and key id, then try again.";
        QTest::newRow("org pick and error")
            << state
            << with({{"asaErrorRow",
                      "Apple Ads rejected the key. Check the client id, team id and key id, then try again."},
                     {"orgPickRow", "Pick an Apple Ads org"}});
        state = {};
        // Present but empty errors still show their rows. What decides is whether the optional is
        // set, not whether its text is empty.
        state.lastASAError = "";
        state.lastRevenueError = "";
        QTest::newRow("empty errors still show") << state << with({{"asaErrorRow", ""}, {"revenueErrorRow", ""}});
        state = {};
        state.needsRevenueCatProjectPick = true;
        state.lastRevenueError = "HTTP 500: oops";
        QTest::newRow("project pick and error")
            << state << with({{"revenueErrorRow", "HTTP 500: oops"}, {"projectPickRow", "Pick a RevenueCat project"}});
    }
    // After the checks, the state is cleared without showing the panel again, so the rows must
    // react to engine state while the panel stays open.
    void showsARowForEachThingTheEngineAsks()
    {
        QFETCH(EngineState, state);
        QFETCH(QList<RowExpectation>, rows);
        TestAppContext app;
        MenuBarView panel(app.context());
        app.engine.setState(state);
        panel.show();
        for (const RowExpectation& expected : rows) {
            QVERIFY2(place(panel, expected.row)->isVisible() == expected.shown, qPrintable(expected.row));
            if (expected.shown)
                QCOMPARE(labelText(panel, expected.row), expected.text);
        }
        // The panel keeps a fixed width of 240 whatever rows it shows.
        QCOMPARE(panel.width(), 240);
        if (state.lastRankSummary && state.lastRankSummary->failed > 0)
            QCOMPARE(panel.findChild<QWidget*>(QStringLiteral("failedRanksRow"))->toolTip(),
                     QStringLiteral("iTunes search failed; they'll retry automatically each hour."));
        // The rows go away again with what asked for them.
        app.engine.setState({});
        for (const RowExpectation& expected : rows)
            QVERIFY2(!place(panel, expected.row)->isVisible(), qPrintable(expected.row));
    }

    // Three apps are the user's own and one is a rival. Yesterday gives 12.5 of own revenue, so
    // "$12.50" in the win colour. Adding -20 gives 12.5 - 20 = -7.5, so "$-7.50" in the primary
    // colour. After the clock moves 24 h, the open panel still sums its old yesterday, so 0.5 more
    // gives -7.00. Showing the panel again moves it to the old today: 50 + 1 = 51, with no spend
    // that day.
    void figuresShowYesterdayAndFollowItsCommits()
    {
        TestAppContext app;
        const TrackedApp mine = app.addApp("Sleep Sounds", true, 1);
        const TrackedApp other = app.addApp("Habit Loop", true, 3);
        const TrackedApp third = app.addApp("Budget Buddy", true, 4);
        const TrackedApp rival = app.addApp("Calm Waves", false, 2);
        const AppContext context = app.context();
        const auto clock = std::static_pointer_cast<FakeClock>(context.clock);
        const std::string yesterday = utcDaysAgo(1, clock->now());
        const std::string today = utcDaysAgo(0, clock->now());

        MenuBarView panel(context);
        // Before any rows exist, both figures read "$0.00" and revenue uses the primary colour.
        QCOMPARE(valueText(panel, "spendValue"), QStringLiteral("$0.00"));
        QCOMPARE(valueText(panel, "revenueValue"), QStringLiteral("$0.00"));
        QCOMPARE(valueColor(panel, "revenueValue"), Theme::instance().color(Theme::Role::Primary));

        addRevenue(app, *mine.id, yesterday, "12.5");
        addRevenue(app, *rival.id, yesterday, "1000"); // a competitor's never counts
        addRevenue(app, *mine.id, today, "50"); // nor does today
        addSpend(app, *mine.id, yesterday, "sleep", "1234.5");
        panel.show();
        // QTRY_ polls until the figures arrive, since they may not be ready at the moment show()
        // returns.
        QTRY_COMPARE(valueText(panel, "revenueValue"), QStringLiteral("$12.50"));
        QCOMPARE(valueText(panel, "spendValue"), QStringLiteral("$1,234.50"));
        QCOMPARE(valueColor(panel, "revenueValue"), Theme::instance().color(Theme::Role::Win));

        // A commit while the panel is open redraws it; revenue that nets out negative is no win.
        addRevenue(app, *other.id, yesterday, "-20");
        QTRY_COMPARE(valueText(panel, "revenueValue"), QStringLiteral("$-7.50"));
        QCOMPARE(valueColor(panel, "revenueValue"), Theme::instance().color(Theme::Role::Primary));

        // Past midnight the open panel keeps the day it opened with; the next showing moves on.
        clock->advance(std::chrono::hours(24));
        addRevenue(app, *other.id, today, "1");
        addRevenue(app, *third.id, yesterday, "0.5");
        QTRY_COMPARE(valueText(panel, "revenueValue"), QStringLiteral("$-7.00"));
        panel.hide();
        panel.show();
        QTRY_COMPARE(valueText(panel, "revenueValue"), QStringLiteral("$51.00"));
        QCOMPARE(valueText(panel, "spendValue"), QStringLiteral("$0.00"));
    }

    // While a refresh the panel started is running, neither a second click nor refresh() calls the
    // engine again; collectNowFinished ends it. A rank run reported through the engine state only
    // changes the title, which stays "Refreshing…" until that state clears, even after
    // collectNowFinished.
    void refreshNowWhileRefreshingDoesNothing()
    {
        TestAppContext app;
        MenuBarView panel(app.context());
        panel.show();
        QAbstractButton* refresh = button(panel, "refreshRow");
        QCOMPARE(refresh->text(), QStringLiteral("Refresh Now"));

        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(app.engine.refreshNow, 1);
        QCOMPARE(refresh->text(), QStringLiteral("Refreshing\u2026"));
        QTest::mouseClick(refresh, Qt::LeftButton);
        panel.refresh();
        QCOMPARE(app.engine.refreshNow, 1);

        emit app.engine.collectNowFinished();
        QCOMPARE(refresh->text(), QStringLiteral("Refresh Now"));
        QVERIFY(!panel.isRefreshing());

        // A rank run started elsewhere only changes the title: a click still refreshes.
        EngineState collecting;
        collecting.isCollectingRanks = true;
        app.engine.setState(collecting);
        QCOMPARE(refresh->text(), QStringLiteral("Refreshing\u2026"));
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(app.engine.refreshNow, 2);
        emit app.engine.collectNowFinished();
        QCOMPARE(refresh->text(), QStringLiteral("Refreshing\u2026"));
        app.engine.setState({});
        QCOMPARE(refresh->text(), QStringLiteral("Refresh Now"));
    }

    // Both picks are needed so both buttons exist. Each click stores its tab in the preferences
    // before settingsRequested fires, and the slot reads it then. The panel hides after a click,
    // so it is shown again before the second button is clicked.
    void choicesStoreTheirTabBeforeSettingsOpen()
    {
        TestAppContext app;
        EngineState state;
        state.needsASAOrgPick = true;
        state.needsRevenueCatProjectPick = true;
        app.engine.setState(state);
        MenuBarView panel(app.context());
        panel.show();

        QStringList tabsWhenAsked;
        connect(&panel, &MenuBarView::settingsRequested, this, [&] {
            tabsWhenAsked << QString::fromStdString(app.preferences.stringValue(preference_key::tessikSettingsTab, ""));
        });
        QCOMPARE(button(panel, "chooseProject")->text(), QStringLiteral("Choose project"));
        QTest::mouseClick(button(panel, "chooseProject"), Qt::LeftButton);
        panel.show();
        QCOMPARE(button(panel, "chooseOrg")->text(), QStringLiteral("Choose org"));
        QTest::mouseClick(button(panel, "chooseOrg"), Qt::LeftButton);
        // The tabs are recorded in click order: the project first, then the org.
        QCOMPARE(tabsWhenAsked, (QStringList{"revenueCat", "appleAds"}));
        QVERIFY(!panel.isVisible());
    }

    // The menu's non-separator actions mirror the panel's three command rows. A refresh started
    // from the menu action also retitles the panel row, and clicking that row while it runs adds
    // no second refreshNow. Opening is counted once, and quitting from both places counts twice.
    void trayMenuHoldsThePanelsThreeCommands()
    {
        TestAppContext app;
        MenuBarExtra extra(app.context());
        QSignalSpy open(&extra, &MenuBarExtra::openMainWindowRequested);
        QSignalSpy quit(&extra, &MenuBarExtra::quitRequested);

        QStringList titles;
        for (QAction* action : extra.menu()->actions())
            if (!action->isSeparator())
                titles << action->text();
        QCOMPARE(titles, (QStringList{"Refresh Now", "Open Tessik", "Quit Tessik"}));
        QCOMPARE(extra.icon()->toolTip(), QStringLiteral("Tessik"));
        QCOMPARE(button(*extra.panel(), "openRow")->text(), QStringLiteral("Open Tessik"));
        QCOMPARE(button(*extra.panel(), "quitRow")->text(), QStringLiteral("Quit Tessik"));

        // One refresh whichever place starts it, and both titles follow it.
        extra.refreshAction()->trigger();
        QCOMPARE(extra.refreshAction()->text(), QStringLiteral("Refreshing\u2026"));
        QCOMPARE(button(*extra.panel(), "refreshRow")->text(), QStringLiteral("Refreshing\u2026"));
        extra.openPanel();
        QTest::mouseClick(button(*extra.panel(), "refreshRow"), Qt::LeftButton);
        QCOMPARE(app.engine.refreshNow, 1);
        emit app.engine.collectNowFinished();
        QCOMPARE(extra.refreshAction()->text(), QStringLiteral("Refresh Now"));

        extra.openAction()->trigger();
        QTest::mouseClick(button(*extra.panel(), "quitRow"), Qt::LeftButton);
        extra.quitAction()->trigger();
        QCOMPARE(open.size(), 1);
        // One quit comes from the panel's quit row and one from the menu action.
        QCOMPARE(quit.size(), 2);
        QVERIFY(!extra.panel()->isVisible());
    }
};

// The moc include is needed because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(MenuBarViewTest)
#include "MenuBarViewTest.moc"
