#include "OstrelApp/design/AmbientBackground.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <memory>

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

// A glow's disc reaches its radius plus its blur.
qreal reach(const Glow& glow)
{
    return glow.diameter / 2 + glow.blur;
}

// Ordered (Bayer 4×4) dithering of `rows` rows of an opaque 16-bit image into `out` from row
// `top` on; the pattern follows the canvas's rows.
void ditherInto(const QImage& deep, int rows, QImage& out, int top)
{
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < rows; ++y) {
        const int row = top + y;
        const auto* in = reinterpret_cast<const QRgba64*>(deep.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
        for (int x = 0; x < deep.width(); ++x) {
            // 257 maps 0…65535 onto 0…255; the threshold spreads the remainder over the pattern.
            const unsigned t = (kBayer[row & 3][x & 3] * 2 + 1) * 257 / 32;
            const auto to8 = [t](unsigned v) { return std::min(255u, (v + t) / 257); };
            line[x] = qRgb(int(to8(in[x].red())), int(to8(in[x].green())), int(to8(in[x].blue())));
        }
    }
}

} // namespace

AmbientBackground::AmbientBackground(QWidget* parent) : QWidget(parent), m_canvas(AmbientCanvas::shared())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Rendered while the rest of the window is built, so the first paint rarely waits.
    m_canvas->prepare(Theme::instance().scheme(), devicePixelRatioF());
    connect(&Theme::instance(), &Theme::schemeChanged, this, [this] {
        m_canvas->prepare(Theme::instance().scheme(), devicePixelRatioF());
        update();
    });
}

AmbientBackground::~AmbientBackground() = default;

void AmbientBackground::paintEvent(QPaintEvent* event)
{
    const Theme& theme = Theme::instance();
    const qreal dpr = devicePixelRatioF();
    const QImage canvas = m_canvas->image(theme.scheme(), dpr);
    const QColor window = theme.color(Theme::Role::WindowBackground);
    QPainter p(this);
    if (canvas.isNull()) {
        p.fillRect(event->rect(), window);
        return;
    }
    // The canvas's centre on the widget's, its corner on a whole device pixel: copied, not resampled.
    const QRect area = AmbientCanvas::area();
    const QPointF corner(std::round((width() / 2.0 + area.left()) * dpr), std::round((height() / 2.0 + area.top()) * dpr));
    const QRectF target(corner / dpr, QSizeF(canvas.size()) / dpr);

    // The canvas's whole pixels are drawn from it; the window colour fills around them.
    const QRect covered(QPoint(int(std::ceil(target.left())), int(std::ceil(target.top()))),
                        QPoint(int(std::floor(target.right())) - 1, int(std::floor(target.bottom())) - 1));
    for (const QRect& rect : event->region() - QRegion(covered))
        p.fillRect(rect, window);
    const QRectF shown = target.intersected(QRectF(event->rect()));
    if (!shown.isEmpty())
        p.drawImage(shown, canvas, QRectF((shown.topLeft() - target.topLeft()) * dpr, shown.size() * dpr));
}

std::shared_ptr<AmbientCanvas> AmbientCanvas::shared()
{
    static std::weak_ptr<AmbientCanvas> held;
    auto canvas = held.lock();
    if (!canvas) {
        canvas = std::make_shared<AmbientCanvas>();
        held = canvas;
    }
    return canvas;
}

AmbientCanvas::AmbientCanvas()
{
    // Two at once: a scheme and a pixel ratio asked for together wait for no one else.
    m_pool.setMaxThreadCount(2);
}

AmbientCanvas::~AmbientCanvas()
{
    // A render not begun is wanted by no one now; one under way is waited for.
    m_pool.clear();
    m_pool.waitForDone();
}

QRect AmbientCanvas::area()
{
    QRectF reached;
    for (const Glow& glow : kGlows)
        reached |= QRectF(glow.offset - QPointF(reach(glow), reach(glow)), QSizeF(2 * reach(glow), 2 * reach(glow)));
    return reached.toAlignedRect();
}

QImage AmbientCanvas::render(Theme::Scheme scheme, qreal dpr)
{
    const QRect area = AmbientCanvas::area();
    const QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    const QColor window = Theme::color(Theme::Role::WindowBackground, scheme);
    const qreal k = scheme == Theme::Scheme::Dark ? 0.16 : 0.05;
    QImage out(pixels, QImage::Format_RGB32);
    // Painted with 16 bits per channel, then dithered down: the glows differ from the window colour
    // by a few levels only, and painted straight into 8 bits they show as rings. Band by band, so
    // the 16-bit image stays small.
    constexpr int kBand = 128;
    QImage deep(pixels.width(), std::min(kBand, pixels.height()), QImage::Format_RGBA64_Premultiplied);
    for (int top = 0; top < pixels.height(); top += kBand) {
        deep.fill(window);
        QPainter p(&deep);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.translate(0, -top);
        p.scale(dpr, dpr);
        // The backdrop's centre at the origin.
        p.translate(-area.left(), -area.top());
        for (const Glow& glow : kGlows) {
            // A blurred disc as a radial gradient: full strength out to r − b, fading to nothing at
            // r + b.
            const qreal r = glow.diameter / 2;
            const qreal outer = reach(glow);
            const QColor color = Theme::withOpacity(Theme::color(glow.color, scheme), k * glow.strength);
            const qreal inner = (r - glow.blur) / outer;
            QRadialGradient gradient(glow.offset, outer);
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
            p.drawEllipse(glow.offset, outer, outer);
        }
        p.end();
        ditherInto(deep, std::min(kBand, pixels.height() - top), out, top);
    }
    out.setDevicePixelRatio(dpr);
    return out;
}

AmbientCanvas::Entry& AmbientCanvas::entry(Theme::Scheme scheme, qreal dpr)
{
    // One scheme shows at a time: the other's canvases go.
    std::erase_if(m_entries, [scheme](const Entry& held) { return held.scheme != scheme; });
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [dpr](const Entry& held) { return held.dpr == dpr; });
    if (found != m_entries.end()) {
        std::rotate(found, found + 1, m_entries.end());
        return m_entries.back();
    }
    auto promise = std::make_shared<std::promise<QImage>>();
    m_entries.push_back({scheme, dpr, promise->get_future().share()});
    if (m_entries.size() > kKept)
        m_entries.erase(m_entries.begin());
    ++m_renders;
    m_pool.start([promise, scheme, dpr] {
        try {
            promise->set_value(render(scheme, dpr));
        } catch (...) {
            // Out of memory: the backdrop shows the window colour alone.
            promise->set_value(QImage());
        }
    });
    return m_entries.back();
}

void AmbientCanvas::prepare(Theme::Scheme scheme, qreal dpr)
{
    entry(scheme, dpr);
}

QImage AmbientCanvas::image(Theme::Scheme scheme, qreal dpr)
{
    return entry(scheme, dpr).image.get();
}

} // namespace ostrel::app
