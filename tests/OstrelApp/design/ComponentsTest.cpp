/*
 * Exercises the design components one behaviour each: brand logo file choice, toggle and spinner
 * state, stat card text and roll animation, keyboard focus drawing, and verdict pill sizing. Some
 * tests switch on Motion or change the Theme appearance source, so each undoes that itself or
 * through cleanup before the next one runs.
 */
#include "OstrelApp/design/BrandMark.h"
#include "OstrelApp/design/HoverRow.h"
#include "OstrelApp/design/Motion.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/design/StatCard.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/ToggleSwitch.h"
#include "OstrelApp/design/VerdictPill.h"
#include "tests/OstrelApp/support/FinishAnimations.h"
#include "tests/OstrelApp/support/FocusCheck.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <fstream>
#include <functional>

using namespace ostrel::app;
using ostrel::app::test::finishAnimations;

using MakeControl = std::function<QWidget*(QWidget* parent)>;
// QFETCH of the "make" column needs std::function registered as a metatype. Without this the data
// function cannot store factories.
Q_DECLARE_METATYPE(MakeControl)

class ComponentsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, so an animation switched on in one test cannot make later
    // ones roll values.
    void cleanup() { Motion::setEnabled(false); }

    void brandLogoFollowsThePixelRatio()
    {
        // Each test gets a fresh temporary app folder, so the missing-file case really has no
        // files.
        ostrel::test::TempDir dir;
        const auto bundle = dir / "app" / BrandMark::kResourceBundle;
        const ostrel::Bundle main{dir / "app", std::nullopt};
        // The folder is made only after this check, so the lookup has nothing to find here.
        QVERIFY(!BrandMark::logoFile(1, main)); // no files: the accent square stands in
        std::filesystem::create_directories(bundle);
        // Each file holds one byte, not an image. Only their presence matters to logoFile, and
        // they cannot decode when painted.
        std::ofstream(bundle / "BrandIcon.png") << "x";
        std::ofstream(bundle / "BrandIcon@2x.png") << "x";
        // The 2x file is picked from ratio 2 up. A ratio of 1.5 still gets the 1x file, and 3 gets
        // the 2x file.
        QCOMPARE(BrandMark::logoFile(1, main), std::optional(bundle / "BrandIcon.png"));
        QCOMPARE(BrandMark::logoFile(1.5, main), std::optional(bundle / "BrandIcon.png"));
        QCOMPARE(BrandMark::logoFile(2, main), std::optional(bundle / "BrandIcon@2x.png"));
        QCOMPARE(BrandMark::logoFile(3, main), std::optional(bundle / "BrandIcon@2x.png"));
        // An unreadable file paints the fallback without complaint.
        BrandMark mark(20, main);
        mark.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mark));
        QCOMPARE(mark.name(), QStringLiteral("Tessik"));
        QVERIFY(!mark.grab().isNull());
    }

    void toggleActsOnlyOnUserClicks()
    {
        // The Mini size has a fixed 26 × 15 hint.
        ToggleSwitch toggle(ToggleSwitch::Size::Mini);
        QCOMPARE(toggle.sizeHint(), QSize(26, 15));
        QSignalSpy clicked(&toggle, &ToggleSwitch::clicked);
        toggle.setChecked(true); // syncing with stored state is not a user action
        QCOMPARE(clicked.count(), 0);
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // The signal carries the new state: clicking a switch that was on reports false.
        QCOMPARE(clicked.at(0).at(0).toBool(), false);
        QVERIFY(!toggle.isChecked());
    }

    void spinnerRunsOnlyWhileVisible()
    {
        QWidget window;
        // A spinner created before its window is shown does not spin yet. It spins only while it
        // and its window are both visible.
        auto* spinner = new Spinner(Spinner::Size::Small, &window);
        QVERIFY(!spinner->isSpinning());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(spinner->isSpinning());
        window.hide();
        QVERIFY(!spinner->isSpinning());
        window.show();
        QVERIFY(spinner->isSpinning());
        spinner->hide();
        QVERIFY(!spinner->isSpinning());
    }

    void statCardUpperCasesItsLabel()
    {
        // Upper-casing covers the whole label, so "30d" becomes "30D".
        StatCard card(QStringLiteral("Spend · 30d"), QStringLiteral("$1,234.50"), Theme::Role::Opportunity,
                      QStringLiteral("dollarsign.circle"), Theme::Role::Opportunity);
        QCOMPARE(card.label(), QStringLiteral("SPEND · 30D"));
        QCOMPARE(card.value(), QStringLiteral("$1,234.50"));
        card.setValue(QStringLiteral("<b>2</b>"));
        // Values are plain text, never markup.
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("statValue"))->textFormat(), Qt::PlainText);
    }

    void statCardRollsOnlyAChangedFigure()
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        // The card starts with an empty value. This lets the test check that the first real figure
        // does not roll.
        auto* card = new StatCard(QStringLiteral("Installs 30d"), QString(), Theme::Role::Primary,
                                  QStringLiteral("arrow.down.app"), Theme::Role::Win, &window);
        layout->addWidget(card);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* value = card->findChild<QLabel*>(QStringLiteral("statValue"));
        // Motion is switched on after the window is exposed, so showing the window starts no
        // animation.
        Motion::setEnabled(true);
        // Motion::transition gives a non-null value only while an animation runs on the value
        // label.
        const auto rolling = [&] { return Motion::transition(value) != nullptr; };

        // A first figure and a repeated equal figure both apply at once. Only a changed figure, 12
        // → 15, starts a roll, and value() reports the new figure right away.
        card->setValue(QStringLiteral("12")); // the first figure just appears
        QVERIFY(!rolling());
        card->setValue(QStringLiteral("12"));
        QVERIFY(!rolling());
        card->setValue(QStringLiteral("15"));
        QCOMPARE(card->value(), QStringLiteral("15"));
        QVERIFY(rolling());
        finishAnimations(card);
        QVERIFY(!rolling());
        // A finished roll must leave no graphics effect on the label.
        QVERIFY(!value->graphicsEffect());

        Motion::setEnabled(false);
        card->setValue(QStringLiteral("16"));
        QCOMPARE(card->value(), QStringLiteral("16"));
        QVERIFY(!rolling());
    }

    // Tab onto a control shows it has the focus in both schemes, on a solid accent fill too, where
    // an accent ring would vanish.
    void keyboardFocusShowsOnEveryControl_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<MakeControl>("make");
        // Each factory makes a control parented to the test window, which owns and deletes it.
        const std::pair<const char*, MakeControl> controls[] = {
            {"prominent button",
             [](QWidget* parent) {
                 return new ProminentButton(QStringLiteral("Get started"), ProminentButton::Size::Regular, parent);
             }},
            {"small prominent button",
             [](QWidget* parent) {
                 return new ProminentButton(QStringLiteral("Connect"), ProminentButton::Size::Small, parent);
             }},
            {"switch on",
             [](QWidget* parent) {
                 auto* toggle = new ToggleSwitch(ToggleSwitch::Size::Small, parent);
                 toggle->setChecked(true);
                 return toggle;
             }},
            {"switch off", [](QWidget* parent) { return new ToggleSwitch(ToggleSwitch::Size::Mini, parent); }},
            {"list row", [](QWidget* parent) { return new HoverRow(8, parent); }},
        };
        // Five controls in two schemes give ten data rows.
        for (const char* scheme : {"light", "dark"}) {
            for (const auto& [name, make] : controls)
                QTest::addRow("%s, %s", name, scheme) << QString::fromLatin1(scheme) << make;
        }
    }

    void keyboardFocusShowsOnEveryControl()
    {
        QFETCH(QString, scheme);
        QFETCH(MakeControl, make);
        // The source returns the row's scheme name, "light" or "dark", as the appearance.
        Theme::instance().setAppearanceSource([scheme] { return scheme; });
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        // The line edit comes before the control in tab order, so one Tab moves focus onto the
        // control by keyboard.
        auto* field = new QLineEdit(&window);
        layout->addWidget(field);
        QWidget* control = make(&window);
        layout->addWidget(control);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control);
        const QString problem = ostrel::app::test::focusNotShown(control);
        // The source is reset before QVERIFY2, because a failing check returns at once and would
        // leave the scheme set for later rows.
        Theme::instance().setAppearanceSource({});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void verdictPillNeverTruncates()
    {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        // The key "cannibalization" shows as "Cannibalizing".
        auto* pill = new VerdictPill("cannibalization", &row);
        layout->addWidget(pill);
        // The 10-pixel width is far below the pill's hint. The layout must still give the pill its
        // full size hint rather than squeeze it.
        row.resize(10, 30); // far too narrow
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(pill->label(), QStringLiteral("Cannibalizing"));
        QCOMPARE(pill->size(), pill->sizeHint());
        // The pill is never narrower than the ideal size of its own style.
        QVERIFY(pill->width() >= VerdictPill::idealSize(*pill->style()).width());

        // The two double-down verdicts look the same.
        QCOMPARE(VerdictPill("true_double_down").style(), VerdictPill("double_down").style());
        // An unknown key draws nothing and takes no room.
        QCOMPARE(VerdictPill("nonsense").sizeHint(), QSize(0, 0));
    }
};

QTEST_MAIN(ComponentsTest)
#include "ComponentsTest.moc"
