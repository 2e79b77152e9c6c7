/*
 * Draws named symbols from an icon font embedded as a Qt resource: a fixed table maps each name to
 * a code point, the font is loaded once, and each code point's outline is extracted once and
 * cached. paint scales an outline to fit a box, centred and with its aspect kept; pixmap and icon
 * render through paint at given pixel ratios. A name not in the table, a missing font or a missing
 * glyph draws nothing instead of failing.
 */
#include "OstrelApp/design/Symbol.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <cmath>
#include <utility>

namespace ostrel::app::Symbol {

namespace {

// Symbol name → code point of the embedded icon font, each checked against the font's own table.
const std::pair<const char*, char32_t> kTable[] = {
    {"app", 0xe3c6},
    {"app.badge", 0xef40},
    {"app.badge.checkmark", 0xe200},
    {"arrow.clockwise", 0xe5d5},
    {"arrow.down.app", 0xeb72},
    {"arrow.down.right", 0xf1e4},
    {"arrow.triangle.2.circlepath", 0xe627},
    {"arrow.triangle.branch", 0xe0b6},
    {"arrow.up.circle", 0xf182},
    {"arrow.up.forward", 0xf1e1},
    {"arrow.up.right", 0xf1e1},
    {"arrow.up.forward.square", 0xe89e},
    {"arrowtriangle.down.fill", 0xe5c5},
    {"arrowtriangle.up.fill", 0xe5c7},
    {"bolt.circle.fill", 0xe932},
    {"chart.bar", 0xe26b},
    {"chart.line.uptrend.xyaxis", 0xe6e1},
    {"checkmark", 0xe5ca},
    {"checkmark.circle", 0xe92d},
    {"checkmark.circle.fill", 0xe86c},
    {"chevron.down", 0xe5cf},
    {"chevron.up", 0xe5ce},
    {"circle.dashed", 0xe836},
    {"creditcard", 0xe870},
    {"doc.on.doc", 0xe14d},
    {"dollarsign.circle", 0xe263},
    {"dollarsign.circle.fill", 0xf041},
    {"equal.circle", 0xe25d},
    {"exclamationmark.circle", 0xe001},
    {"exclamationmark.circle.fill", 0xe000},
    {"exclamationmark.triangle", 0xf083},
    {"exclamationmark.triangle.fill", 0xe002},
    {"flame.fill", 0xef55},
    {"flask", 0xea4b},
    {"gearshape", 0xe8b8},
    {"globe", 0xe894},
    {"hourglass", 0xe88b},
    {"link", 0xe157},
    {"macwindow", 0xe069},
    {"magnifyingglass", 0xe8b6},
    {"megaphone.fill", 0xef49},
    {"moon", 0xf03d},
    {"moon.fill", 0xe51c},
    {"person.2", 0xe7ef},
    {"plus", 0xe145},
    {"plus.app.fill", 0xe146},
    {"plus.circle.fill", 0xe147},
    {"plus.magnifyingglass", 0xe8ff},
    {"power", 0xe8ac},
    {"rectangle.on.rectangle", 0xe3e0},
    {"rectangle.on.rectangle.badge.gearshape", 0xe8b9},
    {"sparkles", 0xe65f},
    {"square.and.pencil", 0xe745},
    {"square.stack.3d.up", 0xe53b},
    {"star", 0xe83a},
    {"star.bubble", 0xe560},
    {"star.fill", 0xe838},
    {"target", 0xe1b3},
    {"text.magnifyingglass", 0xf02f},
    {"wand.and.stars", 0xe663},
    {"xmark", 0xe5cd},
    {"xmark.circle.fill", 0xe5c9},
};

// Outlines are taken at this pixel size and scaled; the font's outlines are exact at any size.
constexpr qreal kOutlinePixelSize = 96;

const QRawFont& font()
{
    // Loaded once, on first use; if the resource cannot be opened the font is invalid, available()
    // returns false and every paint draws nothing.
    static const QRawFont raw = [] {
        QFile file(QStringLiteral(":/symbols/MaterialIcons-Regular.ttf"));
        if (!file.open(QIODevice::ReadOnly))
            return QRawFont();
        return QRawFont(file.readAll(), kOutlinePixelSize);
    }();
    return raw;
}

// The glyph's outline with its ink box; an empty path when the font or the glyph is missing.
const QPainterPath& outline(char32_t cp)
{
    // Misses are cached too, as empty paths, so a missing glyph is looked up in the font only
    // once.
    static QHash<char32_t, QPainterPath> cache;
    const auto found = cache.constFind(cp);
    if (found != cache.constEnd())
        return *found;
    QPainterPath path;
    if (font().isValid() && font().supportsCharacter(cp)) {
        const QList<quint32> glyphs = font().glyphIndexesForString(QString::fromUcs4(&cp, 1));
        // Glyph index 0 is the font's missing-glyph placeholder, so it counts as absent.
        if (glyphs.size() == 1 && glyphs.front() != 0)
            path = font().pathForGlyph(glyphs.front());
    }
    return *cache.insert(cp, path);
}

} // namespace

std::optional<char32_t> codepoint(const QString& name)
{
    // Built once from the table; several names may share one code point as aliases.
    static const QHash<QString, char32_t> byName = [] {
        QHash<QString, char32_t> table;
        for (const auto& [symbol, cp] : kTable)
            table.insert(QString::fromLatin1(symbol), cp);
        return table;
    }();
    const auto found = byName.constFind(name);
    if (found == byName.constEnd())
        return std::nullopt;
    return *found;
}

QStringList names()
{
    // In table order, aliases included.
    QStringList result;
    for (const auto& entry : kTable)
        result << QString::fromLatin1(entry.first);
    return result;
}

bool available()
{
    return font().isValid();
}

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color)
{
    const auto cp = codepoint(name);
    if (!cp || box.isEmpty())
        return;
    const QPainterPath& path = outline(*cp);
    const QRectF ink = path.boundingRect();
    if (ink.isEmpty())
        return;
    // The smaller ratio keeps the aspect: an 80 × 60 ink box in a 13 × 13 box scales by 0.1625 and
    // is drawn 13 × 9.75.
    const qreal scale = std::min(box.width() / ink.width(), box.height() / ink.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Read bottom-up: the ink's centre moves to the origin, is scaled, then lands on the box's
    // centre.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-ink.center());
    painter.fillPath(path, color);
    painter.restore();
}

QPixmap pixmap(const QString& name, const QColor& color, qreal size, qreal devicePixelRatio)
{
    // Device pixels: 13 logical at ratio 2 gives a 26 px square, while painting still uses logical
    // coordinates.
    const int side = int(std::ceil(size * devicePixelRatio));
    QPixmap result(side, side);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, QRectF(0, 0, size, size), name, color);
    return result;
}

QIcon icon(const QString& name, const QColor& color, qreal size)
{
    QIcon result;
    // A 1x and a 2x rendering, so the icon stays sharp on high-density screens.
    result.addPixmap(pixmap(name, color, size, 1));
    result.addPixmap(pixmap(name, color, size, 2));
    return result;
}

} // namespace ostrel::app::Symbol
