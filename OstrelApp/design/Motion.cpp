/*
 * Implements the global motion switch and the animations built on it. snapshot grabs a widget's
 * current look. crossfade, fadeIn and fadeOut first end any transition still running on the
 * widget, then create a MotionTransition. That transition puts a Ghost of the old picture over the
 * widget and/or an opacity effect on it, drives both from one 0→1 animation, and deletes itself
 * when the animation finishes. MotionTransition::of finds a running transition among the children
 * of the widget's parent. AnimatedValue animates a single number the same way, or jumps straight
 * to it when motion is off.
 */
#include "OstrelApp/design/Motion.h"

#include "OstrelApp/design/LayoutMarks.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace ostrel::app {

namespace {

// Unset until first asked; after setEnabled the environment is never consulted again.
std::optional<bool> g_enabled;

bool enabledByEnvironment()
{
    // Only exactly "0" or "1" decides. Any other value, or no variable at all, falls through to
    // the platform check.
    const QByteArray chosen = qgetenv("OSTREL_ANIMATIONS");
    if (chosen == "0")
        return false;
    if (chosen == "1")
        return true;
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// The last look of a widget, left above its place while it fades out.
class Ghost : public QWidget {
public:
    // Parented to the widget's parent rather than to the widget, so it stays on screen after the
    // widget is hidden or deleted.
    Ghost(QWidget* over, const QPixmap& picture, QPoint drift)
        : QWidget(over->parentWidget()), m_picture(picture), m_drift(drift)
    {
        setObjectName(QStringLiteral("motionGhost"));
        markOverlay(this);
        // Mouse events pass through the ghost to the widgets below it during the fade.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // Kept to the widget's own place: a drifting look slides out of its slot, not over its
        // neighbours.
        setGeometry(over->geometry());
        show();
        // raise stacks the ghost above its siblings, the widget itself included.
        raise();
    }

    void setProgress(qreal t)
    {
        m_progress = t;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // At progress t the picture is drawn at opacity 1−t, offset by drift·t. For example, a
        // drift of (0, 8) at t = 0.5 gives half opacity and a shift of 4 px down.
        p.setOpacity(1 - m_progress);
        p.drawPixmap(QPointF(m_drift) * m_progress, m_picture);
    }

private:
    QPixmap m_picture;
    QPoint m_drift;
    qreal m_progress = 0;
};

} // namespace

// One fade running on a widget: the ghost of its old look going out, the widget itself coming
// in. It lives beside the ghost, in the widget's parent, so a widget deleted right after its
// last look was taken still fades out.
class MotionTransition : public QObject {
public:
    // The parent is the widget's parent, or the widget itself when it has none. of() searches the
    // children of that same object, so the two choices must stay alike.
    MotionTransition(QWidget* widget, const QPixmap& before, const MotionCurve& curve, QPoint drift, bool fadeWidgetIn)
        : QObject(widget->parentWidget() ? static_cast<QObject*>(widget->parentWidget()) : widget), m_widget(widget)
    {
        setObjectName(QStringLiteral("motionTransition"));
        // No ghost is made without a picture (fadeIn passes a null one) or without a parent to
        // hold it.
        if (!before.isNull() && widget->parentWidget())
            m_ghost = new Ghost(widget, before, drift);
        // A widget that carries an effect of its own keeps it; only the ghost fades then.
        if (fadeWidgetIn && !widget->graphicsEffect()) {
            m_effect = new QGraphicsOpacityEffect;
            m_effect->setOpacity(0);
            widget->setGraphicsEffect(m_effect);
        }
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(curve.durationMs);
        m_animation->setEasingCurve(curve.easing);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { step(value.toReal()); });
        // On finishing, end removes the ghost and the effect and schedules the transition's
        // deletion.
        connect(m_animation, &QAbstractAnimation::finished, this, &MotionTransition::end);
        m_animation->start();
    }

    ~MotionTransition() override { clear(); }

    QAbstractAnimation* animation() const { return m_animation; }

    // Jumps to the end look and goes away.
    void end()
    {
        // A second call, for example from a new transition after this one already finished, does
        // nothing.
        if (m_ended)
            return;
        m_ended = true;
        m_animation->stop();
        clear();
        // deleteLater rather than delete, because end can run from inside the animation's finished
        // signal.
        deleteLater();
    }

    bool hasEnded() const { return m_ended; }

    static MotionTransition* of(QWidget* widget)
    {
        if (!widget)
            return nullptr;
        QObject* home = widget->parentWidget() ? static_cast<QObject*>(widget->parentWidget()) : widget;
        for (QObject* child : home->children()) {
            auto* transition = dynamic_cast<MotionTransition*>(child);
            // Non-transitions and ended transitions still waiting for deletion are skipped.
            if (transition && transition->m_widget == widget && !transition->hasEnded())
                return transition;
        }
        return nullptr;
    }

private:
    void step(qreal t)
    {
        if (m_ghost)
            m_ghost->setProgress(t);
        // m_effect turns null if the widget or the effect is gone. The equality check leaves alone
        // any effect that has since replaced this one.
        if (m_effect && m_widget && m_widget->graphicsEffect() == m_effect)
            m_effect->setOpacity(t);
    }

    void clear()
    {
        // Deleting through a null QPointer does nothing, so a ghost that is already gone is fine.
        delete m_ghost.data();
        if (m_effect && m_widget && m_widget->graphicsEffect() == m_effect)
            m_widget->setGraphicsEffect(nullptr); // deletes it
        m_effect = nullptr;
    }

    QPointer<QWidget> m_widget;
    QPointer<Ghost> m_ghost;
    QPointer<QGraphicsOpacityEffect> m_effect;
    QVariantAnimation* m_animation;
    bool m_ended = false;
};

bool Motion::enabled()
{
    if (!g_enabled)
        g_enabled = enabledByEnvironment();
    return *g_enabled;
}

void Motion::setEnabled(bool enabled)
{
    g_enabled = enabled;
}

MotionCurve Motion::spring(double response)
{
    // The springs used here are (nearly) critically damped: no visible overshoot, so a settling
    // cubic of the response's length looks the same.
    return {int(response * 1000 + 0.5), QEasingCurve(QEasingCurve::OutCubic)};
}

MotionCurve Motion::easeOut(double seconds)
{
    return {int(seconds * 1000 + 0.5), QEasingCurve(QEasingCurve::OutQuad)};
}

QPixmap Motion::snapshot(QWidget* widget)
{
    // A null picture here makes crossfade and fadeOut return at once.
    if (!enabled() || !widget || !widget->isVisible() || widget->size().isEmpty())
        return {};
    // Ending first removes the ghost and the widget's fade effect, so grab captures the finished
    // look.
    if (auto* running = MotionTransition::of(widget))
        running->end();
    return widget->grab();
}

void Motion::crossfade(QWidget* widget, const QPixmap& before, const MotionCurve& curve, Incoming incoming,
                       QPoint drift)
{
    if (!enabled() || !widget || before.isNull() || !widget->isVisible())
        return;
    if (auto* running = MotionTransition::of(widget))
        running->end();
    // No pointer is kept here. The transition is a child of the widget's parent and deletes itself
    // in end.
    new MotionTransition(widget, before, curve, drift, incoming == Incoming::FadesIn);
}

void Motion::fadeIn(QWidget* widget, const MotionCurve& curve)
{
    if (!enabled() || !widget || !widget->isVisible())
        return;
    if (auto* running = MotionTransition::of(widget))
        running->end();
    new MotionTransition(widget, QPixmap(), curve, QPoint(), true);
}

void Motion::fadeOut(QWidget* widget, const MotionCurve& curve)
{
    const QPixmap last = snapshot(widget);
    // A null widget already yields a null picture, so parentWidget() is only reached for a real
    // widget. Without a parent no ghost could be made.
    if (last.isNull() || !widget->parentWidget())
        return;
    // The widget itself is not faded in, because it is about to be hidden and only the ghost
    // shows.
    new MotionTransition(widget, last, curve, QPoint(), false);
}

QAbstractAnimation* Motion::transition(QWidget* widget)
{
    auto* running = MotionTransition::of(widget);
    return running ? running->animation() : nullptr;
}

QColor Motion::blend(const QColor& from, const QColor& to, qreal t)
{
    // Mixed premultiplied, so a faint colour turning into a solid one does not pass through the
    // faint one's hue at full strength.
    const float fa = from.alphaF();
    const float ta = to.alphaF();
    const float alpha = fa + (ta - fa) * float(t);
    // A blended alpha of 0 returns transparent black instead of dividing by zero.
    if (alpha <= 0)
        return QColor::fromRgbF(0, 0, 0, 0);
    // Channels are mixed premultiplied, then divided by the blended alpha. For example,
    // transparent red to opaque blue at t = 0.5 gives alpha 0.5, red (0 + (0 − 0)·0.5)/0.5 = 0 and
    // blue (0 + (1 − 0)·0.5)/0.5 = 1, which is pure blue at half alpha.
    const auto channel = [&](float a, float b) { return (a * fa + (b * ta - a * fa) * float(t)) / alpha; };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), alpha);
}

AnimatedValue::AnimatedValue(qreal value, QObject* parent) : QObject(parent), m_value(value), m_target(value)
{
}

void AnimatedValue::animateTo(qreal target, const MotionCurve& curve)
{
    // Nothing happens when this target is already being animated to, or already reached.
    if (target == m_target && (m_animation || m_value == target))
        return;
    // Zero duration also jumps, so valueChanged fires once with the end value.
    if (!Motion::enabled() || curve.durationMs <= 0) {
        jumpTo(target);
        return;
    }
    m_target = target;
    delete m_animation.data();
    auto* animation = new QVariantAnimation(this);
    // The animation starts from the current value, wherever the previous one left it, so a change
    // of target midway continues smoothly.
    animation->setStartValue(m_value);
    animation->setEndValue(target);
    animation->setDuration(curve.durationMs);
    animation->setEasingCurve(curve.easing);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { set(value.toReal()); });
    // The check keeps a finished signal from a replaced animation from clearing the newer one.
    connect(animation, &QAbstractAnimation::finished, this, [this, animation] {
        if (m_animation == animation)
            m_animation = nullptr;
    });
    m_animation = animation;
    // DeleteWhenStopped frees the animation when it finishes, and the QPointer then reads null.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AnimatedValue::jumpTo(qreal value)
{
    delete m_animation.data();
    m_target = value;
    set(value);
}

void AnimatedValue::set(qreal value)
{
    // An unchanged value emits nothing, so jumping to the current value causes no repaint.
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(value);
}

} // namespace ostrel::app
