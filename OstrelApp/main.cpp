#include "OstrelApp/mainwindow/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessik"));
    QApplication::setOrganizationName(QStringLiteral("Tessik"));

    ostrel::app::MainWindow window;
    window.show();
    return app.exec();
}
