#include "OstrelApp/design/Command.h"

#include <QAction>
#include <QWidget>

namespace ostrel::app {

QAction* addCommand(QWidget* owner, const QString& text, const QString& objectName, const QKeySequence& shortcut)
{
    auto* command = new QAction(text, owner);
    command->setObjectName(objectName);
    command->setShortcut(shortcut);
    owner->addAction(command);
    return command;
}

QString withShortcut(const QString& text, const QAction* command)
{
    return QStringLiteral("%1 (%2)").arg(text, command->shortcut().toString(QKeySequence::NativeText));
}

} // namespace ostrel::app
