#include "OstrelKit/store/AppDatabase.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

#include <cstdlib>
#include <exception>
#include <optional>

int main(int argc, char* argv[])
{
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
