#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace ostrel::app {

// The soft shadow of a rounded rectangle: the shape filled with `color`, blurred with a Gaussian of
// radius `blur` (about two standard deviations) and moved by `offset`. The blurred corners are
// rendered once per radius, blur, colour and pixel ratio and stretched to any size, so resizing
// costs nothing.
void paintShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal blur,
                 QPointF offset);

// How far such a shadow reaches outside its shape on each side.
QMarginsF shadowMargins(qreal blur, QPointF offset);

} // namespace ostrel::app
