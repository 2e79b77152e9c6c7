#pragma once

#include <QKeySequence>
#include <QString>

class QAction;
class QWidget;

namespace ostrel::app {

// A command that a button, its shortcut and a menu item share: one action, so one guard (a disabled
// action triggers nothing, whichever way it is asked for) and one owner of the shortcut (two for the
// same keys would leave Qt firing neither). Added to `owner`, its shortcut works in `owner`'s window
// with or without a menu bar.
QAction* addCommand(QWidget* owner, const QString& text, const QString& objectName, const QKeySequence& shortcut);

// A tooltip that names the shortcut that works here: "Refresh ranks (Ctrl+R)".
QString withShortcut(const QString& text, const QAction* command);

} // namespace ostrel::app
