#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QVariantAnimation>

class QAbstractAnimation;
class QWidget;

namespace ostrel::app {

// The timing of one cosmetic animation.
struct MotionCurve {
    int durationMs = 0;
    QEasingCurve easing;
};

// The one switch over every cosmetic animation, and the few ways the views animate. Animations
// are only ever looks: a view sets its state at once and then, with motion on, lets its pixels
// catch up, so anything that reads the state sees the end value whether motion is on or off.
//
// Motion is on in the program. It is off when the environment variable OSTREL_ANIMATIONS is "0"
// (the test runs set it) and, unless that variable is "1", on the offscreen platform, where
// nobody watches and pictures must show end states.
class Motion {
public:
    static bool enabled();
    static void setEnabled(bool enabled);

    // A spring of the given response (seconds) as a settling curve of about that length.
    static MotionCurve spring(double response);
    static MotionCurve easeOut(double seconds);

    // What `widget` shows now, for a transition away from it; a null picture when motion is off
    // or the widget is not on screen. Ends a transition still running on the widget first, so
    // the picture never holds a half-faded frame.
    static QPixmap snapshot(QWidget* widget);
    // How the new look comes in under the old one's fading picture. `Shown`: at once, so what did
    // not change stays perfectly still (lists, tables); `FadesIn`: from transparent, for a look
    // that replaces the old one as a whole.
    enum class Incoming { Shown, FadesIn };
    // Call after `widget` took its new look: `before` (from snapshot()) fades out over it, moving
    // by `drift` inside the widget's place. Does nothing with a null picture.
    static void crossfade(QWidget* widget, const QPixmap& before, const MotionCurve& curve,
                          Incoming incoming = Incoming::Shown, QPoint drift = {});
    // The widget, just shown, fades in.
    static void fadeIn(QWidget* widget, const MotionCurve& curve);
    // Call right before hiding `widget`: its last look stays above its place and fades out.
    static void fadeOut(QWidget* widget, const MotionCurve& curve);
    // The transition running on `widget`, if any (tests drive it to its end).
    static QAbstractAnimation* transition(QWidget* widget);

    // The colour a fraction `t` of the way from one colour to another, for looks in between.
    static QColor blend(const QColor& from, const QColor& to, qreal t);
};

// A number that follows its target along a curve with motion on and jumps to it with motion off;
// views paint from value() and repaint on valueChanged(). A new target starts from wherever the
// value is, so a pointer leaving halfway through a fade reverses it smoothly.
class AnimatedValue : public QObject {
    Q_OBJECT
public:
    explicit AnimatedValue(qreal value = 0, QObject* parent = nullptr);

    qreal value() const { return m_value; }
    qreal target() const { return m_target; }
    void animateTo(qreal target, const MotionCurve& curve);
    void jumpTo(qreal value);
    // The running animation, if any.
    QVariantAnimation* animation() const { return m_animation; }

signals:
    void valueChanged(qreal value);

private:
    void set(qreal value);

    qreal m_value;
    qreal m_target;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace ostrel::app
