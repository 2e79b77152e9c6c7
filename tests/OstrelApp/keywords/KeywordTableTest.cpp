#include "OstrelApp/keywords/KeywordTable.h"

#include "OstrelApp/design/Motion.h"
#include "OstrelApp/keywords/KeywordColumnHeader.h"
#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/keywords/KeywordScreenController.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "tests/OstrelApp/keywords/KeywordScreenFixture.h"
#include "tests/OstrelApp/support/FinishAnimations.h"

#include <QTest>

#include <optional>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

namespace {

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
    QList<QWidget*> ghosts() { return table().findChildren<QWidget*>(QStringLiteral("motionGhost")); }
};

} // namespace

class KeywordTableTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Motion::setEnabled(false); }

    void hoverHighlightFollowsAtOnceWithMotionOff()
    {
        Shown s;
        QVERIFY(s.ready());
        KeywordTable& table = s.table();
        table.setHoveredRow(3);
        QCOMPARE(table.hoverLevel(3), 1.0);
        table.setHoveredRow(4);
        QCOMPARE(table.hoverLevel(3), 0.0);
        QCOMPARE(table.hoverLevel(4), 1.0);
        table.setHoveredRow(std::nullopt);
        QCOMPARE(table.hoverLevel(4), 0.0);
    }

    void hoverHighlightFadesWhileTheHoveredRowChangesAtOnce()
    {
        Shown s;
        QVERIFY(s.ready());
        Motion::setEnabled(true);
        KeywordTable& table = s.table();

        table.setHoveredRow(3);
        QCOMPARE(table.hoveredRow(), std::optional<int>(3));
        QVERIFY(table.hoverLevel(3) < 1);
        finishAnimations(&table);
        QCOMPARE(table.hoverLevel(3), 1.0);

        // Row 3 fades out as row 4 fades in.
        table.setHoveredRow(4);
        QCOMPARE(table.hoveredRow(), std::optional<int>(4));
        QCOMPARE(table.hoverLevel(3), 1.0);
        QCOMPARE(table.hoverLevel(4), 0.0);

        // Back to row 3 before its fade ended: it comes back from where it was, and row 4, left
        // with nothing shown, goes.
        table.setHoveredRow(3);
        QCOMPARE(table.hoverLevel(3), 1.0);
        finishAnimations(&table);
        QCOMPARE(table.hoverLevel(3), 1.0);
        QCOMPARE(table.hoverLevel(4), 0.0);

        table.setHoveredRow(std::nullopt);
        finishAnimations(&table);
        QCOMPARE(table.hoverLevel(3), 0.0);
    }

    void otherRowsComeInUnderAFadeOfTheOldOnes()
    {
        Shown s;
        QVERIFY(s.ready());
        Motion::setEnabled(true);
        KeywordTable& table = s.table();
        const QString first = s.screen.model()->index(0, int(KeywordColumn::keyword)).data().toString();
        const auto clickValueHeader = [&] {
            KeywordColumnHeader* header = table.columnHeader();
            const int x = header->sectionViewportPosition(int(KeywordColumn::value)) + 20;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        };

        clickValueHeader();
        // The rows are sorted at once; only their picture fades.
        QVERIFY(s.screen.model()->index(0, int(KeywordColumn::keyword)).data().toString() != first);
        QCOMPARE(s.ghosts().size(), 1);
        finishAnimations(&table);
        QVERIFY(s.ghosts().isEmpty());

        Motion::setEnabled(false);
        clickValueHeader();
        QVERIFY(s.ghosts().isEmpty());
    }
};

QTEST_MAIN(KeywordTableTest)
#include "KeywordTableTest.moc"
