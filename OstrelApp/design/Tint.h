#pragma once

#include "OstrelApp/design/Theme.h"

#include <QColor>

namespace ostrel::app {

// A colour of the app: a theme role at an opacity.
struct Tint {
    Theme::Role role = Theme::Role::Primary;
    qreal opacity = 1;

    // For fills and strokes. With the primary role the opacity is that of the primary ink itself
    // ("primary@0.05" = black or white at 0.05), not of the already translucent text colour.
    QColor fillColor() const;
    // For texts and symbols: the role's colour with its opacity multiplied.
    QColor textColor() const;
    bool operator==(const Tint&) const = default;
};

} // namespace ostrel::app
