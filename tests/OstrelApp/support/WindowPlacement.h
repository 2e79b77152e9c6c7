#pragma once

#include <QEvent>
#include <QObject>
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

// Whether `window`, frame and all, lies inside the free area of the screen that holds `parent`.
inline bool isWholeOnScreenOf(const QWidget& window, const QWidget& parent)
{
    const QRect area = parent.window()->screen()->availableGeometry();
    if (area.contains(window.frameGeometry()))
        return true;
    const QRect frame = window.frameGeometry();
    qWarning("%s at %d,%d %dx%d, outside %d,%d %dx%d", qPrintable(window.objectName()), frame.x(), frame.y(),
             frame.width(), frame.height(), area.x(), area.y(), area.width(), area.height());
    return false;
}

// Moves a window to `to` each time it is shown, after whoever placed it before: what a window
// manager, a position kept from before or anything else the program does not see might do.
class PlaceOnShow : public QObject {
public:
    PlaceOnShow(QWidget* window, QPoint to) : m_window(window), m_to(to) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            m_window->move(m_to);
        return false;
    }

private:
    QWidget* m_window;
    QPoint m_to;
};

} // namespace ostrel::app::test
