/*
 * Checks the KPI figures in two layers. The first is the free functions roasString, roasTint and
 * kpiTexts, which turn a KpiInput (spend, revenue, an install count, an own-app flag and a
 * revenue-connected flag) into display strings and tint roles. The second is a shown KpiRow, whose
 * cards must match those texts and whose revenue button emits connectRevenueRequested only while
 * the connect offer stands.
 */
#include "OstrelApp/keywords/KpiRow.h"
#include "OstrelApp/design/StatCard.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace ostrel;
using namespace ostrel::app;
using Role = Theme::Role;

namespace {

// Shorthand that turns each decimal literal in the tables below into a Decimal.
Decimal dec(const char* text)
{
    return *Decimal::parse(text);
}

} // namespace

class KpiRowTest : public QObject {
    Q_OBJECT
private slots:
    // ROAS is revenue divided by spend, rounded to two places half away from zero, with trailing
    // zeros dropped: 150/100 reads "1.5×" and 2/3 reads "0.67×". The tint is Win at 1 or above and
    // Loss below 1. When spend is zero or negative, or revenue is not connected, the text is an em
    // dash tinted Primary.
    void roasRoundsHalvesAwayFromZeroAndColoursByBreakEven()
    {
        const struct {
            const char* revenue;
            const char* spend;
            bool rc;
            const char* text;
            Role tint;
        } cases[] = {
            {"150", "100", true, "1.5\u00D7", Role::Win},
            {"200", "100", true, "2\u00D7", Role::Win},
            {"2", "3", true, "0.67\u00D7", Role::Loss},
            {"1", "3", true, "0.33\u00D7", Role::Loss},
            {"50", "100", true, "0.5\u00D7", Role::Loss},
            {"100", "100", true, "1\u00D7", Role::Win}, // break-even counts as a win
            {"0.125", "1", true, "0.13\u00D7", Role::Loss}, // half away from zero, not to even
            {"0.135", "1", true, "0.14\u00D7", Role::Loss},
            {"99.995", "1", true, "100\u00D7", Role::Win}, // the carry runs through every digit
            {"-0.125", "1", true, "-0.13\u00D7", Role::Loss}, // refunds round away from zero too
            {"0", "40", true, "0\u00D7", Role::Loss},
            {"500", "0", true, "\u2014", Role::Primary}, // no spend
            {"500", "-1", true, "\u2014", Role::Primary},
            {"500", "100", false, "\u2014", Role::Primary}, // RevenueCat not connected
        };
        for (const auto& c : cases) {
            // Names the case only in the QVERIFY2 message, because a tint mismatch would otherwise
            // give no readable output.
            const QString name = QStringLiteral("%1 / %2 rc=%3").arg(c.revenue, c.spend).arg(c.rc);
            QCOMPARE(roasString(dec(c.revenue), dec(c.spend), c.rc), QString::fromUtf8(c.text));
            QVERIFY2(roasTint(dec(c.revenue), dec(c.spend), c.rc) == c.tint, qPrintable(name));
        }
    }

    // Expected fields in order: spend text, revenue text, revenue tint, whether connect is
    // offered, installs text, ROAS text and ROAS tint.
    void kpiTextsForEachConnectionState()
    {
        const struct {
            const char* name;
            KpiInput input;
            KpiTexts texts;
        } cases[] = {
            {"no spend",
             {dec("0"), dec("25"), 0, true, true},
             {"$0.00", "$25.00", Role::Win, false, "0", "\u2014", Role::Primary}},
            {"no revenue",
             {dec("1234.5"), dec("0"), 12345, true, true},
             {"$1,234.50", "$0.00", Role::Primary, false, "12345", "0\u00D7", Role::Loss}},
            {"both",
             {dec("100"), dec("150"), 42, true, true},
             {"$100.00", "$150.00", Role::Win, false, "42", "1.5\u00D7", Role::Win}},
            {"own app, revenue not connected",
             {dec("100"), dec("150"), 42, true, false},
             {"$100.00", "Connect", Role::Accent, true, "42", "\u2014", Role::Primary}},
            {"competitor, revenue not connected",
             {dec("100"), dec("0"), 7, false, false},
             {"$100.00", "$0.00", Role::Primary, false, "7", "\u2014", Role::Primary}},
            {"refunds exceed revenue",
             {dec("10"), dec("-2.5"), 3, true, true},
             {"$10.00", "$-2.50", Role::Primary, false, "3", "-0.25\u00D7", Role::Loss}},
        };
        for (const auto& c : cases)
            QVERIFY2(kpiTexts(c.input) == c.texts, c.name);
    }

    void connectTileAsksForRevenueCatOnlyWhileOffered()
    {
        KpiRow row;
        // A 900-px width at the row's natural height lays all four cards out side by side.
        row.resize(900, row.sizeHint().height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QSignalSpy asked(&row, &KpiRow::connectRevenueRequested);

        row.setInput({dec("100"), dec("150"), 42, true, false});
        QCOMPARE(row.revenueCard()->value(), QStringLiteral("Connect"));
        // The value is drawn in its tint, also inside the button (which would lend it its own text colour).
        const auto drawnIn = [](const StatCard* card) {
            const QWidget* value = card->findChild<QWidget*>(QStringLiteral("statValue"));
            return value->palette().color(value->foregroundRole());
        };
        // The Connect text must be drawn in the Accent colour taken from Theme.
        QCOMPARE(drawnIn(row.revenueCard()), Theme::instance().color(Role::Accent));
        QCOMPARE(row.revenueCard()->label(), QStringLiteral("REVENUE 30D"));
        QVERIFY(row.offersRevenueConnect());
        QCOMPARE(row.revenueButton()->toolTip(),
                 QStringLiteral("Connect RevenueCat in Settings. Paid App Store downloads are not included."));
        QTest::mouseClick(row.revenueButton(), Qt::LeftButton);
        QCOMPARE(asked.size(), 1);

        // Once a key is stored and the flag re-read, the tile shows the amount and is only a card.
        row.setInput({dec("100"), dec("150"), 42, true, true});
        QCOMPARE(row.revenueCard()->value(), QStringLiteral("$150.00"));
        QVERIFY(row.revenueCard()->tint() == Role::Win);
        QCOMPARE(drawnIn(row.revenueCard()), Theme::instance().color(Role::Win));
        QCOMPARE(drawnIn(row.roasCard()), Theme::instance().color(Role::Win));
        QVERIFY(!row.offersRevenueConnect());
        QVERIFY(row.revenueButton()->toolTip().isEmpty());
        // Once connected, neither a programmatic click() nor a real mouse click emits, so the
        // count stays at the single emission from before.
        row.revenueButton()->click();
        QTest::mouseClick(row.revenueButton(), Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        // The other cards follow the same input: 150/100 gives "1.5×", installs read "42" and
        // spend reads "$100.00".
        QCOMPARE(row.roasCard()->value(), QStringLiteral("1.5\u00D7"));
        QCOMPARE(row.installsCard()->value(), QStringLiteral("42"));
        QCOMPARE(row.spendCard()->value(), QStringLiteral("$100.00"));
    }
};

QTEST_MAIN(KpiRowTest)
#include "KpiRowTest.moc"
