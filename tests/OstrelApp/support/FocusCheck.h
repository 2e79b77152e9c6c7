#pragma once

#include "OstrelApp/design/FocusRing.h"

#include <QImage>
#include <QList>
#include <QString>

class QWidget;

namespace ostrel::app::test {

// How far a focus ring stands off what it lies on: their colour difference in CIELAB (ΔE 1976;
// 0 for one colour, about 100 for black on white). The ring is laid over its ground, and a
// translucent ground over the window's background, first.
qreal ringDifference(const FocusRing& ring);

// The least difference at which a ring reads: the bordered controls' accent ring on either
// scheme's window or card passes (about 45); a darker accent on the accent (about 23) or the
// accent on itself does not.
constexpr qreal kLeastRingDifference = 30;

// Why `widget`, holding the keyboard's focus, does not show it to the eye; empty when it does. A
// control that paints its own ring must paint one now, standing off its ground; a text field
// shows its caret, a push button the style's focus frame; the keyword list draws its keyboard row.
QString focusNotShown(QWidget* widget);

// Whether the keys do something on `widget`: an enabled button (Space presses it), a text field
// (it takes typing), the keyword list (Return opens the verdict of its keyboard row). A container,
// a scroll area or a label does nothing with them.
bool actsOnKeys(const QWidget* widget);

// A picture for people to look at: `window`'s band around each of `widgets` in turn with that
// widget holding the keyboard's focus, one below the other.
QImage focusPictures(QWidget* window, const QList<QWidget*>& widgets);

} // namespace ostrel::app::test
