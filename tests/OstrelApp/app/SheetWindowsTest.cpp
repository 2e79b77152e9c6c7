#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/mainwindow/AboutBox.h"
#include "OstrelApp/mainwindow/AddAppSheet.h"
#include "OstrelApp/metadata/MetadataEditorSheet.h"
#include "OstrelApp/metadata/MetadataPushSheet.h"
#include "OstrelApp/settings/OstrelSettingsView.h"
#include "OstrelApp/sheets/ExperimentsSheet.h"
#include "OstrelApp/sheets/GapSheet.h"
#include "OstrelApp/sheets/MoversSheet.h"
#include "OstrelApp/sheets/ProductPagesSheet.h"
#include "OstrelApp/sheets/ReviewsSheet.h"
#include "tests/OstrelApp/support/DesktopScreen.h"
#include "tests/OstrelApp/support/LayoutCheck.h"
#include "tests/OstrelApp/support/TestAppContext.h"
#include "tests/OstrelApp/support/WindowPlacement.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

// Every sheet and dialog of the program is a window of this desktop the same way: window-modal
// over its window, a title bar with a close button but no minimise or maximise, the brand icon,
// and, opened, centred over the window it belongs to.
class SheetWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void everySheetIsAModalDialogWithOnlyAClose()
    {
        TestAppContext app;
        AppContext context = app.context();
        const TrackedApp mine
            = app.addApp("Sleep Sounds", true, 1002, "https://example.com/sleep.png", "com.example.sleep");
        const std::int64_t id = *mine.id;
        // Off the screen's centre, so that centred over the window and centred on the screen differ.
        QMainWindow window;
        window.setGeometry(100, 60, 500, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* over = window.centralWidget() ? window.centralWidget() : &window;

        const std::vector<std::pair<const char*, std::function<QDialog*()>>> sheets = {
            {"add app", [&] { return new AddAppSheet(context, false, over); }},
            {"gap", [&] { return new GapSheet(context, id, over); }},
            {"experiments", [&] { return new ExperimentsSheet(context, id, over); }},
            {"movers", [&] { return new MoversSheet(context, over); }},
            {"reviews", [&] { return new ReviewsSheet(context, mine, over); }},
            {"product pages", [&] { return new ProductPagesSheet(context, mine, over); }},
            {"metadata editor", [&] { return new MetadataEditorSheet(context, id, "us", over); }},
            {"metadata push",
             [&] {
                 return new MetadataPushSheet(context, id, "us", MetadataDraft{id, "us"}, over);
             }},
            {"about", [&] { return new AboutBox(context.endpoints, over); }},
        };
        const QIcon brand = brandIcon();
        QVERIFY(!brand.isNull());
        for (const auto& [name, make] : sheets) {
            std::unique_ptr<QDialog> sheet(make());
            const Qt::WindowFlags flags = sheet->windowFlags();
            QVERIFY2(sheet->windowType() == Qt::Dialog, name);
            QVERIFY2(flags.testFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), name);
            QVERIFY2(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)), name);
            QVERIFY2(sheet->windowModality() == Qt::WindowModal, name);
            QVERIFY2(!sheet->windowTitle().isEmpty(), name);
            QVERIFY2(sheet->windowIcon().cacheKey() == brand.cacheKey(), name);
            QVERIFY2(sheet->parentWidget()->window() == &window, name);

            sheet->open();
            QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
            QVERIFY2(isCentredOver(*sheet, window), name);
            sheet->reject();
        }
    }

    void windowsOpenWholeOnTheirParentsScreen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QRect>("parent");
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 3);
        const QRect area = screens.at(0)->availableGeometry();
        const QSize size(500, 480);
        const struct {
            const char* name;
            QRect geometry;
        } parents[] = {
            {"centred", QRect(area.center() - QPoint(250, 240), size)},
            {"near the bottom-right", QRect(area.bottomRight() - QPoint(520, 500), size)},
            {"partly off the bottom-right", QRect(area.bottomRight() - QPoint(260, 200), size)},
            {"partly off the top-left", QRect(area.topLeft() - QPoint(300, 240), size)},
            {"on the other screen", QRect(screens.at(1)->availableGeometry().topLeft() + QPoint(400, 300), size)},
        };
        // A sheet opened, and opened again after its window moved; the settings window (a top-level
        // of its own, placed over the main window by the shell) shown again after its title bar's
        // close, and shown where something else put it: at its main window's centre, as once seen,
        // or on the first screen while that window is on the other.
        for (const char* path :
             {"sheet", "sheet again", "settings again", "settings at the centre", "settings on the first screen"})
            for (const auto& parent : parents)
                QTest::addRow("%s, window %s", path, parent.name) << QString::fromLatin1(path) << parent.geometry;
    }

    // Whatever came before, a sheet or the settings window opens whole on the screen of the window
    // it belongs to.
    void windowsOpenWholeOnTheirParentsScreen()
    {
        QFETCH(QString, path);
        QFETCH(QRect, parent);
        TestAppContext app;
        const TrackedApp mine = app.addApp("Sleep Sounds", true, 1002);
        QMainWindow window;
        window.setGeometry(QRect(QPoint(300, 200), parent.size()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto moveWindow = [&] {
            window.setGeometry(parent);
            QTRY_COMPARE(window.geometry(), parent);
        };

        if (path.startsWith(QStringLiteral("sheet"))) {
            std::unique_ptr<QDialog> sheet(new ProductPagesSheet(app.context(), mine, &window));
            if (path == QStringLiteral("sheet again")) {
                sheet->open();
                QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
                sheet->reject();
            }
            moveWindow();
            if (QTest::currentTestFailed())
                return;
            sheet->open();
            QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
            QVERIFY(isWholeOnScreenOf(*sheet, window));
            return;
        }

        // As the shell has it: centred over the main window when it opens, kept whole at each show.
        OstrelSettingsView settings(app.context());
        keepWholeOnScreen(&settings, &window);
        const auto open = [&] {
            if (!settings.isVisible())
                centreOver(&settings, &window);
            settings.open();
            QVERIFY(QTest::qWaitForWindowExposed(&settings));
        };
        open();
        settings.close();
        moveWindow();
        if (QTest::currentTestFailed())
            return;
        if (path == QStringLiteral("settings again")) {
            open();
        } else {
            // Something places it after the shell did, before it is on screen.
            const QPoint elsewhere = path == QStringLiteral("settings at the centre")
                ? window.frameGeometry().center()
                : QGuiApplication::screens().at(0)->availableGeometry().topLeft() + QPoint(100, 100);
            PlaceOnShow misplace(&settings, elsewhere);
            open();
        }
        QVERIFY(isWholeOnScreenOf(settings, window));
    }

    void fixedSizeWindowsOpenWholeOnAShortScreen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("footer");
        QTest::addRow("product pages") << QStringLiteral("product pages") << QStringList{QStringLiteral("done")};
        QTest::addRow("experiments") << QStringLiteral("experiments") << QStringList{QStringLiteral("done")};
        QTest::addRow("movers") << QStringLiteral("movers") << QStringList{QStringLiteral("done")};
        QTest::addRow("metadata editor") << QStringLiteral("metadata editor")
                                         << QStringList{QStringLiteral("experiments"), QStringLiteral("push"),
                                                        QStringLiteral("done")};
        QTest::addRow("metadata push") << QStringLiteral("metadata push") << QStringList{QStringLiteral("close")};
        QTest::addRow("about") << QStringLiteral("about") << QStringList{QStringLiteral("done")};
        // No footer: its pages scroll to their last control.
        QTest::addRow("settings") << QStringLiteral("settings") << QStringList{};
    }

    // A sheet or the settings window of a fixed size taller than the free area of its window's
    // screen opens as high as that area leaves it, whole, its footer's buttons on screen; opened
    // again over the window on a taller screen it has its own size.
    void fixedSizeWindowsOpenWholeOnAShortScreen()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, footer);
        TestAppContext app;
        AppContext context = app.context();
        const TrackedApp mine = app.addApp("Sleep Sounds", true, 1002);
        const std::int64_t id = *mine.id;
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 3);
        const QRect shortArea = screens.at(2)->availableGeometry();
        QMainWindow window;
        window.setGeometry(QRect(shortArea.topLeft() + QPoint(100, 60), QSize(800, 380)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        std::unique_ptr<QWidget> shown;
        if (kind == QStringLiteral("product pages"))
            shown.reset(new ProductPagesSheet(context, mine, &window));
        else if (kind == QStringLiteral("experiments"))
            shown.reset(new ExperimentsSheet(context, id, &window));
        else if (kind == QStringLiteral("movers"))
            shown.reset(new MoversSheet(context, &window));
        else if (kind == QStringLiteral("metadata editor"))
            shown.reset(new MetadataEditorSheet(context, id, "us", &window));
        else if (kind == QStringLiteral("metadata push"))
            shown.reset(new MetadataPushSheet(context, id, "us", MetadataDraft{id, "us"}, &window));
        else if (kind == QStringLiteral("about"))
            shown.reset(new AboutBox(context.endpoints, &window));
        else
            shown.reset(new OstrelSettingsView(context));
        auto* sheet = qobject_cast<QDialog*>(shown.get());
        if (!sheet)
            keepWholeOnScreen(shown.get(), &window);
        const QSize own = shown->size();
        QVERIFY(own.height() > shortArea.height());
        const auto open = [&] {
            if (sheet) {
                sheet->open();
            } else {
                centreOver(shown.get(), &window);
                shown->show();
            }
            QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
            settleLayouts();
        };

        open();
        QVERIFY(isWholeOnScreenOf(*shown, window));
        for (const QString& name : footer) {
            const auto* button = shown->findChild<QWidget*>(name);
            QVERIFY2(button && button->isVisible(), qPrintable(name));
            const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(shortArea.contains(global) && button->height() >= button->sizeHint().height(), qPrintable(name));
        }
        shown->close();

        const QRect tall(screens.at(1)->availableGeometry().topLeft() + QPoint(400, 300), QSize(800, 380));
        window.setGeometry(tall);
        QTRY_COMPARE(window.geometry(), tall);
        open();
        QCOMPARE(shown->size(), own);
        QVERIFY(isWholeOnScreenOf(*shown, window));
    }
};

int main(int argc, char* argv[])
{
    // Screens side by side: the first the size of the screen where the settings window once opened
    // half off it, a monitor, and a short one, lower than every sheet of a fixed size.
    const ostrel::test::TempDir dir;
    if (!useScreens(dir.path(), {QSize(1280, 800), QSize(1920, 1080), QSize(1024, 500)}))
        return 1;
    QApplication application(argc, argv);
    SheetWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "SheetWindowsTest.moc"
