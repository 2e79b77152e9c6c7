#pragma once

#include "OstrelApp/design/Theme.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace ostrel::app {

class SymbolLabel;

// A symbol before a wrapping text, both in one colour: warnings and error lines. The symbol keeps
// to the first line of a text that wraps.
class SymbolLine : public QWidget {
    Q_OBJECT
public:
    SymbolLine(const QString& symbol, const QString& text, qreal fontSize, Theme::Role role, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLabel* label() const { return m_text; }

private:
    SymbolLabel* m_symbol;
    QLabel* m_text;
};

} // namespace ostrel::app
