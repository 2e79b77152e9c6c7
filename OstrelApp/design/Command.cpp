/*
 * Spreads a set of shared actions to every top-level window as it shows. offerInEveryWindow
 * creates one event filter on the application object, parented to the given owner. The filter
 * catches each window's Show event and adds each still-living action, unless the window already
 * has it or binds the same keys itself. The actions are held through QPointer, so one destroyed
 * meanwhile is skipped. addCommand makes an action owned by a widget and added to it, and
 * withShortcut builds a tooltip from an action's shortcut.
 */
#include "OstrelApp/design/Command.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace ostrel::app {

namespace {

// Watches every window that shows and adds the commands to it.
class EveryWindow final : public QObject {
public:
    EveryWindow(QObject* owner, const QList<QAction*>& commands) : QObject(owner)
    {
        for (QAction* command : commands)
            m_commands << command;
        // Installed on the application object, the filter sees the events of every object, so
        // windows created later are caught too.
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Child widgets show as well; only a widget that is itself a window is offered the
        // commands.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow())
                offerTo(widget);
        }
        // Returning false lets every event go on unchanged: the filter only watches.
        return false;
    }

private:
    void offerTo(QWidget* window)
    {
        // A popup shows its actions as items (a menu) or holds the keyboard for a moment only.
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
            return;
        for (const QPointer<QAction>& command : m_commands) {
            // A command already on the window is not added twice, and one whose keys the window
            // binds itself is left out, so the window's own shortcut keeps working.
            if (command && !window->actions().contains(command) && !bindsItself(window, command->shortcut()))
                window->addAction(command);
        }
    }

    // Whether the window has a shortcut of its own for `keys` (two for the same keys would leave Qt
    // firing neither).
    bool bindsItself(QWidget* window, const QKeySequence& keys) const
    {
        // An action without a shortcut can clash with nothing, so it is added.
        if (keys.isEmpty())
            return false;
        for (const QShortcut* shortcut : window->findChildren<QShortcut*>()) {
            const QWidget* parent = qobject_cast<const QWidget*>(shortcut->parent());
            // findChildren also finds shortcuts in child windows (a dialog parented here); only
            // those whose parent belongs to this same window count.
            if (parent && parent->window() == window && shortcut->keys().contains(keys))
                return true;
        }
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        // The window's own actions count too, not only its children's.
        widgets << window;
        for (const QWidget* widget : widgets) {
            if (widget->window() != window)
                continue;
            for (const QAction* action : widget->actions()) {
                // The shared commands, added here at an earlier showing, do not count as the
                // window's own binding, else a command would block itself.
                const bool ours = std::any_of(m_commands.begin(), m_commands.end(),
                                              [action](const QPointer<QAction>& command) { return command == action; });
                if (!ours && action->shortcuts().contains(keys))
                    return true;
            }
        }
        return false;
    }

    QList<QPointer<QAction>> m_commands;
};

} // namespace

void offerInEveryWindow(QObject* owner, const QList<QAction*>& commands)
{
    // Parented to owner, the filter is deleted with it; nothing else keeps a pointer to it.
    new EveryWindow(owner, commands);
}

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
    // With "Refresh ranks" and a Ctrl+R shortcut this gives "Refresh ranks (Ctrl+R)", spelled in
    // the platform's native key names.
    return QStringLiteral("%1 (%2)").arg(text, command->shortcut().toString(QKeySequence::NativeText));
}

} // namespace ostrel::app
