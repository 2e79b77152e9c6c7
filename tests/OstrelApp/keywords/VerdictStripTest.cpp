/*
 * Tests the verdict chip strip. verdictChips groups keyword verdicts into chips in a fixed order,
 * with one count per chip. toggledVerdictFilter and isChipActive give a filter that holds one
 * chip's group at a time. The VerdictStrip widget shows the chips and emits filterChosen on a
 * click, and it relies on the screen calling setFilter back. The strip shows only for own apps
 * with at least one chip.
 */
#include "OstrelApp/keywords/VerdictStrip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace ostrel;
using namespace ostrel::app;
using V = Verdict;

namespace {

// Renders each chip as "label count", e.g. "Losing money 4", so whole results compare as strings.
QStringList chipSummary(const std::vector<CountedVerdictChip>& chips)
{
    QStringList out;
    for (const auto& c : chips)
        out << QStringLiteral("%1 %2").arg(c.chip.label).arg(c.count);
    return out;
}

// Searches every chip, not only those with a count; an unknown id aborts the test run through
// qFatal.
const VerdictChip& chipById(const char* id)
{
    for (const VerdictChip& chip : allVerdictChips())
        if (chip.id == QLatin1String(id))
            return chip;
    qFatal("no chip %s", id);
}

} // namespace

class VerdictStripTest : public QObject {
    Q_OBJECT
private slots:
    void chipsInFixedOrderWithCountsOverEveryKeyword()
    {
        // Chips keep their fixed order, not input order; ok and collecting count toward no chip,
        // and groups with no verdict are left out. In the third case doubleDown and trueDoubleDown
        // both count toward Double down, giving 2.
        const struct {
            const char* name;
            std::vector<Verdict> verdicts;
            QStringList chips;
        } cases[] = {
            {"nothing actionable", {V::ok, V::collecting, V::ok}, {}},
            {"no keywords", {}, {}},
            {"every group, listed out of order",
             {V::doubleDown, V::moneyPit, V::bidOpportunity, V::cannibalization, V::ok, V::trueDoubleDown},
             {"Cannibalizing 1", "Bid opportunities 1", "Losing money 1", "Double down 2"}},
            {"three verdicts make one losing-money chip",
             {V::losingMoney, V::moneyPit, V::overpaying, V::overpaying},
             {"Losing money 4"}},
            {"absent groups are skipped",
             {V::doubleDown, V::cannibalization, V::collecting},
             {"Cannibalizing 1", "Double down 1"}},
        };
        for (const auto& c : cases)
            QVERIFY2(chipSummary(verdictChips(c.verdicts)) == c.chips, c.name);

        // Besides its group, each chip carries an icon name and a theme color role.
        const VerdictChip& losing = chipById("losing");
        QCOMPARE(losing.icon, QStringLiteral("flame.fill"));
        QVERIFY(losing.color == Theme::Role::Loss);
    }

    void chipsToggleOneFilterAtATime()
    {
        const VerdictChip& bid = chipById("bid");
        const VerdictChip& dbl = chipById("double");
        // A default VerdictFilter is empty and tests false, meaning no filter is set.
        VerdictFilter filter;
        filter = toggledVerdictFilter(filter, bid);
        QVERIFY(filter == std::set<Verdict>{V::bidOpportunity});
        QVERIFY(isChipActive(filter, bid) && !isChipActive(filter, dbl));
        filter = toggledVerdictFilter(filter, dbl); // replaces, never adds
        QVERIFY(filter == (std::set<Verdict>{V::trueDoubleDown, V::doubleDown}));
        // Toggling the active chip again clears the filter.
        filter = toggledVerdictFilter(filter, dbl);
        QVERIFY(!filter);
        // A filter that is no chip's whole group activates none.
        QVERIFY(!isChipActive(std::set<Verdict>{V::moneyPit}, chipById("losing")));
    }

    void stripShowsForOwnAppsWithChipsAndDrivesTheFilter()
    {
        QWidget window;
        auto* strip = new VerdictStrip(&window);
        window.show();
        // Starts from a value no click produces, so every assignment made by the handler is
        // visible.
        VerdictFilter chosen = std::set<Verdict>{V::ok};
        int choices = 0;
        // The strip is the context object, so the connection goes away with the strip.
        QObject::connect(strip, &VerdictStrip::filterChosen, strip, [&](const VerdictFilter& f) {
            chosen = f;
            ++choices;
            strip->setFilter(f); // the screen stores it and hands it back
        });

        // The verdicts arrive before setMineApp, so the chips exist while the strip is still
        // hidden.
        strip->setVerdicts({V::moneyPit, V::ok, V::bidOpportunity});
        QVERIFY(!strip->isVisible()); // competitor until told otherwise
        strip->setMineApp(true);
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->findChild<QLabel*>(QStringLiteral("actOn"))->text(), QStringLiteral("ACT ON"));
        auto* clear = strip->findChild<QAbstractButton*>(QStringLiteral("clearFilter"));
        QVERIFY(!clear->isVisible());

        auto* losing = strip->findChild<QAbstractButton*>(QStringLiteral("chip-losing"));
        auto* bid = strip->findChild<QAbstractButton*>(QStringLiteral("chip-bid"));
        QCOMPARE(losing->toolTip(), QStringLiteral("Show only these keywords"));
        // The single moneyPit verdict counts 1 toward Losing money.
        QCOMPARE(losing->property("count").toInt(), 1);
        QTest::mouseClick(losing, Qt::LeftButton);
        // A click emits the chip's whole verdict group as the new filter.
        QVERIFY(chosen == (std::set<Verdict>{V::losingMoney, V::moneyPit, V::overpaying}));
        // The active chip's tooltip switches to the wording for clearing the filter.
        QCOMPARE(losing->toolTip(), QStringLiteral("Show all keywords"));
        QVERIFY(clear->isVisible());
        QCOMPARE(clear->text(), QStringLiteral("Clear filter"));

        // Clicking another chip replaces the filter and gives the first chip its old tooltip back.
        QTest::mouseClick(bid, Qt::LeftButton);
        QVERIFY(chosen == std::set<Verdict>{V::bidOpportunity});
        QCOMPARE(losing->toolTip(), QStringLiteral("Show only these keywords"));
        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(!chosen);
        QVERIFY(!clear->isVisible());
        // Three clicks give three emissions, so the handler's setFilter call emits no filterChosen
        // of its own.
        QCOMPARE(choices, 3);

        // The group of the active chip is gone: its chip goes, "Clear filter" stays while any chip
        // is left; with no chip left the whole strip hides.
        strip->setFilter(std::set<Verdict>{V::bidOpportunity});
        strip->setVerdicts({V::moneyPit, V::ok});
        QVERIFY(!bid->isVisible());
        QCOMPARE(chipSummary(strip->chips()), QStringList({"Losing money 1"}));
        // The filter still names the vanished group, which keeps "Clear filter" shown.
        QVERIFY(strip->isVisible() && clear->isVisible());
        strip->setVerdicts({V::ok, V::collecting});
        QVERIFY(!strip->isVisible());
        strip->setVerdicts({V::cannibalization});
        QVERIFY(strip->isVisible());
        strip->setMineApp(false);
        // Switching to a competitor hides the strip even though a chip is left.
        QVERIFY(!strip->isVisible());
    }
};

QTEST_MAIN(VerdictStripTest)
#include "VerdictStripTest.moc"
