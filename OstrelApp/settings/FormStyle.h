#pragma once

#include "OstrelApp/design/Theme.h"

#include <QFont>
#include <QString>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace ostrel::app {

// A plain-text label in the given font and text role that wraps and grows to its full height.
QLabel* makeWrappedLabel(const QString& text, const QFont& font, Theme::Role role, QWidget* parent);

// The frame every connection form shares: a scrolling column of step cards, then (when asked for)
// a divider and a footer row for the status and the form's buttons.
struct FormScaffold {
    QScrollArea* scroll = nullptr;
    QVBoxLayout* steps = nullptr;  // 12 apart, inset 20 h / 14 v, counted from the cards' edges
    QHBoxLayout* footer = nullptr; // 10 apart, inset 20 h / 12 v; null without a footer

    // A card (a CardFrame, whose widget is larger than the card by its shadow room).
    void addCard(QWidget* card) const;
    // Anything else in the column, lined up with the cards' edges plus `inset` left and right.
    // Returns the wrapper: show and hide that one.
    QWidget* addPlain(QWidget* widget, int inset = 0) const;
};
FormScaffold buildFormScaffold(QWidget* form, bool withFooter);

} // namespace ostrel::app
