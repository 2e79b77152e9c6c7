#pragma once

#include "OstrelApp/design/Tint.h"

#include <functional>
#include <optional>

class QWidget;

namespace ostrel::app {

class FilledBox;

// A bare field (a line edit without a frame of its own) on a frame that the screen draws shows the
// focus as the style sheet shows a framed field's: the frame takes this outline while the field
// holds the focus. The caret alone blinks away half the time.
inline constexpr Tint kFieldFocusOutline{Theme::Role::Accent, Theme::kFieldFocusOpacity};

// Calls `changed` with whether `field` holds the focus each time it takes or loses it.
void onFieldFocus(QWidget* field, std::function<void(bool focused)> changed);

// `frame`, around `field`, strokes `kFieldFocusOutline` while the field holds the focus and `rest`
// otherwise.
void outlineWhileFocused(FilledBox* frame, QWidget* field, std::optional<Tint> rest);

} // namespace ostrel::app
