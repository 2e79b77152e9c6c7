#include "OstrelApp/sheets/ErrorText.h"

#include "OstrelApp/design/LayoutMarks.h"

#include <QLabel>

namespace ostrel::app {

namespace {

constexpr qreal kFontSize = 12;

} // namespace

ErrorText::ErrorText(std::optional<QString> message, QWidget* parent)
    : SymbolLine(QStringLiteral("exclamationmark.triangle.fill"), QString(), kFontSize, Theme::Role::Loss, parent)
{
    label()->setObjectName(QStringLiteral("errorMessage"));
    markState(this, ShownState::error);
    setMessage(std::move(message));
}

void ErrorText::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    setText(m_message.value_or(QString()));
    // A widget without parent that is shown becomes a window of its own; such a line shows with
    // the parent it is later given.
    if (parentWidget() || !m_message)
        setVisible(m_message.has_value());
}

} // namespace ostrel::app
