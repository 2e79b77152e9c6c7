/*
 * Animates an arc over a faint ring, advancing it by a fixed step on a timer that runs only
 * between show and hide events, so a hidden spinner causes no repaints.
 */
#include "OstrelApp/design/Spinner.h"

#include "OstrelApp/design/Theme.h"

#include <QPainter>

namespace ostrel::app {

namespace {

constexpr int kFrameMs = 33;
constexpr int kDegreesPerFrame = 12; // one turn a second

} // namespace

Spinner::Spinner(Size size, QWidget* parent) : QWidget(parent), m_size(size)
{
    // The widget keeps exactly the preset's side.
    setFixedSize(sizeHint());
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 33 ms per frame and 12° per step give about 30 frames and one turn a second; the modulo
        // keeps the angle within 0 to 359.
        m_angle = (m_angle + kDegreesPerFrame) % 360;
        update();
    });
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

QSize Spinner::sizeHint() const
{
    const int side = m_size == Size::Small ? 10 : 16;
    return QSize(side, side);
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    const qreal side = sizeHint().width();
    const qreal pen = m_size == Size::Small ? 1.5 : 2;
    // Inset by half the pen width so the stroke stays inside the widget.
    const QRectF ring = QRectF(0, 0, side, side).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.primaryFill(0.1), pen));
    p.drawEllipse(ring);
    p.setPen(QPen(theme.color(Theme::Role::Secondary), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt angles run counter-clockwise in 1/16 degree; the arc turns clockwise.
    p.drawArc(ring, (90 - m_angle) * 16, -100 * 16);
}

} // namespace ostrel::app
