#pragma once

#include <QMainWindow>

namespace ostrel::app {

// The main window. For now an empty frame of the right size and title.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1100;
    static constexpr int kDefaultHeight = 680;

    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace ostrel::app
