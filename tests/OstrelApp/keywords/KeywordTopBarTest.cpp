/*
 * Drives a KeywordTopBar through its setters and through real mouse and key events, then checks
 * the named child widgets that a user sees. Covered are the title and count line, failure badges
 * fed from an EngineState, the filter field, the refresh button and action guarded by engine
 * state, the sheet buttons and the add-app entry. Each slot builds its own bar, so no state
 * carries from one slot to the next. Children are found by object name, so renaming a child in the
 * bar breaks these lookups. The width slots resize the bar to a window width minus 233 and check
 * which buttons go compact and where the title and badges end.
 */
#include "OstrelApp/keywords/KeywordTopBar.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/keywords/BarButton.h"
#include "tests/OstrelApp/support/FakeEngine.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::FakeEngine;
using Sheet = KeywordTopBar::Sheet;

namespace {

// Searches all descendants by object name, not only direct children. It returns null when nothing
// of type T has that name, and callers use the result directly.
template<typename T = QWidget>
T* child(const QWidget& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromUtf8(name));
}

// What a tooltip reads on screen, whether Qt takes it as plain or rich text.
QString shownTooltip(const QWidget* widget)
{
    const QString tip = widget->toolTip();
    // Renders rich text the way a tooltip would, so that checks compare what is read rather than
    // the raw string. For example, a tip of "<b>x</b>" comes back as "x".
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// Keyboard shortcuts such as Ctrl+R and Ctrl+N only reach a window that is active. Slots that send
// key clicks therefore call this helper first, instead of a bare show().
void showActive(QWidget& widget)
{
    widget.show();
    // A failing QVERIFY here returns only from this helper, not from the calling slot.
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
}

} // namespace

class KeywordTopBarTest : public QObject {
    Q_OBJECT
private slots:
    void titleAndKeywordCountLine()
    {
        KeywordTopBar bar;
        // The fallback title "Keywords" is shown both before any app is set and after setApp gets
        // an empty name (checked just below).
        QCOMPARE(child<QLabel>(bar, "title")->text(), QStringLiteral("Keywords")); // before the app loaded
        bar.setApp(QStringLiteral("Sleep Sounds"), true);
        QCOMPARE(child<QLabel>(bar, "title")->text(), QStringLiteral("Sleep Sounds"));
        bar.setApp(QString(), false);
        QCOMPARE(child<QLabel>(bar, "title")->text(), QStringLiteral("Keywords"));

        // Known lowercase market codes become country names, and other codes are shown uppercased,
        // as "xx" gives "XX". The word "keywords" stays plural even for a count of 1.
        const struct {
            int count;
            const char* market;
            const char* line;
        } cases[] = {
            {1, "us", "1 keywords \u00B7 United States"},
            {0, "xx", "0 keywords \u00B7 XX"},
            {12, "de", "12 keywords \u00B7 Germany"},
            {3, "GB", "3 keywords \u00B7 GB"}, // codes are matched exactly
        };
        for (const auto& c : cases) {
            bar.setMarket(c.market, c.count);
            QCOMPARE(child<QLabel>(bar, "countLine")->text(), QString::fromUtf8(c.line));
        }
    }

    void failureBadgesFollowTheEngine()
    {
        KeywordTopBar bar;
        // The bar must be shown: isVisible() is false for any child of a hidden widget, so the
        // badge checks would pass or fail for the wrong reason.
        bar.show();
        auto* rank = child<QLabel>(bar, "rankFailureBadge");
        auto* ads = child<QLabel>(bar, "asaBadge");
        auto* revenue = child<QLabel>(bar, "revenueBadge");

        EngineState state;
        bar.setEngineState(state);
        QVERIFY(!rank->isVisible() && !ads->isVisible() && !revenue->isVisible());
        // Only the second field of CollectionSummary counts failures. {5, 0} keeps the badge
        // hidden, while {4, 1} shows "1 failed" and {0, 3} shows "3 failed".
        state.lastRankSummary = CollectionSummary{5, 0};
        bar.setEngineState(state);
        QVERIFY(!rank->isVisible());

        state.lastRankSummary = CollectionSummary{4, 1};
        bar.setEngineState(state);
        QVERIFY(rank->isVisible());
        QCOMPARE(rank->text(), QStringLiteral("1 failed"));
        // The tooltip switches between singular and plural by count: "1 keyword" here, "3
        // keywords" below.
        QCOMPARE(rank->toolTip(),
                 QStringLiteral("iTunes search failed for 1 keyword. They retry each hour, or click refresh."));
        state.lastRankSummary = CollectionSummary{0, 3};
        bar.setEngineState(state);
        QCOMPARE(rank->text(), QStringLiteral("3 failed"));
        QCOMPARE(rank->toolTip(),
                 QStringLiteral("iTunes search failed for 3 keywords. They retry each hour, or click refresh."));

        // The messages are shown as written, markup included; an empty message still shows the badge.
        state.lastASAError = "HTTP 500: <html><b>Internal</b> error</html>";
        // An empty revenue error still counts as an error, so badge visibility follows whether a
        // message is set, not whether it has text.
        state.lastRevenueError = "";
        bar.setEngineState(state);
        QVERIFY(ads->isVisible() && revenue->isVisible());
        QCOMPARE(ads->text(), QStringLiteral("Ads"));
        QCOMPARE(revenue->text(), QStringLiteral("Revenue"));
        // Compared after rendering. The plain text must equal the raw message, tags and all, so
        // the bar must not hand the message to Qt as rich text.
        QCOMPARE(shownTooltip(ads), QStringLiteral("HTTP 500: <html><b>Internal</b> error</html>"));
        state.lastASAError = "The Apple Ads token request failed.";
        bar.setEngineState(state);
        QCOMPARE(ads->toolTip(), QStringLiteral("The Apple Ads token request failed."));

        // A later clean run and cleared messages take the badges away.
        bar.setEngineState(EngineState{});
        QVERIFY(!rank->isVisible() && !ads->isVisible() && !revenue->isVisible());
    }

    void filterFieldEditsTheSearch()
    {
        KeywordTopBar bar;
        bar.show();
        QSignalSpy changed(&bar, &KeywordTopBar::searchChanged);
        auto* field = child<QLineEdit>(bar, "filter");
        auto* clear = child<QAbstractButton>(bar, "clearFilter");
        QCOMPARE(field->placeholderText(), QStringLiteral("Filter keywords"));
        // The filter field is expected at a fixed width of 150 px.
        QCOMPARE(field->width(), 150);
        QVERIFY(!clear->isVisible());

        // Blanks are not trimmed: a single space is already a search, shows the clear button and
        // is emitted as is.
        QTest::keyClicks(field, QStringLiteral(" "));
        QVERIFY(clear->isVisible()); // one blank is a search
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral(" "));
        // Clearing empties the field, emits an empty search and hides the clear button again.
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(field->text(), QString());
        QCOMPARE(changed.last().at(0).toString(), QString());
        QVERIFY(!clear->isVisible());

        // The screen's value comes back in without echoing.
        changed.clear();
        // setSearch must not emit searchChanged. Otherwise a value pushed in by the screen would
        // be sent straight back to it.
        bar.setSearch(QStringLiteral("cat"));
        QCOMPARE(bar.search(), QStringLiteral("cat"));
        QVERIFY(clear->isVisible());
        QCOMPARE(changed.size(), 0);
    }

    void refreshIsGuardedWhileRanksAreCollecting()
    {
        // Wired the way the screen wires it: refresh asks the engine, the engine's state comes back.
        FakeEngine engine;
        KeywordTopBar bar;
        // One refresh asks for both a rank collection and an immediate ASA collection. That is why
        // asaNow rises in step with rankRequests.
        QObject::connect(&bar, &KeywordTopBar::refreshRequested, &engine, [&engine] {
            engine.collectRanks(RankRequest::tableRefresh(7, "us"));
            engine.collectASANow();
        });
        // Closes the loop: the bar only learns that collection is running through setEngineState,
        // so without this connection the guard would never engage.
        QObject::connect(&engine, &Engine::stateChanged, &bar, [&] { bar.setEngineState(engine.state()); });
        showActive(bar);
        auto* refresh = child<BarButton>(bar, "refresh");
        auto* spinner = child<Spinner>(bar, "refreshSpinner");
        QCOMPARE(refresh->toolTip(), QStringLiteral("Refresh ranks and Apple Ads (Ctrl+R)"));
        QCOMPARE(refresh->size(), QSize(28, 28));

        QTest::mouseClick(refresh, Qt::LeftButton);
        // The mouse click and Ctrl+R each start exactly one refresh, giving two rank requests and
        // two ASA collections.
        QCOMPARE(engine.rankRequests.size(), std::size_t(1));
        QTest::keyClick(&bar, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(engine.rankRequests.size(), std::size_t(2));
        QCOMPARE(engine.asaNow, 2);

        EngineState collecting;
        collecting.isCollectingRanks = true;
        // While isCollectingRanks is set, the spinner shows and the button, the shortcut and the
        // action are all disabled. No route adds a request.
        engine.setState(collecting);
        QVERIFY(spinner->isVisible());
        QVERIFY(!refresh->isEnabled());
        QTest::keyClick(&bar, Qt::Key_R, Qt::ControlModifier);
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(engine.rankRequests.size(), std::size_t(2)); // nothing started
        QCOMPARE(engine.asaNow, 2);

        QVERIFY(!bar.refreshAction()->isEnabled()); // the menu item too
        // QAction::trigger does nothing on a disabled action, so the count staying at 2 confirms
        // the disabled state.
        bar.refreshAction()->trigger();
        QCOMPARE(engine.rankRequests.size(), std::size_t(2));

        // A fresh default state lifts the guard, and the next Ctrl+R makes the third request.
        engine.setState(EngineState{});
        QVERIFY(!spinner->isVisible());
        QVERIFY(refresh->isEnabled());
        QVERIFY(bar.refreshAction()->isEnabled());
        QTest::keyClick(&bar, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(engine.rankRequests.size(), std::size_t(3));

        // Without an app on screen there is nothing to refresh, whichever way it is asked for.
        bar.setAppShown(false);
        QVERIFY(!refresh->isEnabled());
        QVERIFY(!bar.refreshAction()->isEnabled());
        QTest::keyClick(&bar, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(engine.rankRequests.size(), std::size_t(3));
        bar.setAppShown(true);
        QVERIFY(bar.refreshAction()->isEnabled());
    }

    void sheetButtonsForOwnAppsOnlyBeyondReviews()
    {
        KeywordTopBar bar;
        bar.show();
        QSignalSpy requested(&bar, &KeywordTopBar::sheetRequested);
        const char* names[] = {"reviews", "gap", "metadata", "pages"};
        const auto shown = [&] {
            QStringList visible;
            for (const char* name : names)
                if (child<QWidget>(bar, name)->isVisible())
                    visible << QString::fromUtf8(name);
            return visible;
        };

        // Until setApp names the bar's own app (second argument true), only the reviews button
        // shows. A competitor app shows only reviews too.
        QCOMPARE(shown(), QStringList({"reviews"})); // before the app is known
        bar.setApp(QStringLiteral("Sleep Sounds"), true);
        QCOMPARE(shown(), QStringList({"reviews", "gap", "metadata", "pages"}));
        bar.setApp(QStringLiteral("Calm Waves"), false);
        QCOMPARE(shown(), QStringList({"reviews"}));
        bar.setApp(QStringLiteral("Sleep Sounds"), true);

        // The pages button is checked only for visibility above, not in this table.
        const struct {
            const char* name;
            Sheet sheet;
            const char* title;
            const char* symbol;
            const char* tooltip;
        } buttons[] = {
            {"reviews", Sheet::reviews, "Reviews", "star.bubble",
             "Recent App Store reviews across the countries you track"},
            {"gap", Sheet::gap, "Gap", "square.stack.3d.up", "Keywords competitors rank for that you don't track"},
            {"metadata", Sheet::metadata, "Metadata", "square.and.pencil",
             "Draft title, subtitle, and keyword field with live coverage of your tracked keywords"},
        };
        for (const auto& b : buttons) {
            auto* button = child<QAbstractButton>(bar, b.name);
            QCOMPARE(button->text(), QString::fromUtf8(b.title));
            // Each button carries its symbol name in a dynamic "symbol" property, read here as a
            // string.
            QCOMPARE(button->property("symbol").toString(), QString::fromUtf8(b.symbol));
            QCOMPARE(button->toolTip(), QString::fromUtf8(b.tooltip));
            QTest::mouseClick(button, Qt::LeftButton);
            // Clicking each button emits sheetRequested with the matching Sheet value.
            QCOMPARE(requested.last().at(0).value<Sheet>(), b.sheet);
        }
    }

    void sheetButtonsDropTheirTitlesWhenRoomIsShort()
    {
        KeywordTopBar bar;
        bar.setApp(QStringLiteral("Sleep Sounds"), true);
        bar.resize(1400, 50);
        bar.show();
        // Lets the layout settle so that the width read next is the full-width size.
        QApplication::processEvents();
        auto* gap = child<BarButton>(bar, "gap");
        QVERIFY(!gap->isCompact());
        const int full = gap->width();
        QVERIFY(full > 50);

        // Every failure badge up.
        EngineState failing;
        failing.lastRankSummary = CollectionSummary{1, 2};
        failing.lastASAError = "x";
        failing.lastRevenueError = "y";
        bar.setEngineState(failing);
        // From a 1280-wide window on (its content column beside the sidebar) the titles stay.
        bar.resize(1280 - 233, 50);
        // Compact mode is decided as soon as resize is called, before any events run. The width
        // only follows after processEvents.
        QVERIFY(!gap->isCompact());
        bar.resize(867, 50);
        // At 867 px the sheet buttons drop to compact.
        QVERIFY(gap->isCompact());
        QApplication::processEvents();
        QVERIFY(gap->width() < full);
        // Compact buttons keep their text and tooltip, so a compact button is narrower but still
        // has its name.
        QCOMPARE(gap->text(), QStringLiteral("Gap")); // still named, and its tooltip stays
        // The bar's minimum must fit the compact layout, so 867 px is reachable without clipping.
        QVERIFY(bar.minimumSizeHint().width() <= 867);
        // Everything fits: the last button ends inside the bar.
        QVERIFY(child<QWidget>(bar, "addApp")->geometry().right() < bar.width());

        bar.resize(1400, 50);
        QVERIFY(!gap->isCompact());
    }

    void titlesStayBesideABadgeAt1152_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("whole");
        // The whole column says whether the name should be drawn in full rather than elided.
        QTest::addRow("short name") << QStringLiteral("Pocket Ledger") << true;
        // About 280 px at the title's size: more than the bar asks for its title.
        QTest::addRow("long name") << QStringLiteral("Pocket Budget - Expense Tracker") << false;
    }

    // A 1152-wide window (90 % of a 1280 screen) has room for the sheet buttons' titles beside a
    // failure badge, whatever the app's name: the title block gives way first, a long name elided.
    void titlesStayBesideABadgeAt1152()
    {
        QFETCH(QString, name);
        QFETCH(bool, whole);
        KeywordTopBar bar;
        bar.setApp(name, true);
        bar.setMarket("us", 9);
        // This gives a bar 919 px wide.
        bar.resize(1152 - 233, 50);
        bar.show();
        EngineState failing;
        failing.lastRankSummary = CollectionSummary{17, 3};
        bar.setEngineState(failing);
        QApplication::processEvents();
        QVERIFY(child<QLabel>(bar, "rankFailureBadge")->isVisible());
        for (const char* button : {"reviews", "gap", "metadata", "pages"})
            QVERIFY2(!child<BarButton>(bar, button)->isCompact(), button);
        QVERIFY(child<QWidget>(bar, "addApp")->geometry().right() < bar.width());
        const auto* title = child<QLabel>(bar, "title");
        QCOMPARE(title->text(), name);
        // The name counts as whole exactly when its full advance fits the label's contents rect.
        QCOMPARE(title->fontMetrics().horizontalAdvance(name) <= title->contentsRect().width(), whole);
        // Elided or whole, the name keeps room to be read, and ends before the badge.
        QVERIFY(title->width() >= 80);
        // The title must end strictly left of the rank badge, so the two never overlap.
        QVERIFY(title->geometry().right() < child<QLabel>(bar, "rankFailureBadge")->x());
    }

    // Badges come with a finished run, not with anything the user did: a window at its narrowest
    // must not grow when one appears, so the bar's minimum is the same with and without them, and
    // at that width the badges take their room from the title, never from the buttons.
    void badgesLeaveTheMinimumWidthAlone()
    {
        KeywordTopBar bar;
        bar.setApp(QStringLiteral("Sleep Sounds"), true);
        bar.show();
        // The minimum is taken with no badges up. The check after the state change requires that
        // adding badges leaves it unchanged.
        const int minimum = bar.minimumSizeHint().width();

        EngineState failing;
        failing.lastRankSummary = CollectionSummary{1, 20};
        failing.lastASAError = "x";
        failing.lastRevenueError = "y";
        bar.setEngineState(failing);
        QCOMPARE(bar.minimumSizeHint().width(), minimum);

        bar.resize(minimum, 50);
        QApplication::processEvents();
        const QRect badge = child<QLabel>(bar, "revenueBadge")->geometry();
        // At the minimum width the revenue badge still gets its full size hint, so it is the title
        // that shrinks, not the badge.
        QCOMPARE(child<QLabel>(bar, "revenueBadge")->sizeHint().width(), badge.width());
        QVERIFY(child<QWidget>(bar, "addApp")->geometry().right() < bar.width());
        QVERIFY(child<QLabel>(bar, "title")->geometry().right() < child<QLabel>(bar, "rankFailureBadge")->x());
    }

    void addAppByButtonOrCtrlN()
    {
        KeywordTopBar bar;
        // The window must be active here for Ctrl+N to fire.
        showActive(bar);
        QSignalSpy add(&bar, &KeywordTopBar::addAppRequested);
        auto* button = child<QAbstractButton>(bar, "addApp");
        QCOMPARE(button->text(), QStringLiteral("Add App"));
        QCOMPARE(button->toolTip(), QStringLiteral("Add an App Store app to track (Ctrl+N)"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(&bar, Qt::Key_N, Qt::ControlModifier);
        bar.addAppAction()->trigger();
        // The button, the shortcut and the action each emit addAppRequested once, for three in
        // all.
        QCOMPARE(add.size(), 3);
    }
};

QTEST_MAIN(KeywordTopBarTest)
#include "KeywordTopBarTest.moc"
