#include "OstrelApp/app/Launch.h"

#include "OstrelApp/app/Application.h"
#include "OstrelApp/shell/FreedesktopNotifier.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/engine/EngineDependencies.h"
#include "OstrelKit/engine/ServicePasses.h"
#include "OstrelKit/net/CurlHttpClient.h"
#include "OstrelKit/secrets/KeychainStore.h"
#include "OstrelKit/store/AppDatabase.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

namespace {

// Without a display Qt's platform plugin aborts with a message about reinstalling the program;
// say what is missing instead. A chosen platform (QT_QPA_PLATFORM, e.g. offscreen) is left to Qt.
bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

namespace ostrel::app {

int launch(int argc, char* argv[])
{
    if (!hasDisplay()) {
        std::fputs("tessik needs a graphical session: no display found (DISPLAY and WAYLAND_DISPLAY are not set).\n",
                   stderr);
        return EXIT_FAILURE;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessik"));
    QApplication::setOrganizationName(QStringLiteral("Tessik"));

    // The database lives for the whole process; nothing works without it.
    std::optional<ostrel::AppDatabase> database;
    try {
        database = ostrel::AppDatabase::onDisk();
    } catch (const std::exception& error) {
        QMessageBox::critical(
            nullptr, QStringLiteral("Tessik"),
            QStringLiteral("Tessik could not open its database.\n\n%1").arg(QString::fromUtf8(error.what())));
        return EXIT_FAILURE;
    }

    ostrel::EngineDependencies engine{.db = *database};
    // libcurl: one transport serves every client and thread (it holds only its settings).
    const auto transport = std::make_shared<ostrel::CurlHttpClient>();
    engine.http = [transport] { return std::static_pointer_cast<ostrel::HttpClient>(transport); };
    engine.secrets = std::make_shared<ostrel::KeychainStore>();
    engine.notifier = std::make_shared<FreedesktopNotifier>();
    engine.passes = std::make_shared<ostrel::ServicePasses>();

    Application shell({.engine = std::move(engine),
                       .preferences = std::make_shared<Preferences>(),
                       .openURL = {},
                       .systemTray = std::nullopt});
    shell.show();
    return app.exec();
}

} // namespace ostrel::app
