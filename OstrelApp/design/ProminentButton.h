#pragma once

#include "OstrelApp/design/Theme.h"

#include <QPushButton>

namespace ostrel::app {

// A filled push button in a brand colour with white text and an optional symbol before it: the
// one action a form or strip leads with. It never becomes a dialog's default button.
class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    enum class Size { Small, Regular };

    ProminentButton(const QString& text, Size size = Size::Regular, QWidget* parent = nullptr);

    void setTint(Theme::Role tint);
    Theme::Role tint() const { return m_tint; }
    // The symbol shown before the text ("" for none); also readable as the "symbol" property.
    void setSymbol(const QString& name);
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont buttonFont() const;
    qreal symbolSize() const;

    Size m_size;
    Theme::Role m_tint = Theme::Role::Accent;
    QString m_symbol;
};

} // namespace ostrel::app
