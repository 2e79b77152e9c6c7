#pragma once

#include <QTimer>
#include <QWidget>

namespace ostrel::app {

// A small indeterminate progress indicator: a turning arc. It only runs while visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    enum class Size { Small, Regular }; // 10 and 16 across

    explicit Spinner(Size size = Size::Regular, QWidget* parent = nullptr);

    bool isSpinning() const { return m_timer.isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Size m_size;
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace ostrel::app
