#include "OstrelApp/sheets/ErrorText.h"

#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ostrel::app {

namespace {

constexpr qreal kFontSize = 12;

} // namespace

ErrorText::ErrorText(std::optional<QString> message, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("errorMessage"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(uiFont(kFontSize));
    // The symbol keeps to the first line of a message that wraps.
    m_symbol = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), kFontSize, Theme::Role::Loss, this);
    m_symbol->setFixedHeight(m_text->fontMetrics().height());
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);

    setMessage(std::move(message));
    applyColors();
    connect(&Theme::instance(), &Theme::schemeChanged, this, &ErrorText::applyColors);
}

void ErrorText::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    m_text->setText(m_message.value_or(QString()));
    // A widget without parent that is shown becomes a window of its own; such a line shows with
    // the parent it is later given.
    if (parentWidget() || !m_message)
        setVisible(m_message.has_value());
}

void ErrorText::applyColors()
{
    setTextColor(m_text, Theme::instance().color(Theme::Role::Loss));
}

} // namespace ostrel::app
