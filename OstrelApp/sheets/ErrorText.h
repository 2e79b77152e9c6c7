#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace ostrel::app {

class SymbolLabel;

// The inline error line of sheets and forms: a warning symbol and the message, in the loss colour.
// Without a message the widget is hidden and takes no room in its parent's layout; an empty
// message still shows the line.
class ErrorText : public QWidget {
    Q_OBJECT
public:
    explicit ErrorText(std::optional<QString> message = std::nullopt, QWidget* parent = nullptr);

    std::optional<QString> message() const { return m_message; }
    void setMessage(std::optional<QString> message);

private:
    void applyColors();

    std::optional<QString> m_message;
    SymbolLabel* m_symbol;
    QLabel* m_text;
};

} // namespace ostrel::app
