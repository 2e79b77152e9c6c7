#include "OstrelApp/design/Shadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrel::app {

namespace {

// The visible reach of the blur: three standard deviations, with σ = blur / 2.
qreal reach(qreal blur)
{
    return std::ceil(blur * 1.5);
}

std::vector<float> gaussianKernel(qreal sigma, int radius)
{
    std::vector<float> kernel(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[size_t(i + radius)] = float(w);
        sum += w;
    }
    for (auto& w : kernel)
        w = float(w / sum);
    return kernel;
}

// Separable Gaussian blur of an 8-bit alpha mask, in place.
void blurAlpha(QImage& mask, qreal sigma)
{
    const int radius = int(std::ceil(sigma * 3));
    if (radius < 1)
        return;
    const auto kernel = gaussianKernel(sigma, radius);
    const int w = mask.width();
    const int h = mask.height();
    std::vector<float> line;
    const auto pass = [&](int count, int length, auto at) {
        line.resize(size_t(length));
        for (int n = 0; n < count; ++n) {
            for (int i = 0; i < length; ++i)
                line[size_t(i)] = at(n, i);
            for (int i = 0; i < length; ++i) {
                float sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int j = std::clamp(i + k, 0, length - 1);
                    sum += line[size_t(j)] * kernel[size_t(k + radius)];
                }
                at(n, i) = static_cast<uchar>(std::lround(std::clamp(sum, 0.0f, 255.0f)));
            }
        }
    };
    // at() returns a reference into the mask so the same lambda reads and writes.
    pass(h, w, [&](int y, int x) -> uchar& { return mask.scanLine(y)[x]; });
    pass(w, h, [&](int x, int y) -> uchar& { return mask.scanLine(y)[x]; });
}

} // namespace

QMarginsF shadowMargins(qreal blur, QPointF offset)
{
    const qreal r = reach(blur);
    return QMarginsF(std::max(0.0, r - offset.x()), std::max(0.0, r - offset.y()), std::max(0.0, r + offset.x()),
                     std::max(0.0, r + offset.y()));
}

void paintShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal blur,
                 QPointF offset)
{
    if (rect.isEmpty() || color.alpha() == 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A nine-patch in device pixels: the blurred shape's corners hold everything that varies; the
    // middle row and column are uniform and stretch. Rectangles too small for it are clamped.
    const qreal pad = reach(blur);
    const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    const qreal corner = pad + std::max(r, pad); // logical
    const int cornerPx = int(std::ceil(corner * dpr));
    const int side = 2 * cornerPx + 1;

    const QString key = QStringLiteral("ostrel-shadow:%1:%2:%3:%4:%5")
                            .arg(r)
                            .arg(blur)
                            .arg(color.rgba(), 0, 16)
                            .arg(dpr)
                            .arg(pad);
    QPixmap patch;
    if (!QPixmapCache::find(key, &patch)) {
        QImage mask(side, side, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            const qreal inset = pad * dpr;
            p.drawRoundedRect(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), r * dpr, r * dpr);
        }
        blurAlpha(mask, blur / 2 * dpr);
        QImage tinted(side, side, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(color);
        {
            QPainter p(&tinted);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        patch = QPixmap::fromImage(tinted);
        QPixmapCache::insert(key, patch);
    }

    // Only big enough targets stretch; a target smaller than the patch's corners would fold over.
    const QRectF target = rect.adjusted(-pad, -pad, pad, pad).translated(offset);
    const qreal c = std::min(corner, std::min(target.width(), target.height()) / 2);
    const qreal cs = c * dpr; // source corner in device pixels
    const qreal xs[] = {target.left(), target.left() + c, target.right() - c, target.right()};
    const qreal ys[] = {target.top(), target.top() + c, target.bottom() - c, target.bottom()};
    const qreal sx[] = {0, cs, side - cs, qreal(side)};
    const qreal sy[] = {0, cs, side - cs, qreal(side)};
    // The middle source slice is one pixel wide around the centre.
    const qreal mid0 = cornerPx, mid1 = cornerPx + 1;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF dst(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            if (dst.width() <= 0 || dst.height() <= 0)
                continue;
            const QRectF src(QPointF(col == 1 ? mid0 : sx[col], row == 1 ? mid0 : sy[row]),
                             QPointF(col == 1 ? mid1 : sx[col + 1], row == 1 ? mid1 : sy[row + 1]));
            painter.drawPixmap(dst, patch, src);
        }
    }
}

} // namespace ostrel::app
