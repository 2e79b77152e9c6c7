#include "OstrelApp/design/TabOrder.h"

#include <QWidget>

namespace ostrel::app {

void placeBeforeInTabOrder(const QList<QWidget*>& widgets, QWidget* next)
{
    if (widgets.isEmpty())
        return;
    // Qt only puts a widget after another: the widgets go in after `next`, then `next` after them.
    QWidget* previous = next;
    for (QWidget* widget : widgets) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    QWidget::setTabOrder(previous, next);
}

} // namespace ostrel::app
