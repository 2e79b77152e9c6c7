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

QColor ToggleSwitch::trackColor() const
{
    const Theme& theme = Theme::instance();
    return isChecked() ? theme.color(Theme::Role::Accent) : theme.primaryFill(0.12);
}

std::optional<FocusRing> ToggleSwitch::focusRing() const
{
    if (!hasFocus())
        return std::nullopt;
    // On, the track is the accent itself; off, a faint grey that the full accent rings plainly.
    if (isChecked())
        return focusRingOnFill(trackColor());
    return FocusRing{Theme::instance().color(Theme::Role::Accent), trackColor(), false};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    const QSizeF size = sizeHint();
    const QRectF track(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    const qreal radius = track.height() / 2;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor());
    p.drawRoundedRect(track, radius, radius);
    // The widget has no room outside the track: the ring lies inside it.
    if (const auto ring = focusRing())
        paintFocusRing(p, track, radius, *ring, 1.5);
    p.setPen(Qt::NoPen);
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
