/*
 * Lays out a symbol and a wrapping label in one row, both drawn in the same role and at the same
 * font size. Reading and setting the text go straight to the label.
 */
#include "OstrelApp/design/SymbolLine.h"

#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ostrel::app {

SymbolLine::SymbolLine(const QString& symbol, const QString& text, qreal fontSize, Theme::Role role, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_text = makeLabel(text, uiFont(fontSize), role, this);
    m_text->setWordWrap(true);
    m_symbol = new SymbolLabel(symbol, fontSize, role, this);
    // The symbol keeps to the first line of a text that wraps.
    m_symbol->setFixedHeight(m_text->fontMetrics().height());
    // With AlignTop the symbol sits beside the first line, while the text takes all the stretch.
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

QString SymbolLine::text() const
{
    return m_text->text();
}

void SymbolLine::setText(const QString& text)
{
    m_text->setText(text);
}

} // namespace ostrel::app
