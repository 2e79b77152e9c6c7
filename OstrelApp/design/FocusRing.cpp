/*
 * Builds focus-ring descriptions and paints them. Over a background the ring is the theme's accent
 * at half opacity; on a solid fill it is white at 0.9, thinner and set in by a band.
 * paintFocusRing draws whichever it is given as an antialiased rounded outline inside a box,
 * restoring the painter's state afterwards.
 */
#include "OstrelApp/design/FocusRing.h"

#include "OstrelApp/design/Theme.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace ostrel::app {

namespace {

constexpr qreal kAccentOpacity = 0.5;
constexpr qreal kWhiteOpacity = 0.9;
// On a solid fill: the band of the fill outside the ring, and the ring's width.
constexpr qreal kFillBand = 2;
constexpr qreal kFillRingWidth = 1.5;

} // namespace

FocusRing focusRingOver(const QColor& background)
{
    return FocusRing{Theme::withOpacity(Theme::instance().color(Theme::Role::Accent), kAccentOpacity), background,
                     false};
}

FocusRing focusRingOnFill(const QColor& fill)
{
    return FocusRing{Theme::withOpacity(Qt::white, kWhiteOpacity), fill, true};
}

bool hasKeyboardFocus(const QWidget* widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter& p, const QRectF& box, qreal radius, const FocusRing& ring, qreal width)
{
    const qreal stroke = ring.onSolidFill ? kFillRingWidth : width;
    // On a fill the stroke is 1.5 and the inset 2 + 0.75 = 2.75, leaving a 2-wide band of fill
    // outside the ring; over a background with width 2 the inset is 1, so the ring's outer edge
    // touches the box.
    const qreal inset = (ring.onSolidFill ? kFillBand : 0) + stroke / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ring.color, stroke));
    p.setBrush(Qt::NoBrush);
    // The radius shrinks by the inset to stay concentric with the box's corners, never below zero:
    // radius 2 on a fill gives 0.
    const qreal r = std::max<qreal>(0, radius - inset);
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), r, r);
    p.restore();
}

} // namespace ostrel::app
