#pragma once

#include <QMenu>

namespace ostrel::app {

// A context or pull-down menu whose destructive items ("Remove App", …) read in the loss colour.
class Menu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;

    // Marks the action as destructive; a Menu draws it in the loss colour.
    static void setDestructive(QAction* action, bool destructive = true);
    static bool isDestructive(const QAction* action);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace ostrel::app
