/*
 * Widget tests of KeywordScreen on a seeded finance app: each slot builds a Shown fixture, or a
 * full MainWindow, then drives the screen through mouse and key events or controller calls. It
 * checks that the state, the table model and each section agree afterwards. Shown owns the test
 * context, the seeded app and the screen; ready() must pass before a check, because loading is
 * asynchronous and the loaded values change which sections show. Small helpers turn models, menus,
 * chips and cards into string lists, so a whole view compares in one QCOMPARE.
 */
#include "OstrelApp/keywords/KeywordScreen.h"

#include "OstrelApp/design/FilledBox.h"
#include "OstrelApp/design/Menu.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/StatCard.h"
#include "OstrelApp/keywords/BarButton.h"
#include "OstrelApp/keywords/ChartSection.h"
#include "OstrelApp/keywords/KeywordAddBar.h"
#include "OstrelApp/keywords/KeywordColumnHeader.h"
#include "OstrelApp/keywords/KeywordListPlaceholder.h"
#include "OstrelApp/keywords/KeywordScreenController.h"
#include "OstrelApp/keywords/KeywordTable.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "OstrelApp/keywords/KeywordTopBar.h"
#include "OstrelApp/keywords/KpiRow.h"
#include "OstrelApp/keywords/MarketBar.h"
#include "OstrelApp/keywords/StorefrontPicker.h"
#include "OstrelApp/keywords/VerdictPopover.h"
#include "OstrelApp/keywords/VerdictStrip.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/metadata/MetadataEditorSheet.h"
#include "OstrelApp/onboarding/OnboardingPlacement.h"
#include "OstrelApp/onboarding/SetupChecklist.h"
#include "OstrelApp/sheets/GapSheet.h"
#include "OstrelApp/sheets/ProductPagesSheet.h"
#include "OstrelApp/sheets/ReviewsSheet.h"
#include "OstrelApp/sheets/SheetHeader.h"
#include "OstrelKit/engine/Preferences.h"
#include "tests/OstrelApp/keywords/KeywordScreenFixture.h"
#include "tests/OstrelApp/support/LayoutCheck.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <string>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

namespace {

// For literal texts known to parse; a bad text would dereference an empty result.
Decimal dec(const char* text)
{
    return *Decimal::parse(text);
}

// Column 0 of every row in model order, which is the order the table shows after filters and sort.
QStringList listed(const KeywordTableModel& model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, 0).data().toString();
    return texts;
}

// Separators become "|" so a menu's layout, not just its action names, is compared.
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// A missing label yields "(none)" instead of a null dereference, so the comparison fails with a
// readable value.
QString labelText(const QWidget* parent, const char* name)
{
    const auto* label = parent->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("(none)");
}

// Each chip as "count label", e.g. "3 Losing money", in strip order.
QStringList chipTexts(const VerdictStrip& strip)
{
    QStringList texts;
    for (const CountedVerdictChip& c : strip.chips())
        texts << QStringLiteral("%1 %2").arg(c.count).arg(c.chip.label);
    return texts;
}

// Spend, revenue, installs, ROAS: the order every kpiValues comparison uses.
QStringList kpiValues(const KpiRow& kpi)
{
    return {kpi.spendCard()->value(), kpi.revenueCard()->value(), kpi.installsCard()->value(), kpi.roasCard()->value()};
}

// First action with exactly this text, or nullptr; callers trigger the result directly, so a wrong
// text crashes the test.
QAction* action(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// The screen of the seeded app, shown and loaded.
struct Shown {
    // Declaration order matters: the context is built first, seedFinanceApp fills it, and the
    // screen is made from that context.
    TestAppContext app;
    FinanceApp f = seedFinanceApp(app);
    KeywordScreen screen{app.context()};

    // The app is set after showing; the load it starts finishes later, which ready() waits for.
    Shown()
    {
        // Tall enough for the sections above the list and a few rows of it.
        screen.resize(1200, 1000);
        screen.show();
        screen.setAppID(f.app.id);
    }
    // False when the window never gets exposed or the load does not finish for the seeded app;
    // every test wraps the call in QVERIFY.
    bool ready()
    {
        if (!QTest::qWaitForWindowExposed(&screen) || !waitForLoad(screen.controller(), f.app))
            return false;
        // The loaded values show or hide sections above the list: settle the layout before a test
        // aims the pointer at a row.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        screen.layout()->activate();
        return true;
    }
    // For tests that send keys to the window, such as Ctrl+R or Tab, which need it active as well
    // as loaded.
    bool readyAndActive()
    {
        if (!ready())
            return false;
        screen.activateWindow();
        return QTest::qWaitForWindowActive(&screen);
    }
    KeywordTable& table() { return *screen.table(); }
    KeywordTableModel& model() { return *screen.model(); }
    // Centre of a cell in viewport coordinates, the space the table's viewport receives mouse
    // events in.
    QPoint centre(int row, KeywordColumn column)
    {
        return table().visualRect(model().index(row, int(column))).center();
    }
};

} // namespace

class KeywordScreenTest : public QObject {
    Q_OBJECT
private slots:
    // Reads each section for the seeded app in the United States, then switches on revenue, types
    // a filter and moves to the competitor.
    void sectionsShowTheState()
    {
        Shown s;
        QVERIFY(s.ready());
        KeywordTopBar* top = s.screen.topBar();
        KpiRow* kpi = s.screen.kpiRow();
        VerdictStrip* strip = s.screen.verdictStrip();
        ChartSection* chart = s.screen.chartSection();
        MarketBar* markets = s.screen.marketBar();
        QVERIFY(top && kpi && strip && chart && markets);

        // Top to bottom as the screen is read: bar, cards, strip, chart, markets, then the list.
        const auto y = [&](QWidget* w) { return w->mapTo(&s.screen, QPoint(0, 0)).y(); };
        // A strict chain, so any two sections swapped or overlapping at the top fails.
        QVERIFY(y(top) < y(kpi) && y(kpi) < y(strip) && y(strip) < y(chart) && y(chart) < y(markets)
                && y(markets) < y(s.screen.table()) && y(s.screen.table()) < y(s.screen.addBar()));

        QCOMPARE(labelText(top, "title"), QStringLiteral("Pocket Ledger"));
        // The count line counts only the market shown: 9 keywords in "us" while "de" holds 2 more.
        QCOMPARE(labelText(top, "countLine"), QStringLiteral("9 keywords · United States"));
        // Every market counts: "de" adds nothing actionable.
        QVERIFY(strip->isVisible());
        QCOMPARE(chipTexts(*strip),
                 (QStringList{"1 Cannibalizing", "1 Bid opportunities", "3 Losing money", "2 Double down"}));
        // "us" comes first with 9 keywords against 2 in "de".
        QCOMPARE(markets->markets(), (std::vector<std::string>{"us", "de"}));
        QCOMPARE(markets->chip("de")->property("count").toInt(), 2);

        // 30 days of spend and installs from the daily totals; no RevenueCat yet.
        QCOMPARE(kpiValues(*kpi), (QStringList{"$345.00", "Connect", "81", "—"}));
        QVERIFY(kpi->offersRevenueConnect());
        QCOMPARE(chart->mode(), ChartSectionMode::chart);
        QCOMPARE(chart->legend(), QStringList{"Spend"});

        // A stored RevenueCat key, once announced, brings the revenue of the keywords: 150 ÷ 345.
        s.screen.controller().context().secrets->saveRevenueCatKey("sk_test");
        // The saved key alone changes nothing; the event makes the screen load revenue, which
        // lands later, hence QTRY.
        emit s.app.events.tessikRevenueCatProjectChanged();
        QTRY_COMPARE(kpiValues(*kpi), (QStringList{"$345.00", "$150.00", "81", "0.43×"}));
        // ROAS 0.43× is below one, so the card takes the Loss tint.
        QCOMPARE(kpi->roasCard()->tint(), Theme::Role::Loss);
        QCOMPARE(chart->legend(), (QStringList{"Spend", "Revenue"}));

        // The filter typed in the bar reaches the table, and the state's filter reaches the field.
        auto* field = top->findChild<QLineEdit*>(QStringLiteral("filter"));
        // Typed key by key into the bar's field, the text reaches the controller's state and
        // narrows the model to the two "budget" rows.
        QTest::keyClicks(field, QStringLiteral("budget"));
        QCOMPARE(s.screen.state().search, QStringLiteral("budget"));
        QCOMPARE(listed(s.model()), (QStringList{"budget app", "budget planner"}));
        // Cleared through the controller, the field follows back.
        s.screen.controller().setSearch(QString());
        QCOMPARE(field->text(), QString());

        // A competitor: no strip, no chart (nothing spent), the name in the bar, only Reviews.
        s.screen.setAppID(s.f.competitor.id);
        QVERIFY(waitForLoad(s.screen.controller(), s.f.competitor));
        QCOMPARE(labelText(top, "title"), QStringLiteral("Coin Keeper"));
        QCOMPARE(labelText(top, "countLine"), QStringLiteral("3 keywords · United States"));
        QVERIFY(!strip->isVisible());
        QVERIFY(!chart->isVisible());
        QVERIFY(!kpi->offersRevenueConnect());
        // The competitor has no spend or revenue, so every figure is zero and ROAS has none.
        QCOMPARE(kpiValues(*kpi), (QStringList{"$0.00", "$0.00", "0", "—"}));
        QVERIFY(top->findChild<QWidget*>(QStringLiteral("reviews"))->isVisible());
        // The failure message names the button that is still shown.
        for (const char* name : {"gap", "metadata", "pages"})
            QVERIFY2(top->findChild<QWidget*>(QLatin1String(name))->isHidden(), name);
    }

    // A chip stands for a group of verdicts: "chip-losing" filters on all three money-losing ones
    // at once.
    void clickingAChipFiltersTheTable()
    {
        Shown s;
        QVERIFY(s.ready());
        VerdictStrip* strip = s.screen.verdictStrip();
        auto* losing = strip->findChild<QAbstractButton*>(QStringLiteral("chip-losing"));
        QVERIFY(losing);
        QTest::mouseClick(losing, Qt::LeftButton);
        QCOMPARE(s.screen.state().verdictFilter,
                 (std::optional<std::set<Verdict>>{{Verdict::losingMoney, Verdict::moneyPit, Verdict::overpaying}}));
        QCOMPARE(listed(s.model()), (QStringList{"bill reminder", "budget planner", "receipt scanner"}));
        QVERIFY(strip->findChild<QWidget*>(QStringLiteral("clearFilter"))->isVisible());

        // Another chip replaces the filter; "Clear filter" lifts it.
        QTest::mouseClick(strip->findChild<QAbstractButton*>(QStringLiteral("chip-double")), Qt::LeftButton);
        QCOMPARE(listed(s.model()), (QStringList{"expense tracker", "savings goal"}));
        QTest::mouseClick(strip->findChild<QAbstractButton*>(QStringLiteral("clearFilter")), Qt::LeftButton);
        QCOMPARE(s.screen.state().verdictFilter, std::nullopt);
        // All 9 "us" rows return and the clear button hides again.
        QCOMPARE(s.model().rowCount(), 9);
        QVERIFY(strip->findChild<QWidget*>(QStringLiteral("clearFilter"))->isHidden());
    }

    // Picking "de" changes the table, the count line with its country name, the add bar's target
    // and the chip's selected look together.
    void marketChipsSwitchTheTable()
    {
        Shown s;
        QVERIFY(s.ready());
        MarketBar* markets = s.screen.marketBar();
        QTest::mouseClick(markets->chip("de"), Qt::LeftButton);
        QCOMPARE(s.screen.state().selectedMarket, std::string("de"));
        QCOMPARE(listed(s.model()), (QStringList{"budget planer", "haushaltsbuch"}));
        QCOMPARE(labelText(s.screen.topBar(), "countLine"), QStringLiteral("2 keywords · Germany"));
        QCOMPARE(s.screen.addBar()->marketLabel()->text(), QStringLiteral("→ 🇩🇪 DE"));
        QVERIFY(markets->chip("de")->property("selected").toBool());

        // The "+" popover is the state's add-market flag; a pick copies the market's keywords there.
        QTest::mouseClick(markets->addButton(), Qt::LeftButton);
        QVERIFY(markets->isPickerOpen());
        QVERIFY(s.screen.state().showingAddMarket);
        auto* search = markets->picker()->findChild<QLineEdit*>(QStringLiteral("search"));
        // "austria" narrows the picker and Return takes the match; the copy runs asynchronously,
        // so the new market and its rows are awaited.
        QTest::keyClicks(search, QStringLiteral("austria"));
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(!markets->isPickerOpen());
        QVERIFY(!s.screen.state().showingAddMarket);
        QTRY_COMPARE(s.screen.state().selectedMarket, std::string("at"));
        QTRY_COMPARE(listed(s.model()), (QStringList{"budget planer", "haushaltsbuch"}));
        // "at" and "de" both hold 2 keywords now, and the code orders the tie, so "at" sits before
        // "de".
        QCOMPARE(markets->markets(), (std::vector<std::string>{"us", "at", "de"}));

        // Closed without a pick, the flag follows too.
        markets->openPicker();
        s.screen.controller().setShowingAddMarket(true);
        markets->picker()->close();
        QVERIFY(!s.screen.state().showingAddMarket);
    }

    void sheetButtonsOpenTheirSheets()
    {
        Shown s;
        QVERIFY(s.ready());
        KeywordTopBar* top = s.screen.topBar();
        // Chosen before any sheet opens, so the metadata editor below is checked against "de"
        // instead of the default "us".
        s.screen.controller().setSelectedMarket("de");
        // Counts settingsRequested from the screen, which the product pages sheet must reach.
        QSignalSpy settings(&s.screen, &KeywordScreen::settingsRequested);

        // Returns nullptr for a button that is missing or hidden, so a competitor's absent sheets
        // can be asserted; otherwise it clicks and waits for the active modal widget to be a
        // QDialog.
        const auto open = [&](const char* button) -> QDialog* {
            auto* b = top->findChild<QAbstractButton*>(QLatin1String(button));
            if (!b || !b->isVisible())
                return nullptr;
            QTest::mouseClick(b, Qt::LeftButton);
            QDialog* sheet = nullptr;
            const bool opened
                = QTest::qWaitFor([&] { return (sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget())); });
            return opened ? sheet : nullptr;
        };

        // QPointer turns null once the dialog is destroyed, which the later QTRY_VERIFY(!reviews)
        // waits for.
        QPointer<QDialog> reviews = open("reviews");
        QVERIFY(qobject_cast<ReviewsSheet*>(reviews));
        QVERIFY(s.screen.state().showingReviews);
        QCOMPARE(reviews->findChild<SheetHeader*>()->title(), QStringLiteral("Pocket Ledger: Reviews"));
        // Escape closes a sheet, as its Done button does.
        QTest::keyClick(reviews, Qt::Key_Escape);
        QVERIFY(!s.screen.state().showingReviews);
        QTRY_VERIFY(!reviews);

        QPointer<QDialog> gap = open("gap");
        QCOMPARE(qobject_cast<GapSheet*>(gap)->appID(), *s.f.app.id);
        QVERIFY(s.screen.state().showingGap);
        gap->reject();
        QVERIFY(!s.screen.state().showingGap);
        QTRY_VERIFY(!gap);

        // The editor works on the market shown.
        QPointer<QDialog> metadata = open("metadata");
        auto* editor = qobject_cast<MetadataEditorSheet*>(metadata);
        QVERIFY(editor);
        QCOMPARE(editor->appID(), *s.f.app.id);
        QCOMPARE(editor->storefront(), std::string("de"));
        QVERIFY(s.screen.state().showingMetadata);
        metadata->reject();
        QVERIFY(!s.screen.state().showingMetadata);
        QTRY_VERIFY(!metadata);

        QPointer<QDialog> pages = open("pages");
        auto* productPages = qobject_cast<ProductPagesSheet*>(pages);
        QVERIFY(productPages);
        QVERIFY(s.screen.state().showingProductPages);
        QTRY_VERIFY(productPages->isLoaded());
        QCOMPARE(productPages->appStoreID(), s.f.app.appStoreID);
        // Its way to the settings is the window's.
        emit productPages->settingsRequested();
        QCOMPARE(settings.size(), 1);
        pages->reject();
        QVERIFY(!s.screen.state().showingProductPages);
        QTRY_VERIFY(!pages);

        // A competitor has only its reviews.
        s.screen.setAppID(s.f.competitor.id);
        QVERIFY(waitForLoad(s.screen.controller(), s.f.competitor));
        QVERIFY(!open("gap"));
        // Forcing the gap flag for a competitor is refused: the state stays false and no modal
        // sheet opens.
        s.screen.controller().setShowingSheet(KeywordSheet::gap, true);
        QVERIFY(!s.screen.state().showingGap);
        QVERIFY(!QApplication::activeModalWidget());
        reviews = open("reviews");
        QCOMPARE(reviews->findChild<SheetHeader*>()->title(), QStringLiteral("Coin Keeper: Reviews"));
        reviews->reject();
    }

    void ctrlRWhileRanksAreCollectingStartsNothing()
    {
        Shown s;
        QVERIFY(s.readyAndActive());
        FakeEngine& engine = s.app.engine;
        EngineState collecting;
        collecting.isCollectingRanks = true;
        engine.setState(collecting);
        QVERIFY(s.screen.topBar()->isCollecting());
        // While ranks are collecting the shortcut starts no rank request and leaves engine.asaNow
        // at 0.
        QTest::keyClick(&s.screen, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(engine.rankRequests.empty());
        QCOMPARE(engine.asaNow, 0);

        // Once the run is over the same keys refresh the market shown.
        engine.setState(EngineState{});
        QTest::keyClick(&s.screen, Qt::Key_R, Qt::ControlModifier);
        // One table refresh for the seeded app in "us", the market shown, and asaNow counts one.
        QCOMPARE(engine.rankRequests, (std::vector<RankRequest>{RankRequest::tableRefresh(*s.f.app.id, "us")}));
        QCOMPARE(engine.asaNow, 1);
    }

    // Clicks on the value header step through descending, ascending and unsorted, with the symbol
    // following each step.
    void valueHeaderCyclesTheSort()
    {
        Shown s;
        QVERIFY(s.ready());
        KeywordColumnHeader* header = s.table().columnHeader();
        const QStringList unsorted = listed(s.model());
        const auto click = [&] {
            // 20 px past the start of the value section, at mid height, so the click lands inside
            // that section wherever the columns sit.
            const int x = header->sectionViewportPosition(int(KeywordColumn::value)) + 20;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        };
        QCOMPARE(s.model().headerData(int(KeywordColumn::value), Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("Keyword value = popularity × relevance ÷ difficulty. Click to sort."));

        click();
        QCOMPARE(s.screen.state().valueSort, std::optional<bool>(true));
        QCOMPARE(header->valueSymbol(), QStringLiteral("chevron.down"));
        // 5, 3.3, 3, 2.5, 1.1, then the unscored rows in keyword order.
        QCOMPARE(listed(s.model()),
                 (QStringList{"expense tracker", "money manager", "budget planner", "budget app", "bill reminder",
                              "finance", "new keyword", "receipt scanner", "savings goal"}));
        click();
        QCOMPARE(s.screen.state().valueSort, std::optional<bool>(false));
        QCOMPARE(header->valueSymbol(), QStringLiteral("chevron.up"));
        // Ascending starts with the unscored rows, "finance" first, and ends with the highest
        // value, "expense tracker" at 5.
        QCOMPARE(listed(s.model()).first(), QStringLiteral("finance"));
        QCOMPARE(listed(s.model()).last(), QStringLiteral("expense tracker"));
        click();
        QCOMPARE(s.screen.state().valueSort, std::nullopt);
        QCOMPARE(header->valueSymbol(), QString());
        // The third click restores the load order exactly.
        QCOMPARE(listed(s.model()), unsorted);

        // Other headers are only labels.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(int(KeywordColumn::rank)) + 20, header->height() / 2));
        QCOMPARE(s.screen.state().valueSort, std::nullopt);
    }

    // Search, verdict and market set through the controller narrow the model together, each change
    // applied at once.
    void searchMarketAndVerdictFiltersCombine()
    {
        Shown s;
        QVERIFY(s.ready());
        KeywordScreenController& c = s.screen.controller();
        c.setSearch(QStringLiteral("BUDGET"));
        QCOMPARE(listed(s.model()), (QStringList{"budget app", "budget planner"}));
        c.setVerdictFilter(std::set{Verdict::losingMoney, Verdict::moneyPit, Verdict::overpaying});
        QCOMPARE(listed(s.model()), (QStringList{"budget planner"}));
        c.setSearch(QString());
        QCOMPARE(listed(s.model()), (QStringList{"bill reminder", "budget planner", "receipt scanner"}));
        c.setSelectedMarket("de");
        // "de" has no keyword with a money-losing verdict, so the combined filter lists nothing.
        QCOMPARE(listed(s.model()), QStringList());
        c.setVerdictFilter(std::nullopt);
        // With the verdict filter lifted, the two "de" keywords show.
        QCOMPARE(listed(s.model()), (QStringList{"budget planer", "haushaltsbuch"}));
    }

    void anEmptyListSaysWhyAndWhatToDo()
    {
        Shown s;
        QVERIFY(s.ready());
        KeywordScreenController& c = s.screen.controller();
        KeywordListPlaceholder* placeholder = s.screen.placeholder();
        // The title while the placeholder shows, else "(hidden)", so visibility and wording
        // compare as one string.
        const auto says = [&] { return placeholder->isVisible() ? placeholder->title() : QStringLiteral("(hidden)"); };
        const auto act = [&] {
            QAbstractButton* button = placeholder->button();
            // A state built while the list shows comes on screen on the next turn of the event loop.
            QTRY_VERIFY(button && button->isVisible() && button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        };
        QCOMPARE(says(), QStringLiteral("(hidden)"));

        c.setSearch(QStringLiteral("zebra"));
        // The search term is quoted in the message between curly quotes.
        QCOMPARE(says(), QStringLiteral("No keywords match \u201Czebra\u201D."));
        QCOMPARE(placeholder->button()->text(), QStringLiteral("Clear Filter"));
        // The button clears the search in the state and in the top bar's field, and the rows
        // return.
        act();
        QCOMPARE(c.state().search, QString());
        QCOMPARE(s.screen.topBar()->search(), QString());
        QCOMPARE(says(), QStringLiteral("(hidden)"));

        c.setSelectedMarket("de");
        c.setVerdictFilter(std::set{Verdict::cannibalization});
        // The market's country name goes into the message when the verdict filter empties the
        // list.
        QCOMPARE(says(), QStringLiteral("No keywords in Germany have the chosen verdict."));
        act();
        // Here the button lifts the verdict filter, and the two "de" rows return.
        QCOMPARE(c.state().verdictFilter, std::nullopt);
        QCOMPARE(s.model().rowCount(), 2);

        // A market without keywords points at the add bar.
        c.setSelectedMarket("fr");
        QCOMPARE(says(), QStringLiteral("No keywords in France yet"));
        // No filter is to blame, so no button is offered.
        QVERIFY(!placeholder->button());

        // An own app without keywords: the add bar; a competitor's also offers discovery, which
        // waits while one already runs.
        const TrackedApp fresh = s.app.addApp("Fresh Start", true, 7001);
        const TrackedApp rival = s.app.addApp("Quiet Rival", false, 7002);
        s.screen.setAppID(fresh.id);
        // Each app switch reloads; the placeholder is read only once that load is done.
        QVERIFY(waitForLoad(c, fresh));
        QCOMPARE(says(), QStringLiteral("No keywords yet"));
        QVERIFY(!placeholder->button());
        s.screen.setAppID(rival.id);
        QVERIFY(waitForLoad(c, rival));
        QCOMPARE(says(), QStringLiteral("No keywords yet"));
        // Shown in France, but discovery searches the United States, and says so.
        QCOMPARE(placeholder->button()->text(), QStringLiteral("Discover Keywords in 🇺🇸 US"));
        act();
        // One click queues exactly one discovery, for the rival.
        QCOMPARE(s.app.engine.discoveries.size(), std::size_t(1));
        QCOMPARE(s.app.engine.discoveries.front().id, rival.id);
        EngineState discovering;
        // A discovery entry for the rival marks one as running, which disables the button.
        discovering.discovery[*rival.id] = DiscoveryProgress{0, 0};
        s.app.engine.setState(discovering);
        QVERIFY(!placeholder->button()->isEnabled());

        // Keywords arrive: the rows replace it.
        s.app.addKeywords(*rival.id, {"quiet"}, "fr");
        QTRY_COMPARE(s.model().rowCount(), 1);
        QCOMPARE(says(), QStringLiteral("(hidden)"));
    }

    void aCompetitorsDiscoveryIsShownWhereItLands()
    {
        // A competitor without keywords, looked at in Germany (the market carries over from the app
        // shown before); its discovery searches the United States. Keywords found there bring the
        // screen to them, unless the user picked a market meanwhile or the shown one got keywords.
        struct Case {
            const char* name;
            std::function<void(KeywordScreenController&, std::int64_t rival, TestAppContext&)> meanwhile;
            std::string shown;
        };
        // Each case: what happens while discovery runs, and the market the screen should show
        // afterwards.
        const Case cases[] = {
            {"nothing else", [](KeywordScreenController&, std::int64_t, TestAppContext&) {}, "us"},
            {"the user picks France",
             [](KeywordScreenController& c, std::int64_t, TestAppContext&) { c.setSelectedMarket("fr"); }, "fr"},
            {"keywords added in Germany",
             [](KeywordScreenController&, std::int64_t rival, TestAppContext& app) {
                 app.addKeywords(rival, {"geldbuch"}, "de");
             },
             "de"},
        };
        // A fresh Shown per case, so no case inherits the market or apps of the one before.
        for (const Case& test : cases) {
            Shown s;
            QVERIFY(s.ready());
            KeywordScreenController& c = s.screen.controller();
            // Chosen on the seeded app before switching, so the rival opens in "de".
            c.setSelectedMarket("de");
            const TrackedApp rival = s.app.addApp("Quiet Rival", false, 7002);
            s.screen.setAppID(rival.id);
            QVERIFY(waitForLoad(c, rival));
            KeywordListPlaceholder* placeholder = s.screen.placeholder();
            QTRY_VERIFY(placeholder->button() && placeholder->button()->isVisible());
            QCOMPARE(placeholder->button()->text(), QStringLiteral("Discover Keywords in 🇺🇸 US"));
            QCOMPARE(placeholder->button()->toolTip(),
                     QStringLiteral("Finds the keywords this app ranks for in United States"));
            QTest::mouseClick(placeholder->button(), Qt::LeftButton);
            QCOMPARE(s.app.engine.discoveries.size(), std::size_t(1));

            // Runs after the discovery starts and before its keywords arrive.
            test.meanwhile(c, *rival.id, s.app);
            // What the discovery writes, as it finds them.
            s.app.addKeywords(*rival.id, {"quiet budget", "rival ledger"}, "us");
            // Waits until the state counts both "us" keywords before reading the market shown.
            QTRY_COMPARE(c.state().marketCounts()["us"], 2);
            QVERIFY2(c.state().selectedMarket == test.shown, test.name);
            // Only the case where the screen followed the discovery goes on to check the later
            // choice.
            if (test.shown == "us") {
                QCOMPARE(listed(s.model()), (QStringList{"quiet budget", "rival ledger"}));
                QVERIFY(!placeholder->isVisible());
                // Followed once: a later choice of market stands.
                c.setSelectedMarket("de");
                s.app.addKeywords(*rival.id, {"third"}, "us");
                QTRY_COMPARE(c.state().marketCounts()["us"], 3);
                QCOMPARE(c.state().selectedMarket, std::string("de"));
            }
        }
    }

    // A click on the relevance cell opens a menu of the five ratings; a rating is stored and shown
    // in the row, and "Clear" removes it again.
    void relevanceMenuRatesAndClears()
    {
        Shown s;
        QVERIFY(s.ready());
        const int row = *s.model().rowOf(s.f.id("receipt scanner"));
        QTest::mouseClick(s.table().viewport(), Qt::LeftButton, {}, s.centre(row, KeywordColumn::relevance));
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu),
                 (QStringList{"5 — North star", "4 — Extremely relevant", "3 — Relevant", "2 — Somewhat relevant",
                              "1 — Low relevance"}));
        // Triggered directly, then the popup closed, so the rest of the test runs with no menu
        // open.
        action(menu, QStringLiteral("4 — Extremely relevant"))->trigger();
        menu->close();

        const auto cell = [&] { return s.model().index(row, int(KeywordColumn::relevance)); };
        QTRY_COMPARE(cell().data().toString(), QStringLiteral("4"));
        QCOMPARE(cell().data(Qt::ToolTipRole).toString(), QStringLiteral("Relevance 4/5: Extremely relevant"));
        // The rating is written to the database as well as shown.
        QCOMPARE(s.app.db.read([&](Database& db) {
            return db.fetchOne<int>("SELECT relevance FROM keyword WHERE id = ?", s.f.id("receipt scanner"));
        }),
                 std::optional<int>(4));
        // The value now has all three figures: 2 × 4 ÷ 5.
        QCOMPARE(s.model().index(row, int(KeywordColumn::value)).data().toString(), QStringLiteral("1.6"));

        // Opened through the table this time; with a rating set the menu adds a separator and
        // "Clear" after the five ratings, which mid(5) skips.
        QMenu* again = s.table().openRelevanceMenu(row);
        QCOMPARE(actionTexts(again).mid(5), (QStringList{"|", "Clear"}));
        action(again, QStringLiteral("Clear"))->trigger();
        again->close();
        QTRY_COMPARE(cell().data().toString(), QStringLiteral("—"));
        // "IS NULL" reads 1 when the column was cleared instead of set to a value.
        QCOMPARE(s.app.db.read([&](Database& db) {
            return db.fetchOne<int>("SELECT relevance IS NULL FROM keyword WHERE id = ?", s.f.id("receipt scanner"));
        }),
                 std::optional<int>(1));
    }

    void deleteFromTheRowMenu()
    {
        Shown s;
        QVERIFY(s.ready());
        const int row = *s.model().rowOf(s.f.id("finance"));
        // A context menu event sent straight to the viewport at the store cell of the "finance"
        // row.
        QContextMenuEvent event(QContextMenuEvent::Mouse, s.centre(row, KeywordColumn::store),
                                s.table().viewport()->mapToGlobal(s.centre(row, KeywordColumn::store)));
        QApplication::sendEvent(s.table().viewport(), &event);
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu), QStringList{"Delete"});
        // The only action, Delete, is marked destructive.
        QVERIFY(Menu::isDestructive(menu->actions().first()));
        menu->actions().first()->trigger();
        menu->close();
        // At once: the menu is a deliberate choice, unlike one key press.
        QVERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY(!s.model().rowOf(s.f.id("finance")));
        // One row fewer: 9 become 8.
        QCOMPARE(s.model().rowCount(), 8);
    }

    void addBarAddsEveryPastedLine()
    {
        Shown s;
        QVERIFY(s.ready());
        KeywordAddBar* bar = s.screen.addBar();
        // An empty or blank field cannot be added.
        QVERIFY(!bar->addButton()->isEnabled());
        QCOMPARE(bar->marketLabel()->text(), QStringLiteral("→ 🇺🇸 US"));
        QCOMPARE(bar->marketLabel()->toolTip(), QStringLiteral("New keywords are added to United States"));
        bar->field()->setText(QStringLiteral("   "));
        QVERIFY(!bar->addButton()->isEnabled());

        // Commas and newlines both separate keywords: three are added, so 9 rows become 12.
        bar->field()->setText(QStringLiteral("a, b\nc"));
        QVERIFY(bar->addButton()->isEnabled());
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QTRY_COMPARE(bar->field()->text(), QString());
        QTRY_COMPARE(s.model().rowCount(), 12);
        // Adding asks once for ranks of the new keywords.
        QCOMPARE(s.app.engine.rankRequests, (std::vector<RankRequest>{RankRequest::newKeywords()}));
        for (const char* text : {"a", "b", "c"})
            QVERIFY(listed(s.model()).contains(QString::fromLatin1(text)));

        // A market code with no known country gets a fallback flag, and its upper-case code stands
        // in for the name in both label and tool tip.
        s.screen.controller().setSelectedMarket("xx");
        QCOMPARE(bar->marketLabel()->text(), QString::fromUtf8("→ \U0001F3F3\uFE0F XX"));
        QCOMPARE(bar->marketLabel()->toolTip(), QStringLiteral("New keywords are added to XX"));
    }

    // The filter and the add field are bare fields on frames of their own (the filter's well, the
    // add bar): each shows the focus as a framed field does, with the accent outline on what the
    // user sees as the field, for as long as it holds the focus; not by the caret alone, which is
    // gone half the time.
    void bareFieldsOutlineTheirFrameWhileFocused()
    {
        // Active as well as loaded, since the focus is moved with Tab presses.
        Shown s;
        QVERIFY(s.readyAndActive());
        auto* filter = s.screen.topBar()->findChild<QLineEdit*>(QStringLiteral("filter"));
        auto* well = s.screen.topBar()->findChild<FilledBox*>(QStringLiteral("filterField"));
        KeywordAddBar* bar = s.screen.addBar();
        // The hairline is the well's resting stroke; the accent outline marks focus.
        const Tint hairline{Theme::Role::Primary, 0.07};
        const Tint outline{Theme::Role::Accent, Theme::kFieldFocusOpacity};
        // The table takes the focus first, so neither field starts focused.
        s.table().setFocus(Qt::MouseFocusReason);
        QCOMPARE(well->stroke(), std::optional(hairline));
        QVERIFY(!bar->focusOutline());

        // Tab round: the filter, then the add field.
        for (QWidget* field : {static_cast<QWidget*>(filter), static_cast<QWidget*>(bar->field())}) {
            // At most 60 presses to reach each field; if it is never reached, the next check
            // fails.
            for (int press = 0; press < 60 && QApplication::focusWidget() != field; ++press)
                QTest::keyClick(s.screen.windowHandle(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), field);
            // The filter's well shows the outline only while the filter holds the focus.
            QCOMPARE(well->stroke(), std::optional(field == filter ? outline : hairline));
            const std::optional<QRectF> around = bar->focusOutline();
            QCOMPARE(around.has_value(), field == bar->field());
            if (around) {
                // Around the field and its symbol, inside the bar.
                QVERIFY(around->contains(QRectF(bar->field()->geometry())));
                QVERIFY(QRectF(bar->rect()).contains(*around));
                // The outline ends before the market label, so it surrounds just the field part of
                // the bar.
                QVERIFY(around->right() < bar->marketLabel()->geometry().left());
            }
        }
        s.table().setFocus(Qt::MouseFocusReason);
        QCOMPARE(well->stroke(), std::optional(hairline));
        QVERIFY(!bar->focusOutline());
    }

    void verdictPopoverOnlyForOwnApps()
    {
        Shown s;
        QVERIFY(s.ready());
        const int row = *s.model().rowOf(s.f.id("budget planner"));
        const QRect cell = s.table().visualRect(s.model().index(row, int(KeywordColumn::verdict)));
        // Scrolled fully sideways first, so the click uses the cell's scrolled position and checks
        // that hit testing follows the scroll.
        s.table().horizontalScrollBar()->setValue(s.table().horizontalScrollBar()->maximum());
        const QRect scrolled = s.table().visualRect(s.model().index(row, int(KeywordColumn::verdict)));
        QVERIFY(cell.isValid() && scrolled.isValid());
        // 22 px into the scrolled verdict cell, at its vertical centre.
        QTest::mouseClick(s.table().viewport(), Qt::LeftButton, {},
                          QPoint(scrolled.left() + 12 + 10, scrolled.center().y()));
        VerdictPopover* popover = s.table().verdictPopover();
        QVERIFY(popover);
        QCOMPARE(popover->title(), QStringLiteral("Losing money"));
        const auto values = [&] {
            QStringList texts;
            for (const QLabel* label : popover->findChildren<QLabel*>(QStringLiteral("value")))
                texts << label->text();
            return texts;
        };
        QCOMPARE(values(), (QStringList{"#14", "$150.00", "$107.14", "0.71×", "30", "Yes", "$2.40", "$5.00"}));
        // While open it shows the row as it is now: a new check moves the organic rank.
        s.app.db.write([&](Database& db) {
            RankSnapshot check{.keywordID = s.f.id("budget planner"),
                               .appID = *s.f.app.id,
                               .rank = 6,
                               .fetchedAt = KeywordSeeder{s.app}.now};
            // A rank check of 6 for the row, stamped at the seeder's current time.
            insert(db, check);
        });
        // The popover refreshes on its own, so the new rank is awaited rather than read at once.
        QTRY_COMPARE(values().first(), QStringLiteral("#6"));
        popover->close();
        QTRY_VERIFY(!s.table().verdictPopover());

        // A competitor's rows open nothing.
        s.screen.setAppID(s.f.competitor.id);
        QVERIFY(waitForLoad(s.screen.controller(), s.f.competitor));
        // A competitor's model shows no verdicts, and opening the popover on its first row returns
        // null.
        QVERIFY(!s.model().showVerdict());
        QVERIFY(!s.table().openVerdictPopover(0));
    }

    void hoverFollowsThePointer()
    {
        Shown s;
        QVERIFY(s.ready());
        // A move event of its own: QTest moves the cursor, which stops at the edge of the small
        // offscreen screen, below which the list starts.
        QWidget* viewport = s.table().viewport();
        // Centre of row 3's spend cell, sent as a move event with no button held.
        const QPoint at = s.centre(3, KeywordColumn::spend);
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QCOMPARE(s.table().hoveredRow(), std::optional<int>(3));
        // Leaving the viewport clears the hovered row.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(s.table().viewport(), &leave);
        QCOMPARE(s.table().hoveredRow(), std::nullopt);
    }

    void onlyKeywordTakesTheWidthThatIsLeft()
    {
        Shown s;
        // Resized before ready(), so the first layout already has the wide window.
        s.screen.resize(1800, 700);
        QVERIFY(s.ready());
        KeywordTable& table = s.table();
        // Fixed columns keep their widths; a wide window gives the rest to the keyword.
        QCOMPARE(table.columnWidth(int(KeywordColumn::relevance)), 32);
        // The verdict column is 12 + 128 + 22 = 162 px.
        QCOMPARE(table.columnWidth(int(KeywordColumn::verdict)), 12 + 128 + 22);
        // The keyword column gets more than its 162 px minimum, and nothing scrolls sideways.
        QVERIFY(table.columnWidth(int(KeywordColumn::keyword)) > 22 + 140);
        QCOMPARE(table.horizontalScrollBar()->maximum(), 0);
        // A narrow one keeps the keyword at its minimum and scrolls the rest sideways.
        s.screen.resize(700, 700);
        // Relayout after the resize is pending, so the minimum width is awaited.
        QTRY_COMPARE(table.columnWidth(int(KeywordColumn::keyword)), 22 + 140);
        QVERIFY(table.horizontalScrollBar()->maximum() > 0);
    }

    // On a 1100 × 680 screen the window opens at 990 × 612. Under the set-up strip, the KPI cards
    // and a month of spend the list keeps rows in view: the chart lowers itself beside them where
    // it can, else gives way whole; at the window's least size three rows still show, and no KPI
    // figure is shortened however large.
    void shortWindowsKeepRowsInView()
    {
        // Runs in the real main window with onboarding marked done and the set-up checklist
        // placed, so every section above the list competes for height.
        TestAppContext app;
        app.preferences.setBool(preference_key::onboardingComplete, true);
        const FinanceApp f = seedFinanceApp(app);
        MainWindow window(app.context());
        KeywordScreen* screen = KeywordScreen::install(window);
        placeOnboarding(window, app.context(), [] {});
        window.resize(1100, 680);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.selectApp(f.app.id);
        QVERIFY(waitForLoad(screen->controller(), f.app));
        const auto* checklist = window.findChild<SetupChecklist*>();
        // The checklist shows only once its connections are known, which happens after loading.
        QTRY_VERIFY(checklist->areConnectionsKnown() && checklist->isVisible());
        QCOMPARE(screen->chartSection()->mode(), ChartSectionMode::chart);

        // Counts rows whose whole rectangle lies inside the viewport; a partly cut row does not
        // count.
        const auto wholeRows = [&] {
            const KeywordTable& table = *screen->table();
            int rows = 0;
            for (int row = 0; row < table.model()->rowCount(); ++row) {
                const QRect rect = table.visualRect(table.model()->index(row, 0));
                rows += rect.top() >= 0 && rect.bottom() < table.viewport()->height() ? 1 : 0;
            }
            return rows;
        };
        struct Size {
            QSize size; // empty: the window's least size
            int rows;
            bool chart;
        };
        // At 1100 × 680 the chart card still fits with 4 rows; at 990 × 612 it gives way for them;
        // at the least size 3 rows must remain.
        for (const Size& c : {Size{{1100, 680}, 4, true}, Size{{990, 612}, 4, false}, Size{{}, 3, false}}) {
            // An empty size stands for the window's minimum size.
            const QSize size = c.size.isEmpty() ? window.minimumSize() : c.size;
            window.resize(size);
            settleLayouts();
            const QString at = QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
            // The window must take the size exactly, or the checks would run at another size.
            QVERIFY2(window.size() == size, qPrintable(at));
            QVERIFY2(wholeRows() >= c.rows, qPrintable(at + QStringLiteral(": %1 rows").arg(wholeRows())));
            QVERIFY2(screen->chartSection()->chartCard()->isVisible() == c.chart, qPrintable(at));
            QVERIFY2(checklist->isVisible() && screen->kpiRow()->isVisible() && screen->verdictStrip()->isVisible(),
                     qPrintable(at));
            // No layout faults at any of the three sizes.
            QVERIFY2(layoutFaults(&window).empty(), qPrintable(at));
        }
        // The window's least size is made of the rows it keeps, not of the chart.
        QVERIFY(window.minimumSize().height() < 500);

        // The cards are narrowest in the narrowest window.
        const Decimal big = dec("1234567890.12");
        // Three extreme inputs are tried with the window at its least size from the loop above.
        for (const KpiInput& input : {KpiInput{big, big, 1234567890123, true, true},
                                      KpiInput{dec("9876543.21"), dec("0.5"), 98765432, false, true},
                                      KpiInput{dec("0.01"), big, 7, true, true}}) {
            screen->kpiRow()->setInput(input);
            settleLayouts();
            for (const StatCard* card : {screen->kpiRow()->spendCard(), screen->kpiRow()->revenueCard(),
                                         screen->kpiRow()->installsCard(), screen->kpiRow()->roasCard()}) {
                const auto* figure = card->findChild<QLabel*>(QStringLiteral("statValue"));
                // The figure's full text fits its label's contents width, so no card shortens a
                // value.
                QVERIFY2(figure->fontMetrics().horizontalAdvance(card->value()) <= figure->contentsRect().width(),
                         qPrintable(card->value()));
            }
            QVERIFY2(layoutFaults(screen->kpiRow()).empty(), qPrintable(screen->kpiRow()->spendCard()->value()));
        }
    }

    // Installed in the main window, the screen follows the sidebar's selection and hands settings
    // and add-app requests to the window.
    void followsTheWindowsSelectionAndAsksTheWindow()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        app.preferences.setBool(preference_key::onboardingComplete, true);
        MainWindow window(app.context());
        KeywordScreen* screen = KeywordScreen::install(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window chooses the first app itself, so the screen's app is awaited.
        QTRY_COMPARE(screen->state().appID, f.app.id);
        QVERIFY(waitForLoad(screen->controller(), f.app));
        QVERIFY(screen->kpiRow()->offersRevenueConnect());

        // Another app in the sidebar: every section shows that app.
        window.selectApp(f.competitor.id);
        QVERIFY(waitForLoad(screen->controller(), f.competitor));
        QCOMPARE(labelText(screen->topBar(), "title"), QStringLiteral("Coin Keeper"));
        QCOMPARE(listed(*screen->model()), (QStringList{"budget app", "coin jar", "piggy bank"}));
        QVERIFY(!screen->kpiRow()->offersRevenueConnect());
        QVERIFY(!screen->verdictStrip()->isVisible());

        QSignalSpy settings(&window, &MainWindow::settingsRequested);
        // Connecting revenue asks the window for its settings, once.
        screen->controller().connectRevenue();
        QCOMPARE(settings.size(), 1);
        screen->controller().requestAddApp();
        // Adding an app opens the window's add-app sheet, which is rejected to close it.
        QVERIFY(window.addAppSheet());
        window.addAppSheet()->reject();
    }
};

// Widget tests need a full QApplication, which QTEST_MAIN creates.
QTEST_MAIN(KeywordScreenTest)
#include "KeywordScreenTest.moc"
