#pragma once

#include <QFont>

namespace ostrel::app {

enum class FontWeight { Regular, Medium, Semibold, Bold };

// Default is the text and figures face (its digits are tabular, so columns of numbers line up);
// Monospaced is for codes, ids and annotations; Rounded for the brand name, initials and headlines.
enum class FontDesign { Default, Monospaced, Rounded };

// A font whose size is `size` device-independent pixels whatever the screen's logical DPI.
// Regular and medium map to the book face, semibold and bold to the bold face. `tracking` is
// extra letter spacing in pixels.
QFont uiFont(qreal size, FontWeight weight = FontWeight::Regular, FontDesign design = FontDesign::Default,
             qreal tracking = 0);

} // namespace ostrel::app
