/*
 * Checks MoveRowView, the row that shows one keyword's rank change: the delta text and its tint,
 * the arrow, the from-to ranks, and the optional release and stale-baseline notes. Each case
 * builds a fixed KeywordMove in which only the two ranks vary, then finds the row's labels by
 * object name.
 */
#include "OstrelApp/design/Labels.h"
#include "OstrelApp/sheets/MoveRowView.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "tests/OstrelApp/sheets/SheetsFixture.h"

#include <QLabel>
#include <QTest>

using namespace ostrel;
using namespace ostrel::app;

// QFETCH needs these types registered as metatypes to use them in data-driven columns.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(Theme::Role)

namespace {

// Everything but the two ranks is fixed, so the cases differ only in rank handling; the storefront
// is stored lower case and expected upper case.
KeywordMove move(std::optional<int> previous, std::optional<int> next)
{
    KeywordMove m;
    m.keywordID = 1;
    m.appID = 2;
    m.appName = "Sleep Sounds";
    m.keyword = "rain sounds";
    m.storefront = "gb";
    m.previousRank = previous;
    m.newRank = next;
    m.previousAt = makeUTC(2025, 3, 3, 9, 30);
    m.newAt = makeUTC(2025, 3, 12, 9, 30);
    return m;
}

QLabel* label(QWidget& row, const char* name)
{
    // Returns null when the row has no label of that name, which is how the tests check that the
    // optional notes are absent.
    return row.findChild<QLabel*>(QString::fromLatin1(name));
}

} // namespace

class MoveRowViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ostrel::app::test::useUSEnglishInUTC(); }

    void showsTheChange_data()
    {
        QTest::addColumn<std::optional<int>>("previous");
        QTest::addColumn<std::optional<int>>("next");
        QTest::addColumn<QString>("delta");
        QTest::addColumn<QString>("ranks");
        QTest::addColumn<bool>("up");
        const std::optional<int> none;
        // The delta is the previous rank minus the new one, so going from 12 to 5 is +7, a climb.
        QTest::addRow("climbed") << std::optional(12) << std::optional(5) << "+7"
                                 << "#12 \u2192 #5" << true;
        QTest::addRow("dropped") << std::optional(5) << std::optional(12) << "-7"
                                 << "#5 \u2192 #12" << false;
        // An absent rank reads as unranked: appearing counts as a gain, and falling out counts as
        // a loss.
        QTest::addRow("appeared") << none << std::optional(30) << "new"
                                  << "unranked \u2192 #30" << true;
        QTest::addRow("fell out") << std::optional(8) << none << "off chart"
                                  << "#8 \u2192 unranked" << false;
        // No change is not shown as up: the unchanged and never-ranked rows both get the loss tint
        // and a down arrow.
        QTest::addRow("unchanged") << std::optional(7) << std::optional(7) << "0"
                                   << "#7 \u2192 #7" << false;
        QTest::addRow("never ranked") << none << none << "0"
                                      << "unranked \u2192 unranked" << false;
    }

    void showsTheChange()
    {
        QFETCH(std::optional<int>, previous);
        QFETCH(std::optional<int>, next);
        QFETCH(QString, delta);
        QFETCH(QString, ranks);
        QFETCH(bool, up);
        // Both notes are passed as nullopt, so only the core labels exist.
        MoveRowView row(move(previous, next), std::nullopt, std::nullopt);
        QCOMPARE(label(row, "moveDelta")->text(), delta);
        QCOMPARE(label(row, "moveRanks")->text(), ranks);
        const Theme::Role tint = up ? Theme::Role::Win : Theme::Role::Loss;
        QCOMPARE(toneOf(label(row, "moveDelta")), tint);
        auto* arrow = row.findChild<SymbolLabel*>(QStringLiteral("moveArrow"));
        QCOMPARE(arrow->symbol(), up ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right"));
        QCOMPARE(label(row, "moveKeyword")->text(), QStringLiteral("rain sounds"));
        QCOMPARE(label(row, "moveStorefront")->text(), QStringLiteral("GB"));
        QCOMPARE(label(row, "moveApp")->text(), QStringLiteral("Sleep Sounds"));
    }

    void notesAppearOnlyWhenGivenStaleBaselineFirst()
    {
        MoveRowView plain(move(12, 5), std::nullopt, std::nullopt);
        QVERIFY(!label(plain, "moveStaleBaseline"));
        QVERIFY(!label(plain, "moveVersion"));

        // The second argument is the version and the third the stale-baseline text; the version
        // label adds a leading v.
        MoveRowView noted(move(12, 5), QStringLiteral("2.4.1"), QStringLiteral("since Mar 3"));
        QLabel* stale = label(noted, "moveStaleBaseline");
        QLabel* version = label(noted, "moveVersion");
        QCOMPARE(stale->text(), QStringLiteral("since Mar 3"));
        QCOMPARE(stale->toolTip(),
                 QStringLiteral(
                     "Your last collection before this window was Mar 3, 2025, so the move is measured from there."));
        QCOMPARE(version->text(), QStringLiteral("v2.4.1"));
        QCOMPARE(version->toolTip(),
                 QStringLiteral("You shipped 2.4.1 during this window, so the move may be the release."));
        // Laid out at a width of 560 so both notes get placed; the stale note must end left of
        // where the version note begins.
        noted.resize(560, noted.sizeHint().height());
        noted.show();
        QVERIFY(QTest::qWaitForWindowExposed(&noted));
        QVERIFY(stale->geometry().right() < version->geometry().left());
    }

    void aLongKeywordIsCutAndTheFiguresKeepTheirSize()
    {
        KeywordMove m = move(40, 2);
        // A 200-character keyword in a row 420 wide forces the keyword to be cut.
        m.keyword = std::string(200, 'w');
        MoveRowView row(m, std::nullopt, std::nullopt);
        row.resize(420, row.sizeHint().height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QLabel* ranks = label(row, "moveRanks");
        QLabel* delta = label(row, "moveDelta");
        // The rank and delta labels keep their preferred widths; only the keyword gives way, and
        // it ends left of the ranks.
        QCOMPARE(ranks->width(), ranks->sizeHint().width());
        QCOMPARE(delta->width(), delta->sizeHint().width());
        QVERIFY(label(row, "moveKeyword")->geometry().right() < ranks->geometry().left());
        // The delta's right edge stays at least 8 pixels inside the row.
        QVERIFY(delta->mapTo(&row, QPoint(delta->width(), 0)).x() <= row.width() - 8);
    }
};

QTEST_MAIN(MoveRowViewTest)
#include "MoveRowViewTest.moc"
