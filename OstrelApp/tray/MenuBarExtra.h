#pragma once

#include "OstrelApp/shell/AppContext.h"

#include <QObject>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace ostrel::app {

class MenuBarView;

// The tray icon ("chart.bar", tooltip "Tessik"): a click opens the panel, the context menu holds
// the panel's three commands.
class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    explicit MenuBarExtra(const AppContext& context, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // Puts the icon in the tray.
    void show();

    MenuBarView* panel() const { return m_panel.get(); }
    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu.get(); }
    QAction* refreshAction() const { return m_refresh; }
    QAction* openAction() const { return m_open; }
    QAction* quitAction() const { return m_quit; }

    // Opens the panel beside the icon.
    void openPanel();

signals:
    void openMainWindowRequested();
    void quitRequested();
    // A choice stored its settings tab: show the settings window.
    void settingsRequested();

private:
    void updateIcon();

    std::unique_ptr<MenuBarView> m_panel;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_icon;
    QAction* m_refresh;
    QAction* m_open;
    QAction* m_quit;
};

} // namespace ostrel::app
