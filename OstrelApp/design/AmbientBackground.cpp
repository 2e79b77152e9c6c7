#include "OstrelApp/design/AmbientBackground.h"

#include "OstrelApp/design/Theme.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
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

// Ordered (Bayer 4×4) dithering of an opaque 16-bit image into 8 bits per channel.
QImage ditheredTo8Bits(const QImage& deep)
{
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    QImage out(deep.size(), QImage::Format_RGB32);
    for (int y = 0; y < deep.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgba64*>(deep.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < deep.width(); ++x) {
            // 257 maps 0…65535 onto 0…255; the threshold spreads the remainder over the pattern.
            const unsigned t = (kBayer[y & 3][x & 3] * 2 + 1) * 257 / 32;
            const auto to8 = [t](unsigned v) { return std::min(255u, (v + t) / 257); };
            line[x] = qRgb(int(to8(in[x].red())), int(to8(in[x].green())), int(to8(in[x].blue())));
        }
    }
    return out;
}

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
        const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
        // Painted with 16 bits per channel, then dithered down: the glows differ from the window
        // colour by a few levels only, and painted straight into 8 bits they show as rings.
        QImage deep(pixels, QImage::Format_RGBA64_Premultiplied);
        deep.setDevicePixelRatio(dpr);
        deep.fill(theme.color(Theme::Role::WindowBackground));
        QPainter p(&deep);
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
        p.end();
        m_cache = QPixmap::fromImage(ditheredTo8Bits(deep));
        m_cache.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    p.drawPixmap(event->rect(), m_cache, QRectF(QPointF(event->rect().topLeft()) * dpr, QSizeF(event->rect().size()) * dpr));
}

} // namespace ostrel::app
