#pragma once

#include "OstrelApp/design/Theme.h"

#include <QString>
#include <QWidget>

namespace ostrel::app {

// A symbol as a widget: the glyph fitted into glyphSize × glyphSize, centred in the widget, in a
// colour role read at paint time (so it follows the scheme). Carries the property "symbol" with
// its name. The widget starts as a square of the glyph's size; give it another size to frame it.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString& name, qreal glyphSize, Theme::Role role, QWidget* parent = nullptr);

    QString symbol() const { return m_name; }
    void setSymbol(const QString& name);
    // The role's colour with its opacity multiplied by `opacity`.
    void setColor(Theme::Role role, qreal opacity = 1);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_glyphSize;
    Theme::Role m_role;
    qreal m_opacity = 1;
};

} // namespace ostrel::app
