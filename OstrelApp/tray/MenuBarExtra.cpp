/*
 * Puts the program in the system tray: an icon with a context menu, and a panel that a click on
 * the icon toggles. The menu's actions call the panel's slots, and the panel's requests leave
 * through this object's own signals, so owners connect only here.
 */
#include "OstrelApp/tray/MenuBarExtra.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/tray/MenuBarView.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace ostrel::app {

MenuBarExtra::MenuBarExtra(const AppContext& context, QObject* parent)
    : QObject(parent), m_panel(std::make_unique<MenuBarView>(context)), m_menu(std::make_unique<QMenu>())
{
    // A child of this object, so QObject deletes it after the menu and panel members are already
    // gone.
    m_icon = new QSystemTrayIcon(this);
    m_icon->setToolTip(QStringLiteral("Tessik"));
    updateIcon();

    // The title comes from the panel and follows it through refreshTitleChanged below.
    m_refresh = m_menu->addAction(m_panel->refreshTitle());
    // Object names let each action be found with findChild.
    m_refresh->setObjectName(QStringLiteral("refreshAction"));
    m_open = m_menu->addAction(QStringLiteral("Open Tessik"));
    m_open->setObjectName(QStringLiteral("openAction"));
    m_menu->addSeparator();
    m_quit = m_menu->addAction(QStringLiteral("Quit Tessik"));
    m_quit->setObjectName(QStringLiteral("quitAction"));
    m_icon->setContextMenu(m_menu.get());

    // The menu's commands are the panel's, so a refresh from either place is the same one.
    connect(m_refresh, &QAction::triggered, m_panel.get(), &MenuBarView::refresh);
    connect(m_open, &QAction::triggered, m_panel.get(), &MenuBarView::openMainWindow);
    connect(m_quit, &QAction::triggered, m_panel.get(), &MenuBarView::quit);
    connect(m_panel.get(), &MenuBarView::refreshTitleChanged, this,
            [this] { m_refresh->setText(m_panel->refreshTitle()); });
    connect(m_panel.get(), &MenuBarView::openMainWindowRequested, this, &MenuBarExtra::openMainWindowRequested);
    connect(m_panel.get(), &MenuBarView::quitRequested, this, &MenuBarExtra::quitRequested);
    connect(m_panel.get(), &MenuBarView::settingsRequested, this, &MenuBarExtra::settingsRequested);

    // Only the plain click toggles the panel; other activation reasons are ignored, and the
    // context menu opens by itself.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            openPanel();
    });
}

// The menu and panel members are destroyed before the QObject base deletes the child icon, so the
// icon would otherwise outlive its menu.
MenuBarExtra::~MenuBarExtra()
{
    // The icon holds the menu; take it away first.
    m_icon->setContextMenu(nullptr);
}

void MenuBarExtra::show()
{
    m_icon->show();
}

void MenuBarExtra::openPanel()
{
    // A click while the panel shows closes it.
    if (m_panel->isVisible())
        m_panel->hide();
    else
        m_panel->popupNear(m_icon->geometry());
}

void MenuBarExtra::updateIcon()
{
    // The tray belongs to the desktop, light or dark whatever our scheme: the accent reads on both.
    const QColor ink = Theme::color(Theme::Role::Accent, Theme::Scheme::Light);
    QIcon icon;
    // Several sizes, so the tray can take the one nearest the size it draws.
    for (const int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(Symbol::pixmap(QStringLiteral("chart.bar"), ink, side));
    m_icon->setIcon(icon);
}

} // namespace ostrel::app
