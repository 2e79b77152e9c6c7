/*
 * Tests the Motion helpers, which animate a value or a widget's change of look and must leave
 * nothing behind once done. AnimatedValue moves towards a target along an easing curve, or jumps
 * there at once when motion is off. crossfade, fadeIn and fadeOut place a ghost widget named
 * motionGhost in the window, sometimes with a graphics effect on the subject, and
 * Motion::transition finds the running animation for a widget. A test ends a transition by jumping
 * its animation to the end, then checks that ghosts and effects are gone. Motion is one global
 * switch: off at the start of the run, turned on before each test and off after it.
 */
#include "OstrelApp/design/Motion.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace ostrel::app;

namespace {

// A shown window with one label, the usual subject of a transition.
struct Scene {
    // The label is a child of this window, so deleting the window deletes the label too, and a
    // test may delete the label first.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLabel* label = nullptr;

    Scene()
    {
        auto* layout = new QVBoxLayout(window.get());
        label = new QLabel(QStringLiteral("before"), window.get());
        layout->addWidget(label);
        window->resize(200, 80);
        // Shown at once, because a snapshot of a hidden widget comes back null and nothing
        // animates on it.
        window->show();
    }

    QList<QWidget*> ghosts() const
    {
        // Only direct children of the window with that object name count; a ghost anywhere deeper
        // in the tree is not found.
        return window->findChildren<QWidget*>(QStringLiteral("motionGhost"), Qt::FindDirectChildrenOnly);
    }
};

void finish(QAbstractAnimation* animation)
{
    QVERIFY(animation);
    // Jumping to the total duration ends the animation as if it had run its course, so whatever
    // happens on finishing, such as removing ghosts, happens now and not after a wait.
    animation->setCurrentTime(animation->totalDuration());
}

} // namespace

class MotionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test runs start with motion off (environment and offscreen platform alike), so
        // assertions and pictures see end states.
        QVERIFY(!Motion::enabled());
    }

    // Each test starts with motion on and leaves it off, the state the run began in.
    void init() { Motion::setEnabled(true); }
    void cleanup() { Motion::setEnabled(false); }

    void valueJumpsWhenOff()
    {
        Motion::setEnabled(false);
        AnimatedValue value(0);
        QSignalSpy changed(&value, &AnimatedValue::valueChanged);
        value.animateTo(1, Motion::easeOut(0.12));
        QCOMPARE(value.value(), 1.0);
        // A jump announces exactly one change and keeps no animation object behind.
        QCOMPARE(changed.count(), 1);
        QVERIFY(!value.animation());
    }

    void valueFollowsItsCurveAndReversesFromWhereItIs()
    {
        AnimatedValue value(0);
        value.animateTo(1, Motion::easeOut(0.12));
        QCOMPARE(value.target(), 1.0);
        QVERIFY(value.animation());
        value.animation()->setCurrentTime(60);
        const qreal halfway = value.value();
        QVERIFY(halfway > 0.5 && halfway < 1); // ease-out: past the middle at half the time

        // The pointer leaves mid-fade: the way back starts where the highlight is.
        value.animateTo(0, Motion::easeOut(0.12));
        // Retargeting does not move the value: it stays at the halfway point until the new
        // animation runs.
        QCOMPARE(value.value(), halfway);
        finish(value.animation());
        QCOMPARE(value.value(), 0.0);
        // Once finished, the value releases its animation.
        QVERIFY(!value.animation());
    }

    void crossfadeShowsTheNewLookAtOnceAndCleansUp_data()
    {
        QTest::addColumn<bool>("fadesIn");
        QTest::newRow("shown") << false;
        QTest::newRow("fades in") << true;
    }

    void crossfadeShowsTheNewLookAtOnceAndCleansUp()
    {
        QFETCH(bool, fadesIn);
        Scene scene;
        const QPixmap before = Motion::snapshot(scene.label);
        QVERIFY(!before.isNull());
        scene.label->setText(QStringLiteral("after"));
        Motion::crossfade(scene.label, before, Motion::spring(0.2),
                          fadesIn ? Motion::Incoming::FadesIn : Motion::Incoming::Shown, QPoint(0, -6));

        // The label already shows the new text; the old look survives only in the ghost made from
        // the snapshot.
        QCOMPARE(scene.label->text(), QStringLiteral("after"));
        QCOMPARE(scene.ghosts().size(), 1);
        // The ghost lets mouse events pass through to whatever lies beneath it.
        QVERIFY(scene.ghosts().first()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The label gets a graphics effect only when it fades in.
        QCOMPARE(scene.label->graphicsEffect() != nullptr, fadesIn);
        finish(Motion::transition(scene.label));
        QVERIFY(scene.ghosts().isEmpty());
        QVERIFY(!scene.label->graphicsEffect());
        QVERIFY(!Motion::transition(scene.label));
    }

    void aNewTransitionEndsTheRunningOne()
    {
        Scene scene;
        Motion::crossfade(scene.label, Motion::snapshot(scene.label), Motion::spring(0.2), Motion::Incoming::FadesIn);
        // The second picture is taken of the end look, never of a half-faded frame.
        const QPixmap second = Motion::snapshot(scene.label);
        // Taking the snapshot ended the first crossfade: its ghost and effect are gone before the
        // second crossfade starts.
        QVERIFY(scene.ghosts().isEmpty());
        QVERIFY(!scene.label->graphicsEffect());
        Motion::crossfade(scene.label, second, Motion::spring(0.2));
        // Exactly one ghost, the second crossfade's, with nothing left over from the first.
        QCOMPARE(scene.ghosts().size(), 1);
    }

    void nothingRunsWhenOffOrHidden()
    {
        Scene scene;
        Motion::setEnabled(false);
        QVERIFY(Motion::snapshot(scene.label).isNull());
        Motion::fadeIn(scene.label, Motion::spring(0.4));
        Motion::fadeOut(scene.label, Motion::spring(0.4));
        QVERIFY(!Motion::transition(scene.label));

        Motion::setEnabled(true);
        // Even with motion on, a hidden widget yields no snapshot and starts no fade.
        scene.label->hide();
        QVERIFY(Motion::snapshot(scene.label).isNull());
        Motion::fadeIn(scene.label, Motion::spring(0.4));
        QVERIFY(!Motion::transition(scene.label));
        QVERIFY(scene.ghosts().isEmpty());
    }

    void fadeOutLeavesTheLastLookAboveAHiddenWidget()
    {
        Scene scene;
        Motion::fadeOut(scene.label, Motion::spring(0.4));
        scene.label->hide();
        // The ghost stays visible after the label itself is hidden, and lasts until the fade-out
        // ends.
        QCOMPARE(scene.ghosts().size(), 1);
        QVERIFY(scene.ghosts().first()->isVisible());
        finish(Motion::transition(scene.label));
        QVERIFY(scene.ghosts().isEmpty());
    }

    void aWidgetDeletedRightAfterFadingOutStillFades()
    {
        Scene scene;
        Motion::fadeOut(scene.label, Motion::spring(0.2));
        delete scene.label;
        QCOMPARE(scene.ghosts().size(), 1);
        // The ghost and its animation both live under the window, not under the deleted label, so
        // the fade still runs; exactly one animation is found there.
        const auto animations = scene.window->findChildren<QAbstractAnimation*>();
        QCOMPARE(animations.size(), 1);
        finish(animations.first());
        QVERIFY(scene.ghosts().isEmpty());
    }
};

QTEST_MAIN(MotionTest)
#include "MotionTest.moc"
