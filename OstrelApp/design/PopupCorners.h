#pragma once

#include <QtGlobal>

#include <optional>

class QWidget;

namespace ostrel::app {

// Whether the desktop composites windows, so that the transparent corners of a rounded popup show
// what lies behind it. On X11 that takes a compositing manager (the owner of the _NET_WM_CM_S<n>
// selection); without one those pixels come out black. Wayland and the offscreen platform always
// composite.
bool compositingAvailable();
// Fixes the answer (tests); nullopt asks the desktop again.
void setCompositingAvailable(std::optional<bool> available);

// Prepares a popup, before it shows, for the corners it can have: translucent with rounded corners
// of `radius` where the desktop composites, opaque and square where it does not. Returns the radius
// to paint with (0: square, and the whole rectangle must be painted).
qreal preparePopupCorners(QWidget* popup, qreal radius);

} // namespace ostrel::app
