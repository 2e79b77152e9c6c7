/*
 * Helpers for tests that check keyboard focus can be seen. focusNotShown gives the reason a widget
 * does not show its focus, or an empty string when it does. ringDifference measures a FocusRing
 * against the window background as a CIELAB distance. actsOnKeys selects the widgets that take
 * keys. focusPictures focuses each widget as Tab would and stacks grabs of them into one image.
 */
#include "tests/OstrelApp/support/FocusCheck.h"

#include "OstrelApp/design/Theme.h"
#include "OstrelApp/keywords/KeywordTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ostrel::app::test {

namespace {

// Blends top over ground by top's alpha alone; ground's alpha is ignored and the result is opaque.
// Black at alpha 0.5 over white gives mid grey.
QColor over(const QColor& top, const QColor& ground)
{
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + ground.redF() * (1 - a), top.greenF() * a + ground.greenF() * (1 - a),
                            top.blueF() * a + ground.blueF() * (1 - a));
}

struct Lab {
    qreal l, a, b;
};

// sRGB (D65) to CIELAB.
Lab lab(const QColor& c)
{
    // Undoes the sRGB transfer curve; below 0.04045 the curve is linear.
    const auto linear = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const qreal r = linear(c.redF()), g = linear(c.greenF()), b = linear(c.blueF());
    // Dividing by the D65 white point maps white to 1, 1, 1, so white comes out as L 100, a 0, b
    // 0.
    const qreal x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const qreal y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const qreal z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const auto f = [](qreal t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    return Lab{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

} // namespace

// The ring's backdrop is composited onto the window background first, and the ring onto that; the
// result is the CIE76 distance. A fully transparent ring gives 0.
qreal ringDifference(const FocusRing& ring)
{
    const QColor ground = over(ring.under, Theme::instance().color(Theme::Role::WindowBackground));
    const Lab a = lab(over(ring.color, ground));
    const Lab b = lab(ground);
    return std::hypot(a.l - b.l, a.a - b.a, a.b - b.b);
}

// Focus is checked first. A FocusRingOwner is judged by its ring alone, and fails when the ring is
// missing or differs by less than kLeastRingDifference. An empty string means the focus is shown.
QString focusNotShown(QWidget* widget)
{
    if (!widget->hasFocus())
        return QStringLiteral("does not hold the focus");
    if (const auto* owner = dynamic_cast<const FocusRingOwner*>(widget)) {
        const std::optional<FocusRing> ring = owner->focusRing();
        if (!ring)
            return QStringLiteral("paints no focus ring");
        const qreal difference = ringDifference(*ring);
        if (difference < kLeastRingDifference)
            return QStringLiteral("its focus ring barely stands off its ground (colour difference %1)")
                .arg(difference, 0, 'f', 1);
        return {};
    }
    // A text field shows its caret; a push button, the style's focus frame.
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const QPushButton*>(widget))
        return {};
    // A KeywordTable passes only when it has a focus row.
    if (const auto* table = qobject_cast<const KeywordTable*>(widget))
        return table->focusRow() ? QString() : QStringLiteral("draws no keyboard row");
    return QStringLiteral("draws nothing for the focus");
}

// Buttons take keys only when enabled, and text fields only when editable; a KeywordTable always
// does, and any other widget does not.
bool actsOnKeys(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->isEnabled();
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return !field->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget))
        return !text->isReadOnly();
    return qobject_cast<const KeywordTable*>(widget) != nullptr;
}

QImage focusPictures(QWidget* window, const QList<QWidget*>& widgets)
{
    constexpr int kMargin = 10;
    constexpr int kGap = 4;
    QList<QImage> bands;
    for (QWidget* widget : widgets) {
        // As a Tab press leaves it: the window marked as moved by the keyboard.
        window->setAttribute(Qt::WA_KeyboardFocusChange);
        // Widgets are focused in list order, and the last one keeps the focus afterwards;
        // processEvents lets the focus change repaint before the grab.
        widget->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QRect at(widget->mapTo(window, QPoint(0, 0)), widget->size());
        // The grab takes 10 pixels around the widget and is clipped to the window, so a band near
        // an edge is smaller.
        QImage band = window->grab(at.adjusted(-kMargin, -kMargin, kMargin, kMargin) & window->rect()).toImage();
        // Stacked in the grabs' own pixels.
        band.setDevicePixelRatio(1);
        bands.append(band);
    }
    int width = 0;
    int height = 0;
    for (const QImage& band : bands) {
        width = std::max(width, band.width());
        // The gap falls only between bands: bands 30 and 40 high give 74. An empty list yields a 1
        // × 1 picture.
        height += band.height() + (height > 0 ? kGap : 0);
    }
    QImage picture(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    // The darkened background makes the gaps between bands visible.
    picture.fill(Theme::instance().color(Theme::Role::WindowBackground).darker(125));
    QPainter p(&picture);
    int y = 0;
    for (const QImage& band : bands) {
        p.drawImage(0, y, band);
        y += band.height() + kGap;
    }
    return picture;
}

} // namespace ostrel::app::test
