/*
 * Builds a frameless QScrollArea that scrolls only vertically, keeps its content as wide as itself
 * and leaves its viewport unfilled.
 */
#include "OstrelApp/design/ScrollArea.h"

#include <QScrollArea>

namespace ostrel::app {

QScrollArea* makeScrollArea(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

} // namespace ostrel::app
