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

QRect openingGeometry(const std::optional<QRect>& stored, const QList<QRect>& screens, const QRect& primary)
{
    if (stored && stored->isValid()
        && std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) { return screen.contains(*stored); }))
        return *stored;
    return firstStartGeometry(primary);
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
