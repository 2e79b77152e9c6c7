#include "OstrelApp/settings/FormStyle.h"

#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/ScrollArea.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel::app {

QLabel* makeWrappedLabel(const QString& text, const QFont& font, Theme::Role role, QWidget* parent)
{
    QLabel* label = makeLabel(text, font, role, parent);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    return label;
}

void FormScaffold::addCard(QWidget* card) const
{
    steps->addWidget(card);
}

QWidget* FormScaffold::addPlain(QWidget* widget, int inset) const
{
    // Wrapped in the same room a card has for its shadow, so it lines up with the cards.
    const QMargins shadow = CardFrame::shadowMargins();
    auto* box = new QWidget(steps->parentWidget());
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(shadow.left() + inset, shadow.top(), shadow.right() + inset, shadow.bottom());
    layout->setSpacing(0);
    widget->setParent(box);
    layout->addWidget(widget);
    steps->addWidget(box);
    return box;
}

FormScaffold buildFormScaffold(QWidget* form, bool withFooter)
{
    FormScaffold scaffold;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    scaffold.scroll = makeScrollArea(form);
    // The fields and buttons take the keyboard and have the form scroll to them; the area itself
    // would be a stop that shows nothing.
    scaffold.scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(scaffold.scroll);
    content->setAutoFillBackground(false);
    scaffold.steps = new QVBoxLayout(content);
    // Cards carry room for their shadow around them; the insets and gaps count from the card's edge.
    const QMargins shadow = CardFrame::shadowMargins();
    scaffold.steps->setContentsMargins(20 - shadow.left(), 14 - shadow.top(), 20 - shadow.right(),
                                       14 - shadow.bottom());
    scaffold.steps->setSpacing(std::max(0, 12 - shadow.top() - shadow.bottom()));
    scaffold.scroll->setWidget(content);
    column->addWidget(scaffold.scroll, 1);

    if (withFooter) {
        column->addWidget(new Hairline(Qt::Horizontal, 0.1, form));
        // A widget of its own, not a nested layout: a status that wraps onto more lines tells this
        // row's layout directly, and the row grows (the steps above give up the height) instead
        // of keeping the height of a shorter text and cutting the longer one.
        auto* footer = new QWidget(form);
        footer->setObjectName(QStringLiteral("formFooter"));
        scaffold.footer = new QHBoxLayout(footer);
        scaffold.footer->setContentsMargins(20, 12, 20, 12);
        scaffold.footer->setSpacing(10);
        column->addWidget(footer);
    }
    return scaffold;
}

} // namespace ostrel::app
