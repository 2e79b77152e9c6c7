#include "OstrelKit/store/AppDatabase.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <exception>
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

int main(int argc, char* argv[])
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
        QMessageBox::critical(nullptr, QStringLiteral("Tessik"),
                              QStringLiteral("Tessik could not open its database.\n\n%1")
                                  .arg(QString::fromUtf8(error.what())));
        return EXIT_FAILURE;
    }

    // An empty frame until the shell builds the context (engine, preferences, images, transport)
    // that ostrel::app::MainWindow takes.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessik"));
    window.resize(1100, 680);
    window.show();
    return app.exec();
}
