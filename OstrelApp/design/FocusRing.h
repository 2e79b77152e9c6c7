#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;
class QWidget;

namespace ostrel::app {

// Keyboard focus as the painted controls show it: a ring just inside the control's edge, in the
// accent at half strength. On a solid fill (an accent button, a switch that is on, an active chip)
// the accent would not show, so there the ring is white, set in from the edge so that a band of
// the fill stays around it and the ring reads on any background.
struct FocusRing {
    QColor color;
    // What the ring lies on: the control's fill, or the background it is drawn over.
    QColor under;
    bool onSolidFill = false;
};

// The ring over a clear or faint background (`background`: what shows under the ring).
FocusRing focusRingOver(const QColor& background);
// The ring on a solid fill in a colour.
FocusRing focusRingOnFill(const QColor& fill);

// The widget has the focus and the keyboard put it there: Qt marks the window when Tab, Shift+Tab
// or a shortcut moves the focus, and a click that moves it takes the mark away.
bool hasKeyboardFocus(const QWidget* widget);

// Strokes `ring` inside `box`, whose corners have `radius`; `width` is the ring's on a clear
// background (the controls keep the width they always had), a solid fill's ring is thinner.
void paintFocusRing(QPainter& p, const QRectF& box, qreal radius, const FocusRing& ring, qreal width = 2);

// A control that paints its own focus ring tells what it paints now: nothing unless it shows focus.
class FocusRingOwner {
public:
    virtual ~FocusRingOwner() = default;
    virtual std::optional<FocusRing> focusRing() const = 0;
};

} // namespace ostrel::app
