#pragma once

class QComboBox;
class QWidget;

namespace ostrel::app {

// A menu-style picker in the look of the text fields (rounded, quiet fill, hairline), following
// the scheme.
QComboBox* makePicker(QWidget* parent);

} // namespace ostrel::app
