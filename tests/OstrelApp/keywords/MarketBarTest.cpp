/*
 * Tests the market chip bar of the keywords screen: the free function marketChipOrder that sorts
 * market codes by keyword count, the add button's tooltip text, and the MarketBar widget. Its
 * chips emit marketChosen on click, and its plus button opens a StorefrontPicker whose pick emits
 * addMarketChosen. A click never changes the bar's own selection. Each test calls setMarkets
 * again, as a screen would, so chip order and selection come from the last setMarkets call.
 */
#include "OstrelApp/keywords/MarketBar.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/keywords/BarButton.h"
#include "OstrelApp/keywords/StorefrontPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace ostrel;
using namespace ostrel::app;

namespace {

// Takes the map by value so brace-initialized literals can be passed straight in; it only forwards
// to marketChipOrder.
std::vector<std::string> order(std::map<std::string, int> counts, const char* selected)
{
    return marketChipOrder(counts, selected);
}

using Codes = std::vector<std::string>;

} // namespace

class MarketBarTest : public QObject {
    Q_OBJECT
private slots:
    void chipsInCountOrderWithTiesByCode()
    {
        // Ties on count sort by code ascending: "at" and "de" both have 3, so "at" comes before
        // "de", and "us" with 1 follows.
        QVERIFY(order({{"de", 3}, {"at", 3}, {"us", 1}}, "us") == (Codes{"at", "de", "us"}));
        QVERIFY(order({{"fr", 2}, {"de", 2}}, "de") == (Codes{"de", "fr"}));
        // Higher count comes first whichever market is selected: "de" with 5 precedes the selected
        // "us" with 1.
        QVERIFY(order({{"us", 1}, {"de", 5}}, "us") == (Codes{"de", "us"}));
        // A selected market without keywords comes last with 0; an app without keywords shows it alone.
        QVERIFY(order({{"us", 4}, {"de", 1}}, "fr") == (Codes{"us", "de", "fr"}));
        QVERIFY(order({}, "us") == (Codes{"us"}));
        // The appended market without keywords goes after every counted one, even when its code
        // sorts earlier, so "xx" follows "zz".
        QVERIFY(order({{"zz", 1}, {"aa", 1}}, "xx") == (Codes{"aa", "zz", "xx"}));
        // A count of zero gets the same wording as any other count, with no special empty
        // phrasing.
        QCOMPARE(addMarketTooltip(0), QStringLiteral("Track your 0 keywords in another country"));
    }

    void chipsShowTheMarketAndSelectIt()
    {
        MarketBar bar;
        bar.resize(700, 40);
        bar.show();
        QSignalSpy chosen(&bar, &MarketBar::marketChosen);
        // "xx" has no entry in the counts, so it is appended with count 0 and marked selected.
        bar.setMarkets({{"us", 7}, {"de", 2}}, "xx");
        QVERIFY(bar.markets() == (Codes{"us", "de", "xx"}));

        auto* us = static_cast<QAbstractButton*>(bar.chip("us"));
        QCOMPARE(us->text(), QStringLiteral("US"));
        QCOMPARE(us->property("count").toInt(), 7);
        // A known code gets its country name as tooltip; the unknown "xx" falls back to its
        // upper-case code, as checked below.
        QCOMPARE(us->toolTip(), QStringLiteral("United States"));
        QVERIFY(!us->property("selected").toBool());
        auto* xx = bar.chip("xx");
        QCOMPARE(static_cast<QAbstractButton*>(xx)->text(), QStringLiteral("XX"));
        QCOMPARE(xx->property("count").toInt(), 0);
        QCOMPARE(xx->toolTip(), QStringLiteral("XX"));
        QVERIFY(xx->property("selected").toBool());
        // The add tooltip uses the selected market's count: 0 for "xx" here, and 7 once "us" is
        // selected.
        QCOMPARE(bar.addButton()->toolTip(), QStringLiteral("Track your 0 keywords in another country"));

        // The click only emits marketChosen; the selected flag moves only when setMarkets runs
        // again.
        QTest::mouseClick(us, Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("us"));
        bar.setMarkets({{"us", 7}, {"de", 2}}, "us"); // the screen selects it
        // Once "us" is selected, "xx" is neither counted nor selected, so it drops out of the chip
        // list.
        QVERIFY(bar.markets() == (Codes{"us", "de"}));
        QVERIFY(bar.chip("us")->property("selected").toBool());
        QCOMPARE(bar.addButton()->toolTip(), QStringLiteral("Track your 7 keywords in another country"));
    }

    void plusOpensThePickerAndAPickAddsTheMarket()
    {
        MarketBar bar;
        bar.resize(700, 40);
        bar.show();
        // Waits for exposure so the popup's placement below the button is computed from real
        // global coordinates.
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy added(&bar, &MarketBar::addMarketChosen);
        bar.setMarkets({{"us", 3}}, "us");
        QCOMPARE(bar.addButton()->property("symbol").toString(), QStringLiteral("plus"));

        QTest::mouseClick(bar.addButton(), Qt::LeftButton);
        QVERIFY(bar.isPickerOpen());
        QVERIFY(QTest::qWaitForWindowExposed(bar.picker()));
        // The picker's current storefront follows the bar's selected market, so the "us" row shows
        // its checkmark.
        QVERIFY(bar.picker()->row("us")->findChild<QWidget*>(QStringLiteral("checkmark"))->isVisible());
        // It opens below the button.
        QVERIFY(bar.picker()->geometry().top()
                >= bar.addButton()->mapToGlobal(QPoint(0, bar.addButton()->height())).y());

        QTest::keyClicks(bar.picker()->findChild<QLineEdit*>(QStringLiteral("search")), QStringLiteral("de"));
        // Return in the search field picks the first match for "de", closes the picker and emits
        // addMarketChosen with that code.
        QTest::keyClick(bar.picker()->findChild<QLineEdit*>(QStringLiteral("search")), Qt::Key_Return);
        QVERIFY(!bar.isPickerOpen());
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0).at(0).toString(), QStringLiteral("de"));

        // Picking the market already shown is still a pick; what follows is the screen's business.
        bar.openPicker();
        QVERIFY(QTest::qWaitForWindowExposed(bar.picker()));
        // The already shown market also reaches addMarketChosen, so the bar does not filter picks
        // against its current chips.
        QTest::mouseClick(static_cast<QAbstractButton*>(bar.picker()->row("us")), Qt::LeftButton);
        QCOMPARE(added.size(), 2);
        QCOMPARE(added.at(1).at(0).toString(), QStringLiteral("us"));
    }

    void pickerKeepsItsLookWhenTheBarMovesIntoTheScreen()
    {
        // Screens usually build a section first and put it into their layout afterwards.
        auto* bar = new MarketBar;
        QWidget screen;
        auto* layout = new QVBoxLayout(&screen);
        layout->addWidget(bar);
        screen.show();
        bar->openPicker();
        QVERIFY(QTest::qWaitForWindowExposed(bar->picker()));
        QTest::keyClicks(bar->picker()->findChild<QLineEdit*>(QStringLiteral("search")), QStringLiteral("zz"));
        auto* noMatch = bar->picker()->findChild<QLabel*>(QStringLiteral("noMatch"));
        QVERIFY(noMatch->isVisible());
        // The no-match label takes the Tertiary theme role as its foreground color.
        QCOMPARE(noMatch->palette().color(noMatch->foregroundRole()), Theme::instance().color(Theme::Role::Tertiary));
    }
};

QTEST_MAIN(MarketBarTest)
#include "MarketBarTest.moc"
