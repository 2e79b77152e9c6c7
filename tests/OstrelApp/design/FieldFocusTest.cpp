// Bare search fields on frames of their own show the keyboard's focus as a framed field does: the
// frame takes the accent outline while the field holds the focus, and only then.
#include "OstrelApp/design/FieldFocus.h"
#include "OstrelApp/design/FilledBox.h"
#include "OstrelApp/keywords/StorefrontPicker.h"
#include "OstrelApp/mainwindow/AddAppSheet.h"
#include "OstrelApp/onboarding/AddAppStep.h"
#include "OstrelApp/onboarding/AppSearchPanel.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <memory>

using namespace ostrel::app;
using ostrel::app::test::TestAppContext;

namespace {

// A window holding a bare field, shown, and the frame around the field.
struct Framed {
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    FilledBox* frame = nullptr;
};
using MakeFramed = std::function<Framed(TestAppContext&)>;

} // namespace

Q_DECLARE_METATYPE(MakeFramed)

class FieldFocusTest : public QObject {
    Q_OBJECT
private slots:
    void searchFieldsOutlineTheirFrameWhileFocused_data()
    {
        QTest::addColumn<MakeFramed>("make");
        QTest::addRow("add-app sheet") << MakeFramed([](TestAppContext& app) {
            auto* sheet = new AddAppSheet(app.context(), false);
            sheet->show();
            return Framed{std::unique_ptr<QWidget>(sheet), sheet->findChild<QLineEdit*>(QStringLiteral("search")),
                          sheet->findChild<FilledBox*>(QStringLiteral("searchWell"))};
        });
        QTest::addRow("market picker") << MakeFramed([](TestAppContext&) {
            auto anchor = std::make_unique<QWidget>();
            anchor->resize(30, 20);
            anchor->show();
            auto* picker = new StorefrontPicker(anchor.get());
            picker->popup(anchor.get());
            return Framed{std::move(anchor), picker->findChild<QLineEdit*>(QStringLiteral("search")),
                          picker->findChild<FilledBox*>(QStringLiteral("searchOutline"))};
        });
        // The page with a button beside it, as the first run's cover has ("Skip setup").
        QTest::addRow("first-run search") << MakeFramed([](TestAppContext& app) {
            auto cover = std::make_unique<QWidget>();
            auto* column = new QVBoxLayout(cover.get());
            auto* step = new AddAppStep(app.context(), cover.get());
            column->addWidget(step);
            column->addWidget(new QPushButton(QStringLiteral("Skip setup"), cover.get()));
            cover->show();
            return Framed{std::move(cover), step->search()->field(),
                          step->search()->findChild<FilledBox*>(QStringLiteral("searchWell"))};
        });
    }

    // Each opens with the focus in its field; a Tab round through its controls takes the outline
    // away and brings it back with the focus.
    void searchFieldsOutlineTheirFrameWhileFocused()
    {
        QFETCH(MakeFramed, make);
        TestAppContext app;
        const Framed f = make(app);
        QVERIFY(f.field);
        QVERIFY(f.frame);
        QVERIFY(QTest::qWaitForWindowActive(f.field->window()));
        QTRY_COMPARE(QApplication::focusWidget(), f.field);
        const Tint outline{Theme::Role::Accent, Theme::kFieldFocusOpacity};
        QCOMPARE(f.frame->stroke(), std::optional(outline));
        QStringList stops;
        do {
            QTest::keyClick(f.field->window()->windowHandle(), Qt::Key_Tab);
            QWidget* stop = QApplication::focusWidget();
            QVERIFY(stop);
            stops << stop->objectName();
            QVERIFY2((f.frame->stroke() == outline) == (stop == f.field), qPrintable(stops.join(u' ')));
        } while (QApplication::focusWidget() != f.field && stops.size() < 20);
        QCOMPARE(QApplication::focusWidget(), f.field);
        QVERIFY2(stops.size() >= 2, qPrintable(stops.join(u' ')));
    }
};

QTEST_MAIN(FieldFocusTest)
#include "FieldFocusTest.moc"
