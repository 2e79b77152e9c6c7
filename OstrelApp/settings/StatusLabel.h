#pragma once

#include "OstrelApp/design/Theme.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace ostrel::app {

// A symbol and a short message in one colour, 12 medium, wrapping when the message is long: the
// forms' "Connected" and "Saved" lines, and their inline error line.
class StatusLabel : public QWidget {
    Q_OBJECT
public:
    StatusLabel(const QString& symbol, Theme::Role role, QWidget* parent = nullptr);

    // The forms' inline error: the warning symbol and the message in the loss colour.
    static StatusLabel* error(QWidget* parent);

    QString text() const;
    void setText(const QString& text);
    QString symbol() const { return m_symbol; }

private:
    void applyColors();

    QString m_symbol;
    Theme::Role m_role;
    QLabel* m_icon;
    QLabel* m_text;
};

} // namespace ostrel::app
