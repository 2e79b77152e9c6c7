/*
 * A rule one pixel thick that stretches along its orientation and fills itself with the theme's
 * primary ink at the given opacity, repainting when the scheme changes.
 */
#include "OstrelApp/design/Hairline.h"

#include "OstrelApp/design/Theme.h"

#include <QPainter>

namespace ostrel::app {

Hairline::Hairline(Qt::Orientation orientation, qreal opacity, QWidget* parent) : QWidget(parent), m_opacity(opacity)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    // Mouse events pass through to the widgets under it, so the rule never takes a click or hover.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::instance().primaryFill(m_opacity));
}

} // namespace ostrel::app
