#pragma once

#include <QWidget>

namespace ostrel::app {

// A 1-pt rule across its parent (horizontal) or down it (vertical), in the primary ink at the given
// opacity, following the scheme.
class Hairline : public QWidget {
    Q_OBJECT
public:
    Hairline(Qt::Orientation orientation, qreal opacity, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_opacity;
};

} // namespace ostrel::app
