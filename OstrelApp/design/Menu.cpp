/*
 * Marks actions as destructive with a dynamic property. When a Menu builds the style option for an
 * enabled, unselected destructive item, it recolours the item's text with the theme's loss colour.
 */
#include "OstrelApp/design/Menu.h"

#include "OstrelApp/design/Theme.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace ostrel::app {

namespace {

constexpr const char* kDestructive = "destructive";

} // namespace

void Menu::setDestructive(QAction* action, bool destructive)
{
    action->setProperty(kDestructive, destructive);
}

bool Menu::isDestructive(const QAction* action)
{
    return action->property(kDestructive).toBool();
}

void Menu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // The highlighted item keeps the menu's own white-on-accent so it stays readable.
    if (!isDestructive(action) || !action->isEnabled() || (option->state & QStyle::State_Selected))
        return;
    const QColor loss = Theme::instance().color(Theme::Role::Loss);
    // Setting all three text roles covers whichever one the style reads for item text.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        option->palette.setColor(role, loss);
}

} // namespace ostrel::app
