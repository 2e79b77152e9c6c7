#pragma once

#include <QPushButton>
#include <QString>

namespace ostrel::app {

// A bordered button for an action that destroys something ("Delete", "Disconnect"): its text in the
// loss colour of the current scheme while it can act; disabled, it keeps the palette's grey. Never
// an auto-default button, so Return does not press it by chance.
QPushButton* makeDestructiveButton(const QString& text, QWidget* parent);

} // namespace ostrel::app
