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
// Opened with open(), Qt places it centred over its parent's window, and it is kept whole on that
// window's screen (keepWholeOnScreen).
void setUpSheet(QDialog* dialog, const QString& title);

// Moves the top-level `window` so that it sits centred over `anchor`'s window while that is on
// screen, else centred on the screen, and inside the screen's free area either way.
void centreOver(QWidget* window, const QWidget* anchor);

// Each time the program shows the top-level `window`, once whatever places it (Qt, centreOver, a
// position kept from an earlier showing) has placed it and before it is on screen, moves it, frame
// and all, inside the free area of the screen that holds `anchor`'s window (its parent's window
// without an anchor; the screen under it without either, or while that window is hidden or
// minimised). A window of one fixed height (every sheet of a fixed size, the settings window) taller
// than that area opens as high as the area leaves it, its content giving way down to the least its
// layout asks, and has its own height again at a later showing where it fits. A window still larger
// than the area keeps its top-left corner, title bar and all, in it. A window already whole there
// stays where it is; the user may still move it anywhere once shown.
void keepWholeOnScreen(QWidget* window, const QWidget* anchor = nullptr);

} // namespace ostrel::app
