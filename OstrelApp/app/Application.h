#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/engine/EngineDependencies.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::app {

class AboutBox;
class AppEvents;
class CoreEngine;
class HttpImageLoader;
class KeywordTopBar;
class MainWindow;
class MenuBarExtra;
class OstrelSettingsView;
class Preferences;

// The running program: the one engine, the main window, the settings window and the tray icon with
// its panel, all sharing one context. With a tray the program runs on when its windows are closed
// (the panel reopens the main window); without one it quits with its last window.
//
// The database is opened by the caller. Destroying this object closes the windows, then stops the
// engine and waits for all its threads, so that nothing touches the database after it; last it puts
// the preferences still waiting for their file into it.
class Application : public QObject {
    Q_OBJECT
public:
    struct Setup {
        // What the engine works with; `engine.db` is the program's database for every view too, and
        // the engine's preferences are `preferences` below.
        EngineDependencies engine;
        std::shared_ptr<Preferences> preferences;
        // Opens a link in the user's browser; by default the desktop's handler.
        std::function<void(const QUrl&)> openURL;
        // Whether to put an icon in the tray; nullopt asks the desktop whether it has a tray.
        std::optional<bool> systemTray;
    };

    // Builds the theme (following the "appearanceOverride" preference), the engine (idle until
    // the main window first shows) and every scene, without showing any. Throws
    // std::invalid_argument when an engine collaborator is missing.
    explicit Application(Setup setup, QObject* parent = nullptr);
    ~Application() override;

    // Shows the main window (where the user left it, see MainWindow::restorePlacement) and the
    // tray icon.
    void show();

    const AppContext& context() const { return *m_context; }
    CoreEngine& engine() const { return *m_engine; }
    AppEvents& events() const { return *m_events; }
    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    OstrelSettingsView* settingsWindow() const { return m_settings.get(); }
    // Null without a tray.
    MenuBarExtra* menuBarExtra() const { return m_extra.get(); }

public slots:
    // Brings the main window back (also after it was closed).
    void openMainWindow();
    // Shows the settings window on the stored tab, or on `tab` after storing it.
    void openSettings(const std::optional<QString>& tab = std::nullopt);
    void checkForUpdates();
    // The About box over the main window.
    void showAbout();
    // Ends the event loop; the caller then destroys this object.
    void quit();

private:
    void buildMenuBar(const KeywordTopBar& topBar);

    std::shared_ptr<Preferences> m_preferences;
    std::unique_ptr<AppEvents> m_events;
    std::unique_ptr<CoreEngine> m_engine;
    std::unique_ptr<HttpImageLoader> m_images;
    std::optional<AppContext> m_context; // set once the engine and loader exist
    bool m_tray;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<OstrelSettingsView> m_settings;
    std::unique_ptr<MenuBarExtra> m_extra;
    QPointer<AboutBox> m_about;
};

} // namespace ostrel::app
