#include "OstrelApp/app/Launch.h"

#include "OstrelApp/app/Application.h"
#include "OstrelApp/app/QuitSignals.h"
#include "OstrelApp/app/SingleInstance.h"
#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/shell/AbandonableSecretStore.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelApp/shell/FreedesktopNotifier.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelApp/shell/StoppableTransport.h"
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
#include <stop_token>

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
    // The installed desktop entry (tessik.desktop): the desktop shows its name and icon for the
    // program's windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("tessik"));
    QApplication::setWindowIcon(brandIcon());

    // One program per user: a later launch shows the running program's window and ends here,
    // before it opens the database.
    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Claim::first:
        break;
    case SingleInstance::Claim::handedOver:
        return EXIT_SUCCESS;
    case SingleInstance::Claim::unanswered:
        std::fputs("tessik is already running, but it did not answer.\n", stderr);
        return EXIT_FAILURE;
    case SingleInstance::Claim::unreachable:
        std::fprintf(stderr,
                     "tessik is already running, but it could not listen on %s, so it cannot show its window.\n",
                     qPrintable(instance.socketPath()));
        return EXIT_FAILURE;
    }
    if (!instance.isLocked())
        std::fputs("tessik found no folder of its own for its lock: a later launch will start a second program.\n",
                   stderr);
    // From here a termination signal quits as the Quit command does, once the event loop runs.
    QuitSignals quitSignals;

    // The database lives for the whole process; nothing works without it.
    std::optional<ostrel::AppDatabase> database;
    try {
        database = ostrel::AppDatabase::onDisk();
    } catch (const std::exception& error) {
        QMessageBox box(
            QMessageBox::Critical, QStringLiteral("Tessik"),
            QStringLiteral("Tessik could not open its database.\n\n%1").arg(QString::fromUtf8(error.what())),
            QMessageBox::Ok);
        // A termination signal meanwhile closes the box, and the program ends.
        QObject::connect(&quitSignals, &QuitSignals::quitRequested, &box, &QMessageBox::reject);
        box.exec();
        return EXIT_FAILURE;
    }

    // Requested when the program quits: keyring calls still held are abandoned and transfers stop,
    // so that nothing the program waits for on its way out can take longer than a moment. The
    // engine stops at the same moment, so no pass they cut short counts as done.
    std::stop_source quitting;

    ostrel::EngineDependencies engine{.db = *database};
    engine.quit = quitting.get_token();
    // libcurl: one transport serves every client and thread (it holds only its settings).
    const auto transport
        = std::make_shared<StoppableTransport>(std::make_shared<ostrel::CurlHttpClient>(), quitting.get_token());
    engine.http = [transport] { return std::static_pointer_cast<ostrel::HttpClient>(transport); };
    engine.secrets
        = std::make_shared<AbandonableSecretStore>(std::make_shared<ostrel::KeychainStore>(), quitting.get_token());
    engine.notifier = std::make_shared<FreedesktopNotifier>();
    engine.passes = std::make_shared<ostrel::ServicePasses>();

    auto shell = std::make_unique<Application>(Application::Setup{.engine = std::move(engine),
                                                                  .preferences = std::make_shared<Preferences>(),
                                                                  .openURL = {},
                                                                  .systemTray = std::nullopt});
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, shell.get(), &Application::quit);
    QObject::connect(&instance, &SingleInstance::activationRequested, shell.get(), &Application::openMainWindow);
    if (instance.isLocked() && !instance.listen())
        std::fprintf(stderr, "tessik could not listen on %s (%s): a later launch cannot show this window.\n",
                     qPrintable(instance.socketPath()), qPrintable(instance.listenError()));
    shell->show();
    const int status = app.exec();

    // The way out, in this order: later launches stop being answered and wait for this process to
    // end; held keyring calls are abandoned, transfers stop and the engine is told to stop; the
    // windows close (the main window keeps its place), then the engine waits for its threads and
    // the preferences reach their file; the views' background work ends; the database closes last.
    instance.stopListening();
    quitting.request_stop();
    shell.reset();
    backgroundPool()->waitForDone();
    database.reset();
    return status;
}

} // namespace ostrel::app
