#include "OstrelApp/design/ToggleSwitch.h"

#include "OstrelApp/design/Theme.h"

#include <QPainter>

namespace ostrel::app {

ToggleSwitch::ToggleSwitch(Size size, QWidget* parent) : QAbstractButton(parent), m_size(size)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

QSize ToggleSwitch::sizeHint() const
{
    return m_size == Size::Mini ? QSize(26, 15) : QSize(32, 18);
}

QSize ToggleSwitch::minimumSizeHint() const
{
    return sizeHint();
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    const QSizeF size = sizeHint();
    const QRectF track(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    const qreal radius = track.height() / 2;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? theme.color(Theme::Role::Accent) : theme.primaryFill(0.12));
    p.drawRoundedRect(track, radius, radius);
    if (hasFocus()) {
        // Keyboard focus rings the track's inner edge: the widget has no room outside it.
        const QColor ring = isChecked() ? theme.color(Theme::Role::Accent).darker(140) : theme.color(Theme::Role::Accent);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        const QRectF inner = track.adjusted(0.75, 0.75, -0.75, -0.75);
        p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        p.setPen(Qt::NoPen);
    }
    // The knob, with a faint edge and shadow so it reads on the light track too.
    const qreal inset = 1.5;
    const qreal knob = track.height() - 2 * inset;
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    const QRectF knobRect(x, track.top() + inset, knob, knob);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.12f));
    p.drawEllipse(knobRect.translated(0, 0.5).adjusted(-0.25, -0.25, 0.25, 0.25));
    p.setBrush(Qt::white);
    p.drawEllipse(knobRect);
}

} // namespace ostrel::app
