#include "OstrelApp/keywords/KeywordScreen.h"

#include "OstrelApp/design/Menu.h"
#include "OstrelApp/keywords/KeywordAddBar.h"
#include "OstrelApp/keywords/KeywordColumnHeader.h"
#include "OstrelApp/keywords/KeywordScreenController.h"
#include "OstrelApp/keywords/KeywordTable.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "OstrelApp/keywords/VerdictPopover.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/settings/ProminentButton.h"
#include "OstrelKit/engine/Preferences.h"
#include "tests/OstrelApp/keywords/KeywordScreenFixture.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

namespace {

QStringList listed(const KeywordTableModel& model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, 0).data().toString();
    return texts;
}

QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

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
    TestAppContext app;
    FinanceApp f = seedFinanceApp(app);
    KeywordScreen screen{app.context()};

    Shown()
    {
        screen.resize(1200, 700);
        screen.show();
        screen.setAppID(f.app.id);
    }
    bool ready() { return QTest::qWaitForWindowExposed(&screen) && waitForLoad(screen.controller(), *f.app.id); }
    KeywordTable& table() { return *screen.table(); }
    KeywordTableModel& model() { return *screen.model(); }
    QPoint centre(int row, KeywordColumn column)
    {
        return table().visualRect(model().index(row, int(column))).center();
    }
};

} // namespace

class KeywordScreenTest : public QObject {
    Q_OBJECT
private slots:
    void valueHeaderCyclesTheSort()
    {
        Shown s;
        QVERIFY(s.ready());
        KeywordColumnHeader* header = s.table().columnHeader();
        const QStringList unsorted = listed(s.model());
        const auto click = [&] {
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
        QCOMPARE(listed(s.model()).first(), QStringLiteral("finance"));
        QCOMPARE(listed(s.model()).last(), QStringLiteral("expense tracker"));
        click();
        QCOMPARE(s.screen.state().valueSort, std::nullopt);
        QCOMPARE(header->valueSymbol(), QString());
        QCOMPARE(listed(s.model()), unsorted);

        // Other headers are only labels.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(int(KeywordColumn::rank)) + 20, header->height() / 2));
        QCOMPARE(s.screen.state().valueSort, std::nullopt);
    }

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
        QCOMPARE(listed(s.model()), QStringList());
        c.setVerdictFilter(std::nullopt);
        QCOMPARE(listed(s.model()), (QStringList{"budget planer", "haushaltsbuch"}));
    }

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
        action(menu, QStringLiteral("4 — Extremely relevant"))->trigger();
        menu->close();

        const auto cell = [&] { return s.model().index(row, int(KeywordColumn::relevance)); };
        QTRY_COMPARE(cell().data().toString(), QStringLiteral("4"));
        QCOMPARE(cell().data(Qt::ToolTipRole).toString(), QStringLiteral("Relevance 4/5: Extremely relevant"));
        QCOMPARE(s.app.db.read([&](Database& db) {
            return db.fetchOne<int>("SELECT relevance FROM keyword WHERE id = ?", s.f.id("receipt scanner"));
        }),
                 std::optional<int>(4));
        // The value now has all three figures: 2 × 4 ÷ 5.
        QCOMPARE(s.model().index(row, int(KeywordColumn::value)).data().toString(), QStringLiteral("1.6"));

        QMenu* again = s.table().openRelevanceMenu(row);
        QCOMPARE(actionTexts(again).mid(5), (QStringList{"|", "Clear"}));
        action(again, QStringLiteral("Clear"))->trigger();
        again->close();
        QTRY_COMPARE(cell().data().toString(), QStringLiteral("—"));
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
        QContextMenuEvent event(QContextMenuEvent::Mouse, s.centre(row, KeywordColumn::store),
                                s.table().viewport()->mapToGlobal(s.centre(row, KeywordColumn::store)));
        QApplication::sendEvent(s.table().viewport(), &event);
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu), QStringList{"Delete"});
        QVERIFY(Menu::isDestructive(menu->actions().first()));
        menu->actions().first()->trigger();
        menu->close();
        QTRY_VERIFY(!s.model().rowOf(s.f.id("finance")));
        QCOMPARE(s.model().rowCount(), 8);
    }

    void addBarAddsEveryPastedLine()
    {
        Shown s;
        QVERIFY(s.ready());
        KeywordAddBar* bar = s.screen.addBar();
        QVERIFY(!bar->addButton()->isEnabled());
        QCOMPARE(bar->marketLabel()->text(), QStringLiteral("→ 🇺🇸 US"));
        QCOMPARE(bar->marketLabel()->toolTip(), QStringLiteral("New keywords are added to United States"));
        bar->field()->setText(QStringLiteral("   "));
        QVERIFY(!bar->addButton()->isEnabled());

        bar->field()->setText(QStringLiteral("a, b\nc"));
        QVERIFY(bar->addButton()->isEnabled());
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QTRY_COMPARE(bar->field()->text(), QString());
        QTRY_COMPARE(s.model().rowCount(), 12);
        QCOMPARE(s.app.engine.rankRequests, (std::vector<RankRequest>{RankRequest::newKeywords()}));
        for (const char* text : {"a", "b", "c"})
            QVERIFY(listed(s.model()).contains(QString::fromLatin1(text)));

        s.screen.controller().setSelectedMarket("xx");
        QCOMPARE(bar->marketLabel()->text(), QString::fromUtf8("→ \U0001F3F3\uFE0F XX"));
        QCOMPARE(bar->marketLabel()->toolTip(), QStringLiteral("New keywords are added to XX"));
    }

    void verdictPopoverOnlyForOwnApps()
    {
        Shown s;
        QVERIFY(s.ready());
        const int row = *s.model().rowOf(s.f.id("budget planner"));
        const QRect cell = s.table().visualRect(s.model().index(row, int(KeywordColumn::verdict)));
        s.table().horizontalScrollBar()->setValue(s.table().horizontalScrollBar()->maximum());
        const QRect scrolled = s.table().visualRect(s.model().index(row, int(KeywordColumn::verdict)));
        QVERIFY(cell.isValid() && scrolled.isValid());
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
            insert(db, check);
        });
        QTRY_COMPARE(values().first(), QStringLiteral("#6"));
        popover->close();
        QTRY_VERIFY(!s.table().verdictPopover());

        // A competitor's rows open nothing.
        s.screen.setAppID(s.f.competitor.id);
        QVERIFY(waitForLoad(s.screen.controller(), *s.f.competitor.id));
        QVERIFY(!s.model().showVerdict());
        QVERIFY(!s.table().openVerdictPopover(0));
    }

    void hoverFollowsThePointer()
    {
        Shown s;
        QVERIFY(s.ready());
        QTest::mouseMove(s.table().viewport(), s.centre(3, KeywordColumn::spend));
        QTRY_COMPARE(s.table().hoveredRow(), std::optional<int>(3));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(s.table().viewport(), &leave);
        QCOMPARE(s.table().hoveredRow(), std::nullopt);
    }

    void keywordColumnKeepsItsWidthAtTheDefaultWindowSize()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        app.preferences.setBool(preference_key::onboardingComplete, true);
        MainWindow window(app.context());
        KeywordScreen* screen = KeywordScreen::install(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight));
        QTRY_COMPARE(screen->state().appID, f.app.id); // the window selects the own app
        QVERIFY(waitForLoad(screen->controller(), *f.app.id));

        KeywordTable* table = screen->table();
        const int keyword = table->columnWidth(int(KeywordColumn::keyword));
        QCOMPARE(keyword, 22 + 140);
        QVERIFY(table->horizontalScrollBar()->maximum() > 0);
        // Fixed columns keep their widths; a wide window gives the rest to the keyword.
        QCOMPARE(table->columnWidth(int(KeywordColumn::relevance)), 32);
        QCOMPARE(table->columnWidth(int(KeywordColumn::verdict)), 12 + 148 + 22);
        window.resize(1800, 700);
        QTRY_VERIFY(table->columnWidth(int(KeywordColumn::keyword)) > 162);
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);

        // The window's selection and requests reach the screen.
        window.selectApp(f.competitor.id);
        QCOMPARE(screen->state().appID, f.competitor.id);
        QSignalSpy settings(&window, &MainWindow::settingsRequested);
        screen->controller().connectRevenue();
        QCOMPARE(settings.size(), 1);
        screen->controller().requestAddApp();
        QVERIFY(window.addAppSheet());
        window.addAppSheet()->reject();
    }

    void sheetsOpenFromTheirFactories()
    {
        Shown s;
        QVERIFY(s.ready());
        KeywordScreenController& c = s.screen.controller();
        QVERIFY(!s.screen.hasSheet(KeywordSheet::gap));
        // Without a sheet the flag does not stick.
        c.setShowingSheet(KeywordSheet::gap, true);
        QVERIFY(!s.screen.state().showingGap);

        QString seenName;
        s.screen.setSheetFactory(KeywordSheet::reviews, [&](QWidget* parent, const KeywordScreenState& state) {
            seenName = state.appName;
            return new QDialog(parent);
        });
        QVERIFY(s.screen.hasSheet(KeywordSheet::reviews));
        c.setShowingSheet(KeywordSheet::reviews, true);
        QDialog* sheet = s.screen.sheet(KeywordSheet::reviews);
        QVERIFY(sheet);
        QCOMPARE(seenName, QStringLiteral("Pocket Ledger"));
        QVERIFY(s.screen.state().showingReviews);
        sheet->reject();
        QVERIFY(!s.screen.state().showingReviews);
    }

    void sectionsGoIntoTheirPlaces()
    {
        Shown s;
        auto* bar = new QLabel(QStringLiteral("top"));
        s.screen.setTopBar(bar);
        QCOMPARE(s.screen.section(KeywordScreen::Section::topBar), bar);
        QPointer<QLabel> replaced(bar);
        s.screen.setTopBar(new QLabel(QStringLiteral("again")));
        QVERIFY(!replaced); // the old section is deleted
        s.screen.setTopBar(nullptr);
        QCOMPARE(s.screen.section(KeywordScreen::Section::topBar), nullptr);
    }
};

QTEST_MAIN(KeywordScreenTest)
#include "KeywordScreenTest.moc"
