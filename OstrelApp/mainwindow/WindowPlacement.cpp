#include "OstrelApp/mainwindow/WindowPlacement.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>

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

QRect titleStrip(const QRect& window)
{
    return QRect(window.left(), window.top() - kTitleStripHeight, window.width(), kTitleStripHeight);
}

// The squared distance from a point to a rectangle; 0 inside it.
qint64 distanceSquared(const QPoint& point, const QRect& rect)
{
    const qint64 dx = std::max({0, rect.left() - point.x(), point.x() - rect.right()});
    const qint64 dy = std::max({0, rect.top() - point.y(), point.y() - rect.bottom()});
    return dx * dx + dy * dy;
}

// `window` moved the least way that puts it and its title strip inside `area`, made smaller where
// the area is.
QRect movedInto(const QRect& window, const QRect& area)
{
    const int width = std::min(window.width(), area.width());
    const int height = std::min(window.height(), area.height() - kTitleStripHeight);
    const int x = std::clamp(window.left(), area.left(), area.left() + area.width() - width);
    const int y = std::clamp(window.top(), area.top() + kTitleStripHeight, area.top() + area.height() - height);
    return QRect(x, y, width, height);
}

} // namespace

QRect openingGeometry(const std::optional<QRect>& stored, const QList<QRect>& screens, const QRect& primary)
{
    if (!stored || !stored->isValid() || screens.isEmpty())
        return firstStartGeometry(primary);
    const QRect strip = titleStrip(*stored);
    if (std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) { return screen.intersects(strip); }))
        return *stored;
    // The screen nearest the middle of the title: the one most of it is over, when it is off above or
    // below two.
    const auto nearest = std::min_element(screens.begin(), screens.end(), [&](const QRect& a, const QRect& b) {
        return distanceSquared(strip.center(), a) < distanceSquared(strip.center(), b);
    });
    return movedInto(*stored, *nearest);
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
