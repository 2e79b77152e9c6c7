#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;
class QObject;
class QWidget;

namespace ostrel::app {

// A command that a button, its shortcut and a menu item share: one action, so one guard (a disabled
// action triggers nothing, whichever way it is asked for) and one owner of the shortcut (two for the
// same keys would leave Qt firing neither). Added to `owner`, its shortcut works in `owner`'s window
// with or without a menu bar.
QAction* addCommand(QWidget* owner, const QString& text, const QString& objectName, const QKeySequence& shortcut);

// Makes `commands` (the program's own: Quit, Settings…) work from every window of the program, not
// only from the one whose menu holds them: each is added to every window as it shows (the settings
// window, a sheet, a dialog), unless that window binds the same keys itself, whose own keys then
// keep precedence. Popups and menus are left alone. Lasts as long as `owner`.
void offerInEveryWindow(QObject* owner, const QList<QAction*>& commands);

// A tooltip that names the shortcut that works here: "Refresh ranks (Ctrl+R)".
QString withShortcut(const QString& text, const QAction* command);

} // namespace ostrel::app
