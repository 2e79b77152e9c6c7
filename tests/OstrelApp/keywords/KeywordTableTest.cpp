#include "OstrelApp/keywords/KeywordTable.h"

#include "OstrelApp/design/Motion.h"
#include "OstrelApp/design/VerdictPill.h"
#include "OstrelApp/keywords/KeywordColumnHeader.h"
#include "OstrelApp/keywords/KeywordDeleteDialog.h"
#include "OstrelApp/keywords/KeywordRowDelegate.h"
#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/keywords/KeywordScreenController.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "OstrelApp/keywords/KeywordTopBar.h"
#include "OstrelApp/keywords/VerdictPopover.h"
#include "tests/OstrelApp/keywords/KeywordScreenFixture.h"
#include "tests/OstrelApp/support/FinishAnimations.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

namespace {

// The screen scale a run is registered for ("--expect-scale=<factor>", given before Qt Test's own
// arguments): the fade is checked at that scale, so a run that lost its QT_SCALE_FACTOR fails
// instead of passing at 1×.
constexpr std::string_view kExpectScale = "--expect-scale=";
std::optional<qreal> g_expectedScale;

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
    bool ready() { return QTest::qWaitForWindowExposed(&screen) && waitForLoad(screen.controller(), f.app); }
    // Narrow enough for the columns between the pinned ones to scroll sideways.
    bool readyScrollingSideways(int width)
    {
        screen.resize(width, 700);
        return ready() && table().horizontalScrollBar()->maximum() > 0;
    }
    KeywordTable& table() { return *screen.table(); }
    QList<QWidget*> ghosts() { return table().findChildren<QWidget*>(QStringLiteral("motionGhost")); }
    QString keywordAt(int row) { return screen.model()->index(row, int(KeywordColumn::keyword)).data().toString(); }
    // The list focused from the keyboard, as Tab brings it there.
    bool focusedByKeyboard()
    {
        screen.activateWindow();
        if (!QTest::qWaitForWindowActive(&screen))
            return false;
        table().setFocus(Qt::TabFocusReason);
        return table().hasFocus();
    }
};

// Every position of the sideways scroll, each with every column that scrolls (the pinned ones
// stay): the caller scrolls to `x`.
struct ScrolledColumn {
    int x;
    int column;
};
QList<ScrolledColumn> everyScrolledColumn(const QScrollBar& sideways)
{
    QList<ScrolledColumn> all;
    for (int x = 0; x <= sideways.maximum(); ++x) {
        for (int column = 0; column < kKeywordColumnCount; ++column) {
            if (!KeywordColumnHeader::isPinned(column))
                all.append({x, column});
        }
    }
    return all;
}

QString rowAfter(KeywordTable& table, int key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(&table, Qt::Key(key), modifiers);
    const auto row = table.focusRow();
    return row ? table.model()->index(*row, int(KeywordColumn::keyword)).data().toString() : QStringLiteral("(none)");
}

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

    void keywordAndVerdictStayInViewWhileTheRestScrollsSideways()
    {
        Shown s;
        QVERIFY(s.readyScrollingSideways(760));
        KeywordTable& table = s.table();
        KeywordTableModel& model = *s.screen.model();
        QScrollBar* sideways = table.horizontalScrollBar();
        const QRect view = table.viewport()->rect();
        const auto rect = [&](KeywordColumn column) { return table.visualRect(model.index(0, int(column))); };
        const QRect keyword = rect(KeywordColumn::keyword);
        const QRect verdict = rect(KeywordColumn::verdict);
        QCOMPARE(keyword.left(), 0);
        QCOMPARE(verdict.right(), view.right());
        const QRect spend = rect(KeywordColumn::spend);

        sideways->setValue(sideways->maximum());
        QCOMPARE(rect(KeywordColumn::keyword), keyword);
        QCOMPARE(rect(KeywordColumn::verdict), verdict);
        QCOMPARE(rect(KeywordColumn::spend), spend.translated(-sideways->maximum(), 0));
        // What is under the pointer is what is drawn there: the pinned column, not the one beneath.
        QCOMPARE(table.indexAt(QPoint(keyword.center().x(), 5)).column(), int(KeywordColumn::keyword));
        QCOMPARE(table.indexAt(QPoint(verdict.center().x(), 5)).column(), int(KeywordColumn::verdict));
        QCOMPARE(table.columnHeader()->sectionAt(verdict.center().x()), int(KeywordColumn::verdict));

        // The widest pill fits its column, and a click on it opens the popover at the pill.
        for (const char* key : {"bid_opportunity", "cannibalization", "losing_money", "double_down"})
            QVERIFY(VerdictPill::idealSize(*verdictStyle(key)).width() <= keywordColumn(KeywordColumn::verdict).width);
        const int row = *model.rowOf(s.f.id("budget planner"));
        const QRectF pill = KeywordRowDelegate::verdictPillRect(
            table.visualRect(model.index(row, int(KeywordColumn::verdict))), model.advisorRow(row));
        const QPoint at = table.viewport()->mapToGlobal(pill.center().toPoint());
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, pill.center().toPoint());
        VerdictPopover* popover = table.verdictPopover();
        QVERIFY(popover);
        QVERIFY2(qAbs(popover->geometry().center().x() - at.x()) <= 1, "centred on the pill");
        // Under the pill, or over it at the screen's foot; never on it.
        QVERIFY(popover->geometry().top() > at.y() || popover->geometry().bottom() < at.y());
        popover->close();
    }

    void aLabelUnderAPinnedColumnIsElidedNeverCut()
    {
        Shown s;
        QVERIFY(s.readyScrollingSideways(760));
        KeywordTable& table = s.table();
        KeywordColumnHeader& header = *table.columnHeader();
        QScrollBar* sideways = table.horizontalScrollBar();
        const QString ellipsis = QStringLiteral("\u2026");
        // Every position of the sideways scroll, with and without the sort chevron beside "Value".
        for (const std::optional<bool> sort : {std::optional<bool>(), std::optional<bool>(true)}) {
            header.setValueSort(sort);
            int elidedAtLeading = 0;
            int elidedAtTrailing = 0;
            for (const auto& [x, column] : everyScrolledColumn(*sideways)) {
                sideways->setValue(x);
                const auto [left, right] = header.scrolledSpan();
                const QString label = keywordColumnLabel(KeywordColumn(column));
                const KeywordColumnHeader::ShownLabel shown = header.shownLabel(column);
                const QByteArray where
                    = QStringLiteral("\"%1\" at %2 shows \"%3\"").arg(label).arg(x).arg(shown.text).toUtf8();
                if (shown.text.isEmpty() && shown.chevronRect.isNull())
                    continue;
                // Nothing drawn reaches under a pinned column.
                QVERIFY2(shown.bounds().left() >= left && shown.bounds().right() <= right, where.constData());
                if (shown.text.isEmpty() || shown.text == label)
                    continue;
                // What is left of a covered label: a letter or more and "…" where it is covered.
                QVERIFY2(shown.text.size() >= 2, where.constData());
                if (shown.text.startsWith(ellipsis)) {
                    QVERIFY2(label.endsWith(shown.text.mid(1)), where.constData());
                    ++elidedAtLeading;
                } else {
                    QVERIFY2(shown.text.endsWith(ellipsis), where.constData());
                    QVERIFY2(label.startsWith(shown.text.chopped(1)), where.constData());
                    ++elidedAtTrailing;
                }
            }
            QVERIFY(elidedAtLeading > 0);
            QVERIFY(elidedAtTrailing > 0);
        }
    }

    // A scrolled cell that a pinned column covers in part fades out towards the pinned edge, so a
    // cut figure ("$2" of "$2,345.67", a "#1" chip of "#12") never reads as a whole one; away from
    // the edge it keeps its ink. Every position of the sideways scroll, at both pinned edges, in the
    // screen's device pixels: CTest runs it again at scales that put a pinned edge inside a pixel.
    void aCellCutByAPinnedColumnFadesAtTheEdge()
    {
        Shown s;
        QVERIFY(s.readyScrollingSideways(640));
        KeywordTable& table = s.table();
        KeywordColumnHeader& header = *table.columnHeader();
        QScrollBar* sideways = table.horizontalScrollBar();
        QWidget* view = table.viewport();
        // The middle band of every row in view, where the figures are (the row dividers are not).
        QList<int> bands;
        for (int row = 0; row < table.model()->rowCount(); ++row) {
            const int middle = table.rowViewportPosition(row) + table.rowHeight(row) / 2;
            if (middle + 6 < view->height())
                bands << middle;
        }
        QVERIFY(bands.size() >= 3);
        // The most ink the rows hold in the device columns `first` … `end` - 1, rendered as on the
        // screen: the list paints on no background of its own, so a pixel's opacity is what the
        // cells put there.
        const qreal scale = view->devicePixelRatioF();
        if (g_expectedScale)
            QCOMPARE(scale, *g_expectedScale);
        QImage rendered(int(std::ceil(view->width() * scale)), int(std::ceil(view->height() * scale)),
                        QImage::Format_ARGB32_Premultiplied);
        rendered.setDevicePixelRatio(scale);
        const auto ink = [&](int first, int end) {
            rendered.fill(Qt::transparent);
            const int from = int(first / scale) - 1;
            const QRect around(from, 0, int(end / scale) + 2 - from, view->height());
            view->render(&rendered, around.topLeft(), around, QWidget::DrawChildren);
            int most = 0;
            for (const int middle : bands)
                for (int y = int((middle - 6) * scale); y <= int((middle + 6) * scale); ++y)
                    for (int x = first; x < end; ++x)
                        most = std::max(most, qAlpha(rendered.pixel(x, y)));
            return most;
        };
        // The device column x falls in, or the first one past it.
        const auto in = [&](int x) { return int(std::floor(x * scale)); };
        const auto past = [&](int x) { return int(std::ceil(x * scale)); };
        constexpr int kFaint = 64; // a quarter of full ink
        int inkAwayFromLeading = 0;
        int inkAwayFromTrailing = 0;
        int cuts = 0;
        for (const auto& [x, column] : everyScrolledColumn(*sideways)) {
            sideways->setValue(x);
            const auto [left, right] = header.scrolledSpan();
            const QRect section = header.sectionRect(column);
            const QByteArray where
                = QStringLiteral("\"%1\" at %2").arg(keywordColumnLabel(KeywordColumn(column))).arg(x).toUtf8();
            // Up to 2 px of the cut cell next to the pinned edge, the pixel the edge falls in
            // included; not the pixel it shares with the next cell, which is not cut.
            if (section.left() < left && section.right() >= left) {
                ++cuts;
                QVERIFY2(ink(in(left), in(std::min(left + 2, section.right() + 1))) <= kFaint, where.constData());
                if (section.right() >= left + 40)
                    inkAwayFromLeading = std::max(inkAwayFromLeading, ink(in(left + 20), in(left + 40)));
            }
            if (section.left() < right && section.right() >= right) {
                ++cuts;
                QVERIFY2(ink(past(std::max(right - 2, section.left())), past(right)) <= kFaint, where.constData());
                if (section.left() <= right - 40)
                    inkAwayFromTrailing = std::max(inkAwayFromTrailing, ink(in(right - 40), in(right - 20)));
            }
        }
        QVERIFY(cuts > 0);
        QVERIFY(inkAwayFromLeading > 200);
        QVERIFY(inkAwayFromTrailing > 200);
    }

    void keyboardWalksTheRows()
    {
        Shown s;
        s.screen.resize(1200, 1000);
        QVERIFY(s.ready());
        KeywordTable& table = s.table();
        QVERIFY(s.focusedByKeyboard());
        const int last = s.screen.model()->rowCount() - 1;
        QCOMPARE(table.focusRow(), std::optional<int>(0));
        QCOMPARE(rowAfter(table, Qt::Key_Down), s.keywordAt(1));
        QCOMPARE(rowAfter(table, Qt::Key_Down), s.keywordAt(2));
        QCOMPARE(rowAfter(table, Qt::Key_Up), s.keywordAt(1));
        QCOMPARE(rowAfter(table, Qt::Key_End), s.keywordAt(last));
        QCOMPARE(rowAfter(table, Qt::Key_Down), s.keywordAt(last));
        QCOMPARE(rowAfter(table, Qt::Key_Home), s.keywordAt(0));
        // Page Down: a view's worth of rows further, the row reached in view.
        QTest::keyClick(&table, Qt::Key_PageDown);
        QVERIFY(table.focusRow() >= std::optional<int>(2));
        QVERIFY(table.viewport()->rect().contains(table.visualRect(table.currentIndex())));
        QCOMPARE(table.currentIndex().column(), int(KeywordColumn::keyword));

        // Left and Right move the columns, not the row.
        s.screen.resize(760, 700);
        QTRY_VERIFY(table.horizontalScrollBar()->maximum() > 0);
        QCOMPARE(rowAfter(table, Qt::Key_Right), s.keywordAt(table.currentIndex().row()));
        QVERIFY(table.horizontalScrollBar()->value() > 0);
        QTest::keyClick(&table, Qt::Key_Left);
        QCOMPARE(table.horizontalScrollBar()->value(), 0);

        // A click hides the keyboard's row; the next key shows it again.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(table.currentIndex()).center());
        QCOMPARE(table.focusRow(), std::nullopt);
        QVERIFY(table.hasFocus());
        QTest::keyClick(&table, Qt::Key_Home);
        QCOMPARE(table.focusRow(), std::optional<int>(0));
        table.clearFocus();
        QCOMPARE(table.focusRow(), std::nullopt);
    }

    void keyboardActsOnItsRow()
    {
        Shown s;
        QVERIFY(s.ready());
        KeywordTable& table = s.table();
        QVERIFY(s.focusedByKeyboard());
        KeywordTableModel& model = *s.screen.model();
        const int row = *model.rowOf(s.f.id("budget planner"));
        table.setCurrentIndex(model.index(row, int(KeywordColumn::keyword)));

        // One text per row for a screen reader, on the cell the keyboard is on.
        QCOMPARE(model.index(row, 0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("budget planner, United States, rank 14, Losing money"));
        QCOMPARE(model.index(*model.rowOf(s.f.id("budget app")), 0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("budget app, United States, not in the top 200, Bid opportunity"));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&table);
        QVERIFY(list && list->tableInterface());
        QCOMPARE(list->tableInterface()->cellAt(row, 0)->text(QAccessible::Name),
                 model.index(row, 0).data(Qt::AccessibleTextRole).toString());

        // Return: the verdict popover at the row's pill; Escape closes it and the list keeps focus.
        QTest::keyClick(&table, Qt::Key_Return);
        VerdictPopover* popover = table.verdictPopover();
        QVERIFY(popover);
        QCOMPARE(popover->keywordID(), s.f.id("budget planner"));
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QTest::keyClick(popover, Qt::Key_Escape);
        QTRY_VERIFY(!table.verdictPopover());
        QTRY_VERIFY(table.hasFocus());

        // The menu key: the row's menu.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(table.viewport(), &menuKey);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Delete"));
        menu->close();

        // Delete asks first; every answer but "Delete" keeps the keyword and its history.
        QSignalSpy deletes(&table, &KeywordTable::deleteRequested);
        const auto ask = [&]() -> KeywordDeleteDialog* {
            QTest::keyClick(&table, Qt::Key_Delete);
            auto* dialog = qobject_cast<KeywordDeleteDialog*>(QApplication::activeModalWidget());
            if (!dialog || !QTest::qWaitForWindowExposed(dialog))
                return nullptr;
            return dialog;
        };
        const std::pair<const char*, std::function<void(KeywordDeleteDialog*)>> refusals[] = {
            {"Escape", [](KeywordDeleteDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
            {"Return", [](KeywordDeleteDialog* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Return); }},
            {"Space on the focused button",
             [](KeywordDeleteDialog* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Space); }},
            {"Cancel", [](KeywordDeleteDialog* d) { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); }},
        };
        for (const auto& [how, answer] : refusals) {
            QPointer<KeywordDeleteDialog> dialog = ask();
            QVERIFY2(dialog, how);
            QCOMPARE(dialog->windowModality(), Qt::WindowModal);
            QCOMPARE(dialog->focusWidget(), dialog->cancelButton());
            QVERIFY(dialog->cancelButton()->isDefault());
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("sheetTitle"))->text(),
                     QStringLiteral("Delete \u201Cbudget planner\u201D?"));
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("sheetSubtitle"))->text(),
                     QStringLiteral("Its rank history goes with it. This cannot be undone."));
            answer(dialog);
            QTRY_VERIFY2(!dialog, how);
            QVERIFY2(deletes.isEmpty(), how);
        }
        QVERIFY(model.rowOf(s.f.id("budget planner")));

        // "Delete": gone, and the keyboard stays where the row was, also when the rows change before
        // the window is active again.
        const QString next = s.keywordAt(row + 1);
        KeywordDeleteDialog* dialog = ask();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.front().front().toLongLong(), s.f.id("budget planner"));
        QTRY_VERIFY(!model.rowOf(s.f.id("budget planner")));
        s.screen.activateWindow();
        QTRY_VERIFY(table.hasFocus());
        QCOMPARE(table.focusRow(), std::optional<int>(row));
        QCOMPARE(s.keywordAt(row), next);

        // Several keywords at once are counted, not listed.
        KeywordDeleteDialog several({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QCOMPARE(several.findChild<QLabel*>(QStringLiteral("sheetTitle"))->text(),
                 QStringLiteral("Delete 3 keywords?"));
        QCOMPARE(several.findChild<QLabel*>(QStringLiteral("sheetSubtitle"))->text(),
                 QStringLiteral("Their rank history goes with them. This cannot be undone."));

        // Ctrl+F: the filter, from anywhere in the screen.
        QTest::keyClick(&table, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(s.screen.topBar()->findChild<QLineEdit*>(QStringLiteral("filter"))->hasFocus());
    }
};

int main(int argc, char* argv[])
{
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (i > 0 && argument.starts_with(kExpectScale)) {
            bool numeric = false;
            g_expectedScale = QString::fromUtf8(argument.substr(kExpectScale.size())).toDouble(&numeric);
            if (!numeric || *g_expectedScale <= 0) {
                std::fprintf(stderr, "%s needs a positive factor\n", kExpectScale.data());
                return 2;
            }
        } else {
            arguments.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    QApplication app(count, arguments.data());
    app.setAttribute(Qt::AA_Use96Dpi, true); // as QTEST_MAIN does
    KeywordTableTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, count, arguments.data());
}

#include "KeywordTableTest.moc"
