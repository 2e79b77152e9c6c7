#include "OstrelApp/design/AmbientBackground.h"

#include "OstrelApp/design/Theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace ostrel::app {

namespace {

struct Glow {
    Theme::Role color;
    qreal strength; // × k
    qreal diameter;
    qreal blur;
    QPointF offset; // from the centre, y down
};

constexpr Glow kGlows[] = {
    {Theme::Role::Accent, 1.0, 500, 120, {-260, -240}},
    {Theme::Role::Opportunity, 0.9, 420, 120, {320, -260}},
    {Theme::Role::Caution, 0.55, 460, 130, {-300, 320}},
};

} // namespace

AmbientBackground::AmbientBackground(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&Theme::instance(), &Theme::schemeChanged, this, [this] {
        m_cache = QPixmap();
        update();
    });
}

void AmbientBackground::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_cache = QPixmap();
}

void AmbientBackground::paintEvent(QPaintEvent* event)
{
    const qreal dpr = devicePixelRatioF();
    if (m_cache.isNull() || m_cache.devicePixelRatio() != dpr) {
        const Theme& theme = Theme::instance();
        m_cache = QPixmap(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))));
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(theme.color(Theme::Role::WindowBackground));
        QPainter p(&m_cache);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal k = theme.isDark() ? 0.16 : 0.05;
        const QPointF centre(width() / 2.0, height() / 2.0);
        for (const Glow& glow : kGlows) {
            // A blurred disc as a radial gradient: full strength out to r − b, fading to nothing at
            // r + b.
            const qreal r = glow.diameter / 2;
            const qreal outer = r + glow.blur;
            const QColor color = Theme::withOpacity(theme.color(glow.color), k * glow.strength);
            const qreal inner = (r - glow.blur) / outer;
            QRadialGradient gradient(centre + glow.offset, outer);
            gradient.setColorAt(0, color);
            // A smooth-step fall-off, as a blur gives: a linear ramp would show its edges.
            constexpr int kSteps = 12;
            for (int i = 0; i <= kSteps; ++i) {
                const qreal u = qreal(i) / kSteps;
                QColor stop = color;
                stop.setAlphaF(float(color.alphaF() * (1 - u * u * (3 - 2 * u))));
                gradient.setColorAt(inner + (1 - inner) * u, stop);
            }
            p.setBrush(gradient);
            p.drawEllipse(centre + glow.offset, outer, outer);
        }
    }
    QPainter p(this);
    p.drawPixmap(event->rect(), m_cache, QRectF(QPointF(event->rect().topLeft()) * dpr, QSizeF(event->rect().size()) * dpr));
}

} // namespace ostrel::app
