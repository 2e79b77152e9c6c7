#pragma once

#include <QWidget>

namespace ostrel::app {

// What a widget means on screen where its class does not say it. The gallery's layout check
// (tests/OstrelApp/support/LayoutCheck.h) reads these marks; nothing in the program does.
namespace layout_mark {

// A widget that paints a shortened text itself and keeps the whole text in text().
inline constexpr char elides[] = "ostrelElides";
// A widget placed over its siblings on purpose (a border over a card's content, a cover).
inline constexpr char overlay[] = "ostrelOverlay";
// The state a widget stands for in its sheet or form: "empty", "success" or "error".
inline constexpr char state[] = "ostrelState";

} // namespace layout_mark

enum class ShownState { empty, success, error };

inline void markElides(QWidget* widget)
{
    widget->setProperty(layout_mark::elides, true);
}

inline void markOverlay(QWidget* widget)
{
    widget->setProperty(layout_mark::overlay, true);
}

inline void markState(QWidget* widget, ShownState state)
{
    const char* name = state == ShownState::empty ? "empty" : state == ShownState::success ? "success" : "error";
    widget->setProperty(layout_mark::state, QString::fromLatin1(name));
}

} // namespace ostrel::app
