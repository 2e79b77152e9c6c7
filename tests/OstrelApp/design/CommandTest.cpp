#include "OstrelApp/design/Command.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace ostrel::app;

class CommandTest : public QObject {
    Q_OBJECT
private slots:
    // The program's own commands sit in the main window's menu, yet their keys work from any other
    // window of the program (a window of its own, a window-modal sheet over the main window),
    // except where that window binds the same keys itself: its own shortcut wins. A popup menu
    // gets no items from them.
    void theProgramsCommandsWorkFromEveryWindow()
    {
        const QKeySequence keys(Qt::CTRL | Qt::Key_Q);
        QMainWindow main;
        QAction* quit = main.menuBar()->addMenu(QStringLiteral("Program"))->addAction(QStringLiteral("Quit"));
        quit->setShortcut(keys);
        QObject owner;
        offerInEveryWindow(&owner, {quit});
        QSignalSpy quits(quit, &QAction::triggered);
        const auto pressIn = [](QWidget* window) {
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window))
                return false;
            // Keys go where the desktop sends them: to the active window's focus.
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Q, Qt::ControlModifier);
            return true;
        };

        main.show();
        QVERIFY(pressIn(&main));
        QCOMPARE(quits.count(), 1);

        QWidget settings;
        settings.show();
        QVERIFY(pressIn(&settings));
        QCOMPARE(quits.count(), 2);

        auto* sheet = new QDialog(&main);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
        QVERIFY(pressIn(sheet));
        QCOMPARE(quits.count(), 3);
        sheet->reject();

        QDialog binding;
        auto* own = new QShortcut(keys, &binding);
        QSignalSpy owns(own, &QShortcut::activated);
        binding.show();
        QVERIFY(pressIn(&binding));
        QCOMPARE(owns.count(), 1);
        QCOMPARE(quits.count(), 3);

        QMenu popup;
        popup.addAction(QStringLiteral("Item"));
        popup.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QCOMPARE(popup.actions().size(), 1);
    }
};

QTEST_MAIN(CommandTest)
#include "CommandTest.moc"
