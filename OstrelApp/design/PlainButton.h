#pragma once

#include "OstrelApp/design/Tint.h"

#include <QAbstractButton>
#include <QString>

namespace ostrel::app {

// A borderless button: an optional symbol, then the text, in a tint; dimmed while pressed.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainButton(const QString& text, const QFont& font, Tint tint = Tint{Theme::Role::Accent, 1},
                QWidget* parent = nullptr);
    PlainButton(const QString& text, const QFont& font, QWidget* parent)
        : PlainButton(text, font, Tint{Theme::Role::Accent, 1}, parent)
    {
    }

    void setSymbol(const QString& name);
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal symbolSize() const;

    Tint m_tint;
    QString m_symbol;
};

} // namespace ostrel::app
