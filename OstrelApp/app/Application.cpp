#include "OstrelApp/app/Application.h"

#include "OstrelApp/design/Command.h"
#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/keywords/KeywordTopBar.h"
#include "OstrelApp/mainwindow/AboutBox.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/onboarding/OnboardingPlacement.h"
#include "OstrelApp/settings/OstrelSettingsView.h"
#include "OstrelApp/settings/PickBanner.h"
#include "OstrelApp/sheets/MoversSheet.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelApp/shell/CoreEngine.h"
#include "OstrelApp/shell/HttpImageLoader.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelApp/shell/UpdaterModel.h"
#include "OstrelApp/tray/MenuBarExtra.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include <stdexcept>
#include <utility>

namespace ostrel::app {

namespace {

QString keyText(std::string_view key)
{
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

// The menu bar sits on the window background with a hairline below, like the sidebar's divider.
void styleMenuBar(QMenuBar* bar)
{
    const Theme& theme = Theme::instance();
    bar->setStyleSheet(
        QStringLiteral("QMenuBar { background-color: %1; border-bottom: 1px solid %2; padding: 2px 8px; }"
                       "QMenuBar::item { color: %3; background: transparent; padding: 3px 8px;"
                       " border-radius: 5px; }"
                       "QMenuBar::item:selected, QMenuBar::item:pressed { background-color: %4; }")
            .arg(Theme::css(theme.color(Theme::Role::WindowBackground)), Theme::css(theme.primaryFill(0.06)),
                 Theme::css(theme.color(Theme::Role::Primary)), Theme::css(theme.primaryFill(0.08))));
}

} // namespace

Application::Application(Setup setup, QObject* parent)
    : QObject(parent), m_preferences(std::move(setup.preferences)), m_events(std::make_unique<AppEvents>())
{
    if (!m_preferences)
        throw std::invalid_argument("Application needs preferences");

    // Every window and dialog, a message box included, carries the logo.
    QApplication::setWindowIcon(brandIcon());

    // The theme exists before any window, so every widget is made in the chosen scheme.
    Theme& theme = Theme::instance();
    theme.setAppearanceSource([preferences = std::weak_ptr<Preferences>(m_preferences)] {
        const auto held = preferences.lock();
        return held ? QString::fromStdString(held->stringValue(preference_key::appearanceOverride, "system"))
                    : QStringLiteral("system");
    });
    connect(m_preferences.get(), &Preferences::changed, this, [](const QString& key) {
        if (key == keyText(preference_key::appearanceOverride))
            Theme::instance().reloadAppearance();
    });

    EngineDependencies& engine = setup.engine;
    engine.preferences = m_preferences;
    const AppDatabase db = engine.db;
    const auto http = engine.http;
    const auto secrets = engine.secrets;
    const auto clock = engine.clock;
    const ServiceEndpoints endpoints = engine.endpoints;
    m_engine = std::make_unique<CoreEngine>(std::move(engine), m_events.get());
    m_images = std::make_unique<HttpImageLoader>(http);

    auto openURL = setup.openURL ? std::move(setup.openURL) : [](const QUrl& url) { QDesktopServices::openUrl(url); };
    m_context.emplace(AppContext{db, m_engine.get(), m_preferences.get(), m_events.get(), m_images.get(), secrets,
                                 clock, endpoints, http, std::move(openURL)});
    m_tray = setup.systemTray.value_or(QSystemTrayIcon::isSystemTrayAvailable());

    m_mainWindow = std::make_unique<MainWindow>(*m_context);
    auto* asaBanner = new ASAOrgPickBanner(*m_context);
    auto* revenueCatBanner = new RevenueCatProjectPickBanner(*m_context);
    m_mainWindow->setPickBanners(asaBanner, revenueCatBanner);
    m_mainWindow->setMoversSheetFactory(MoversSheet::factory(*m_context));
    KeywordScreen* screen = KeywordScreen::install(*m_mainWindow);
    // The banners store their tab before asking.
    connect(asaBanner, &PickBanner::openSettingsRequested, this, [this] { openSettings(); });
    connect(revenueCatBanner, &PickBanner::openSettingsRequested, this, [this] { openSettings(); });
    connect(m_mainWindow.get(), &MainWindow::settingsRequested, this, [this] { openSettings(); });
    placeOnboarding(*m_mainWindow, *m_context, [this] { openSettings(); });
    buildMenuBar(*screen->topBar());

    m_settings = std::make_unique<OstrelSettingsView>(*m_context);
    // Whatever opens it, it opens whole on the main window's screen.
    keepWholeOnScreen(m_settings.get(), m_mainWindow.get());

    if (m_tray) {
        m_extra = std::make_unique<MenuBarExtra>(*m_context);
        connect(m_extra.get(), &MenuBarExtra::openMainWindowRequested, this, &Application::openMainWindow);
        connect(m_extra.get(), &MenuBarExtra::settingsRequested, this, [this] { openSettings(); });
        connect(m_extra.get(), &MenuBarExtra::quitRequested, this, &Application::quit);
    }
}

Application::~Application()
{
    // Views first (they hold observations and background work of their own), then the engine and
    // its threads, then the loader: the database goes last, with the context.
    m_extra.reset();
    m_settings.reset();
    m_mainWindow.reset();
    m_engine->shutdown();
    m_engine.reset();
    m_images.reset();
    // What the windows wrote on their way out (the main window's place) is in the file before the
    // program ends, whoever else still holds the preferences.
    m_preferences->flush();
}

void Application::show()
{
    QApplication::setQuitOnLastWindowClosed(!m_tray);
    if (m_extra)
        m_extra->show();
    m_mainWindow->restorePlacement();
    m_mainWindow->show();
}

void Application::buildMenuBar(const KeywordTopBar& topBar)
{
    QMenuBar* bar = m_mainWindow->menuBar();
    bar->setFont(uiFont(12.5));
    styleMenuBar(bar);
    connect(&Theme::instance(), &Theme::schemeChanged, bar, [bar] { styleMenuBar(bar); });

    // The commands of the buttons are their own actions, so item, button and shortcut share one
    // guard and one shortcut.
    QMenu* menu = bar->addMenu(QStringLiteral("Tessik"));
    menu->setObjectName(QStringLiteral("applicationMenu"));
    menu->addAction(topBar.refreshAction());
    menu->addAction(topBar.addAppAction());
    menu->addAction(m_mainWindow->moversAction());
    menu->addSeparator();
    menu->addAction(m_mainWindow->settingsAction());
    QAction* updates = menu->addAction(QStringLiteral("Check for Updates\u2026"));
    updates->setObjectName(QStringLiteral("checkForUpdates"));
    connect(updates, &QAction::triggered, this, &Application::checkForUpdates);
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Tessik"));
    quit->setObjectName(QStringLiteral("quitApplication"));
    // Spelled out: the standard Quit sequence is empty on some platforms and desktops.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &Application::quit);
    // The program's own commands also work from the settings window, a sheet or a dialog. Refresh
    // Now is one of them: the settings forms tell the user to press Ctrl+R after a save.
    offerInEveryWindow(this, {quit, m_mainWindow->settingsAction(), topBar.refreshAction()});

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* about = help->addAction(QStringLiteral("About Tessik"));
    about->setObjectName(QStringLiteral("about"));
    connect(about, &QAction::triggered, this, &Application::showAbout);
}

void Application::openMainWindow()
{
    m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void Application::openSettings(const std::optional<QString>& tab)
{
    // Over the main window rather than wherever the window manager would drop it; once open, the
    // window stays where the user put it.
    if (!m_settings->isVisible())
        centreOver(m_settings.get(), m_mainWindow.get());
    m_settings->open(tab);
}

void Application::showAbout()
{
    if (m_about) {
        m_about->raise();
        return;
    }
    m_about = new AboutBox(m_context->endpoints, m_mainWindow.get());
    connect(m_about, &QDialog::finished, m_about, &QObject::deleteLater);
    m_about->open();
}

void Application::checkForUpdates()
{
    // Made at its first use.
    UpdaterModel::shared().checkForUpdates();
}

void Application::quit()
{
    QCoreApplication::quit();
}

} // namespace ostrel::app
