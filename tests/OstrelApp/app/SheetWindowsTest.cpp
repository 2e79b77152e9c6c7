#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/mainwindow/AboutBox.h"
#include "OstrelApp/mainwindow/AddAppSheet.h"
#include "OstrelApp/metadata/MetadataEditorSheet.h"
#include "OstrelApp/metadata/MetadataPushSheet.h"
#include "OstrelApp/sheets/ExperimentsSheet.h"
#include "OstrelApp/sheets/GapSheet.h"
#include "OstrelApp/sheets/MoversSheet.h"
#include "OstrelApp/sheets/ProductPagesSheet.h"
#include "OstrelApp/sheets/ReviewsSheet.h"
#include "tests/OstrelApp/support/TestAppContext.h"
#include "tests/OstrelApp/support/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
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
};

QTEST_MAIN(SheetWindowsTest)
#include "SheetWindowsTest.moc"
