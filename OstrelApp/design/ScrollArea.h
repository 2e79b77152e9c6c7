#pragma once

class QScrollArea;
class QWidget;

namespace ostrel::app {

// A frameless area that scrolls its content up and down, the content as wide as the area, on the
// background of whatever is behind it (the viewport paints nothing).
QScrollArea* makeScrollArea(QWidget* parent);

} // namespace ostrel::app
