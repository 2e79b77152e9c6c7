/*
 * A widget painting an optional filled rounded rectangle and an optional 1-pixel rounded outline
 * behind its children. Their colours come from tints resolved at each paint, and it repaints on a
 * scheme change or when a tint is set to a different value.
 */
#include "OstrelApp/design/FilledBox.h"

#include <QPainter>

namespace ostrel::app {

FilledBox::FilledBox(std::optional<Tint> fill, std::optional<Tint> stroke, QWidget* parent, qreal radius)
    : QWidget(parent), m_fill(fill), m_stroke(stroke), m_radius(radius)
{
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void FilledBox::setFill(std::optional<Tint> fill)
{
    // An equal tint skips the repaint.
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void FilledBox::setStroke(std::optional<Tint> stroke)
{
    if (stroke == m_stroke)
        return;
    m_stroke = stroke;
    update();
}

void FilledBox::paintEvent(QPaintEvent*)
{
    // With neither tint there is nothing to draw, so no painter is made.
    if (!m_fill && !m_stroke)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill->fillColor());
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    if (m_stroke) {
        // Inside the edge: the stroke's centre half a point in.
        p.setPen(QPen(m_stroke->fillColor(), 1));
        p.setBrush(Qt::NoBrush);
        // A 1-wide pen centred on the edge would be half clipped; moving the path half a unit in
        // and shrinking the radius by the same keeps the stroke whole, e.g. radius 8 gives a path
        // of radius 7.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5, m_radius - 0.5);
    }
}

} // namespace ostrel::app
