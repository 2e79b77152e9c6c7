#include "OstrelApp/mainwindow/MainWindow.h"

#include <QApplication>
#include <QTest>

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void showsTitledWindowAtDefaultSize()
    {
        ostrel::app::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tessik"));
        QCOMPARE(window.size(), QSize(1100, 680));
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
