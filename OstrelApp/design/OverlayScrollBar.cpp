/*
 * Mirrors the scroll area's hidden vertical bar with a child bar of the area. Range, steps and
 * value stay in sync in both directions, and every resize of the area pins the bar to its right
 * edge.
 */
#include "OstrelApp/design/OverlayScrollBar.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace ostrel::app {

OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea* area) : QScrollBar(Qt::Vertical, area), m_area(area)
{
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* inner = area->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, [this, inner](int min, int max) {
        setRange(min, max);
        setPageStep(inner->pageStep());
        setSingleStep(inner->singleStep());
        setVisible(max > min);
        // Raised above the area's other children so it paints over the viewport.
        raise();
    });
    connect(inner, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
    // Syncs both ways; setValue emits valueChanged only when the value changes, so the pair does
    // not loop.
    connect(this, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    area->installEventFilter(this);
    setVisible(inner->maximum() > inner->minimum());
}

bool OverlayScrollBar::eventFilter(QObject* watched, QEvent* event)
{
    // For example, a 400×300 area puts the bar at x 388, 12 px wide and 300 px tall.
    if (watched == m_area && event->type() == QEvent::Resize)
        setGeometry(m_area->width() - kWidth, 0, kWidth, m_area->height());
    return QScrollBar::eventFilter(watched, event);
}

} // namespace ostrel::app
