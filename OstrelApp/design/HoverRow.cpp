#include "OstrelApp/design/HoverRow.h"

#include "OstrelApp/design/Theme.h"

#include <QPainter>

namespace ostrel::app {

namespace {

constexpr qreal kHoverFill = 0.05;

} // namespace

HoverRow::HoverRow(qreal radius, QWidget* parent) : QAbstractButton(parent), m_radius(radius)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HoverRow::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    hoverChanged();
    update();
}

void HoverRow::paintEvent(QPaintEvent*)
{
    if (!m_hover)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::instance().primaryFill(kHoverFill));
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

void HoverRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHover(true);
}

void HoverRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHover(false);
}

} // namespace ostrel::app
