#pragma once

#include "OstrelApp/design/Theme.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace ostrel::app {

// The title block at the top of every sheet: a tinted symbol tile, the title and an optional
// subtitle, both wrapping. It brings its own padding; place it first in the sheet's column.
class SheetHeader : public QWidget {
    Q_OBJECT
public:
    SheetHeader(const QString& icon, Theme::Role tint, const QString& title,
                std::optional<QString> subtitle = std::nullopt, QWidget* parent = nullptr);

    QString title() const;
    // Absent when the header has no second line.
    std::optional<QString> subtitle() const;
    // For sheets whose second line says what they loaded; absent removes the line.
    void setSubtitle(std::optional<QString> subtitle);

private:
    class Tile;
    void applyColors();

    QLabel* m_title;
    QLabel* m_subtitle;
};

} // namespace ostrel::app
