#pragma once

#include "OstrelApp/design/FocusRing.h"
#include "OstrelApp/design/Theme.h"

#include <QPushButton>

namespace ostrel::app {

// A filled push button in a brand colour with white text and an optional symbol before it: the
// one action a form or strip leads with. It is no dialog's default button unless its owner makes
// it one (setDefault). Keyboard focus shows as a white ring inside the fill.
class ProminentButton : public QPushButton, public FocusRingOwner {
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
    std::optional<FocusRing> focusRing() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont buttonFont() const;
    QColor fill() const;
    qreal symbolSize() const;

    Size m_size;
    Theme::Role m_tint = Theme::Role::Accent;
    QString m_symbol;
};

} // namespace ostrel::app
