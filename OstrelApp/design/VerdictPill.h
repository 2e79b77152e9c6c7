#pragma once

#include "OstrelApp/design/VerdictStyle.h"

#include <QSizeF>
#include <QWidget>

#include <optional>
#include <string>

class QPainter;

namespace ostrel::app {

// A verdict badge: the style's symbol and label in its colour on a tinted capsule. It always takes
// its ideal size, so the label is never cut. Table delegates draw the same badge with paint().
class VerdictPill : public QWidget {
    Q_OBJECT
public:
    // `verdictKey` is the stored key ("money_pit"); an unknown key draws nothing.
    explicit VerdictPill(const std::string& verdictKey, QWidget* parent = nullptr);

    std::optional<VerdictStyle> style() const { return m_style; }
    QString label() const;

    static QSizeF idealSize(const VerdictStyle& style);
    // Draws the pill at its ideal size with its top-left corner at `topLeft`.
    static void paint(QPainter& painter, QPointF topLeft, const VerdictStyle& style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<VerdictStyle> m_style;
};

} // namespace ostrel::app
