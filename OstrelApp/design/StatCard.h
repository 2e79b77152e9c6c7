#pragma once

#include "OstrelApp/design/Theme.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace ostrel::app {

// A KPI tile: a coloured symbol tile, an upper-cased caption and a large figure. It draws no frame
// of its own; put it in a CardFrame. Where the card is narrow the caption ends in "…" and the figure
// takes a smaller size of its font: a figure is never shortened, since "$1,7…" reads as another
// amount.
class StatCard : public QWidget {
    Q_OBJECT
public:
    StatCard(const QString& label, const QString& value, Theme::Role tint, const QString& icon, Theme::Role chip,
             QWidget* parent = nullptr);

    QString label() const;
    QString value() const;
    // Takes effect at once; with motion on, a changed figure rolls in.
    void setValue(const QString& value);
    // The value's colour role.
    void setTint(Theme::Role tint);
    Theme::Role tint() const { return m_tint; }

private:
    class Tile;
    class Figure;
    void applyColors();

    QLabel* m_label;
    Figure* m_value;
    Theme::Role m_tint;
};

} // namespace ostrel::app
