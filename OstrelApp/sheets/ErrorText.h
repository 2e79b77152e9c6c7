#pragma once

#include "OstrelApp/design/SymbolLine.h"

#include <QString>

#include <optional>

namespace ostrel::app {

// The inline error line of sheets and forms: a warning symbol and the message, in the loss colour.
// Without a message the widget is hidden and takes no room in its parent's layout; an empty
// message still shows the line.
class ErrorText : public SymbolLine {
    Q_OBJECT
public:
    explicit ErrorText(std::optional<QString> message = std::nullopt, QWidget* parent = nullptr);

    std::optional<QString> message() const { return m_message; }
    void setMessage(std::optional<QString> message);

private:
    std::optional<QString> m_message;
};

} // namespace ostrel::app
