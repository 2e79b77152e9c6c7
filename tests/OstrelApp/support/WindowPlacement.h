#pragma once

#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace ostrel::app::test {

// Whether `placed` sits centred over `window`, kept inside the screen's free area where it would
// stick out; up to 2 pixels off either way, for the halves of odd sizes.
inline bool isCentredOver(const QWidget& placed, const QWidget& window)
{
    const QRect area = window.screen()->availableGeometry();
    const QSize size = placed.frameGeometry().size();
    const QPoint centre = window.frameGeometry().center();
    const QPoint expected(std::clamp(centre.x() - size.width() / 2, area.left(), area.right() + 1 - size.width()),
                          std::clamp(centre.y() - size.height() / 2, area.top(), area.bottom() + 1 - size.height()));
    const QPoint off = placed.frameGeometry().topLeft() - expected;
    if (std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2)
        return true;
    qWarning("%s at %d,%d %dx%d, expected %d,%d over %d,%d %dx%d", qPrintable(placed.objectName()), placed.x(),
             placed.y(), size.width(), size.height(), expected.x(), expected.y(), window.x(), window.y(),
             window.width(), window.height());
    return false;
}

} // namespace ostrel::app::test
