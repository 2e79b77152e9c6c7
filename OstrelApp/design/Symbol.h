#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace ostrel::app {

// Named symbols ("checkmark", "flame.fill", …) drawn from the icon font embedded in the program.
// Without the font, or for an unknown name, nothing is drawn: a missing symbol never stops a view.
namespace Symbol {

// The icon font's code point for a symbol name; nullopt for a name the table does not hold.
std::optional<char32_t> codepoint(const QString& name);

// Every name the table holds.
QStringList names();

// Whether the icon font could be loaded.
bool available();

// Draws the symbol's ink, scaled to fit the box and centred in it.
void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color);

// The symbol in a size × size (device-independent) pixmap at the given pixel ratio; a transparent
// pixmap when it cannot be drawn.
QPixmap pixmap(const QString& name, const QColor& color, qreal size, qreal devicePixelRatio = 1);

QIcon icon(const QString& name, const QColor& color, qreal size);

} // namespace Symbol

} // namespace ostrel::app
