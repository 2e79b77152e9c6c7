#include "OstrelApp/mainwindow/WindowPlacement.h"

#include <QRegion>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace ostrel::app {

QRect firstStartGeometry(const QRect& available)
{
    const QSize size(std::min(kOpeningSize.width(), int(available.width() * kOpeningScreenShare)),
                     std::min(kOpeningSize.height(), int(available.height() * kOpeningScreenShare)));
    QRect geometry(QPoint(), size);
    geometry.moveCenter(available.center());
    return geometry;
}

namespace {

// What must be on a screen: the window and its title strip above it.
QRect withTitleStrip(const QRect& window)
{
    return window.adjusted(0, -kTitleStripHeight, 0, 0);
}

bool isCovered(const QRect& rect, const QList<QRect>& areas)
{
    QRegion outside(rect);
    for (const QRect& area : areas)
        outside -= area;
    return outside.isEmpty();
}

qint64 overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return qint64(common.width()) * common.height();
}

// The squared distance between two rectangles; 0 where they meet.
qint64 distanceSquared(const QRect& a, const QRect& b)
{
    const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

// `window` moved the least way that puts it and its title strip inside `area`, made smaller where
// the area is, down to `least`; larger than the area, it keeps its top-left corner there.
QRect movedInto(const QRect& window, const QRect& area, const QSize& least)
{
    const int width = std::max(least.width(), std::min(window.width(), area.width()));
    const int height = std::max(least.height(), std::min(window.height(), area.height() - kTitleStripHeight));
    const int x = std::max(area.left(), std::min(window.left(), area.right() + 1 - width));
    const int top = area.top() + kTitleStripHeight;
    const int y = std::max(top, std::min(window.top(), area.bottom() + 1 - height));
    return QRect(x, y, width, height);
}

} // namespace

QRect openingGeometry(const std::optional<QRect>& stored, const QList<QRect>& screens, const QRect& primary,
                      const QSize& least)
{
    if (screens.isEmpty())
        return firstStartGeometry(primary);
    QRect window = stored && stored->isValid() ? *stored : firstStartGeometry(primary);
    // Never smaller than the window can be, which is what it would grow to anyway.
    window.setSize(window.size().expandedTo(least));
    const QRect framed = withTitleStrip(window);
    if (isCovered(framed, screens))
        return window;
    // The screen that holds most of it; the nearest when none holds any.
    const auto rank
        = [&](const QRect& screen) { return std::pair(-overlap(framed, screen), distanceSquared(framed, screen)); };
    const auto home = std::min_element(screens.begin(), screens.end(),
                                       [&](const QRect& a, const QRect& b) { return rank(a) < rank(b); });
    return movedInto(window, *home, least);
}

std::string geometryText(const QRect& geometry)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(geometry.x())
        .arg(geometry.y())
        .arg(geometry.width())
        .arg(geometry.height())
        .toStdString();
}

std::optional<QRect> geometryFromText(std::string_view text)
{
    const QStringList parts = QString::fromUtf8(text.data(), qsizetype(text.size())).split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        bool ok = false;
        values[i] = parts[qsizetype(i)].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect geometry(values[0], values[1], values[2], values[3]);
    return geometry.isValid() ? std::optional(geometry) : std::nullopt;
}

} // namespace ostrel::app
