#pragma once

#include <QList>

class QWidget;

namespace ostrel::app {

// Puts `widgets`, in their order, just before `next` in their window's Tab order. A widget made
// after its window was put together comes last in the window's order, wherever it sits on screen
// (chips rebuilt as their data changes would come after the sidebar). All must take the focus.
void placeBeforeInTabOrder(const QList<QWidget*>& widgets, QWidget* next);

} // namespace ostrel::app
