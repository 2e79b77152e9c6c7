#include "OstrelApp/mainwindow/MainWindow.h"

namespace ostrel::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Tessik"));
    resize(kDefaultWidth, kDefaultHeight);
}

} // namespace ostrel::app
