#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>

namespace ostrel::app {

// Gives a label's text a colour of its own. The label is also told to draw with its window-text
// role: inside a button it would otherwise take the button-text colour and ignore this one.
inline void setTextColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setForegroundRole(QPalette::WindowText);
}

} // namespace ostrel::app
