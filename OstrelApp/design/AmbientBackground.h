#pragma once

#include <QPixmap>
#include <QWidget>

namespace ostrel::app {

// The window backdrop: the window background with three faint coloured glows (indigo top left,
// blue top right, orange bottom left), a little stronger in the dark scheme. It does not move;
// what it draws is cached for the size and scheme.
class AmbientBackground : public QWidget {
    Q_OBJECT
public:
    explicit AmbientBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap m_cache;
};

} // namespace ostrel::app
