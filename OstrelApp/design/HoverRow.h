#pragma once

#include <QAbstractButton>

namespace ostrel::app {

// A list row that takes the click: flat until the pointer is over it, then a rounded fill of the
// primary ink. Subclasses lay out its content and restyle it in hoverChanged().
class HoverRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit HoverRow(qreal radius, QWidget* parent = nullptr);

    bool isHovered() const { return m_hover; }
    void setHover(bool hover);

protected:
    virtual void hoverChanged() {}

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qreal m_radius;
    bool m_hover = false;
};

} // namespace ostrel::app
