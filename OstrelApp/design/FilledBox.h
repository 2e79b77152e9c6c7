#pragma once

#include "OstrelApp/design/Tint.h"

#include <QWidget>

#include <optional>

namespace ostrel::app {

// A box behind its children: a rounded rectangle filled with a tint, and optionally a 1-pt stroke
// inside its edge. The caller gives its layout the padding.
class FilledBox : public QWidget {
    Q_OBJECT
public:
    FilledBox(std::optional<Tint> fill, std::optional<Tint> stroke = std::nullopt, QWidget* parent = nullptr,
              qreal radius = 8);

    void setFill(std::optional<Tint> fill);
    void setStroke(std::optional<Tint> stroke);
    std::optional<Tint> fill() const { return m_fill; }
    std::optional<Tint> stroke() const { return m_stroke; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Tint> m_fill;
    std::optional<Tint> m_stroke;
    qreal m_radius;
};

} // namespace ostrel::app
