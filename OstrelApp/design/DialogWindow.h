#pragma once

#include <QIcon>
#include <QString>

class QDialog;
class QWidget;

namespace ostrel::app {

// The product logo as a window icon, at the sizes desktops ask for. Every window and dialog carries
// it. Needs the application object.
QIcon brandIcon();

// What every sheet and dialog is on this desktop: a window-modal dialog titled `title` whose title
// bar offers only a close button (a sheet is neither minimised nor maximised), with the brand icon.
// Opened with open(), Qt places it centred over its parent's window.
void setUpSheet(QDialog* dialog, const QString& title);

// Moves the top-level `window` so that it sits centred over `anchor`'s window while that is on
// screen, else centred on the screen, and inside the screen's free area either way.
void centreOver(QWidget* window, const QWidget* anchor);

} // namespace ostrel::app
