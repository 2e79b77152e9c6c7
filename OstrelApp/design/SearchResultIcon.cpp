/*
 * Shows a result's artwork in a fixed rounded square, fetching it through the image loader the
 * first time the widget is shown and painting a faint fill until an image arrives. The URL is
 * settled once in the constructor by AppIcon's rule; when there is none, an optional placeholder
 * symbol is drawn on the fill.
 */
#include "OstrelApp/design/SearchResultIcon.h"

#include "OstrelApp/design/AppIcon.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ostrel::app {

namespace {

constexpr qreal kPlaceholderFill = 0.06;

} // namespace

SearchResultIcon::SearchResultIcon(const SearchResult& result, ImageLoader* images, qreal size, qreal radius,
                                   QWidget* parent)
    : QWidget(parent), m_images(images), m_size(size), m_radius(radius)
{
    // A TrackedApp carrying only the icon URL lets AppIcon::iconUrl apply its rule to a search
    // result.
    TrackedApp app;
    app.iconURL = result.iconURL();
    m_url = AppIcon::iconUrl(app);
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void SearchResultIcon::setPlaceholderSymbol(const QString& name)
{
    m_placeholderSymbol = name;
    update();
}

void SearchResultIcon::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // One request per widget: later shows, a missing URL or a missing loader do nothing.
    if (!m_url || !m_images || m_requested)
        return;
    m_requested = true;
    m_images->load(*m_url, this, [this](const QImage& image) {
        m_image = image;
        update();
    });
}

void SearchResultIcon::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    const QRectF box(0, 0, m_size, m_size);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    if (!m_image.isNull()) {
        p.setClipPath(clip);
        // Covers the square and crops the overflow: a 100 × 50 image in a 40 box scales to 80 × 40
        // and is centred, 20 px cut from each side.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), m_image);
        return;
    }
    p.fillPath(clip, theme.primaryFill(kPlaceholderFill));
    if (!m_url && !m_placeholderSymbol.isEmpty()) {
        // Half the side, rounded: 20 for a 40 square.
        const qreal glyph = std::round(m_size / 2);
        Symbol::paint(p, QRectF(box.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)),
                      m_placeholderSymbol, theme.color(Theme::Role::Tertiary));
    }
}

} // namespace ostrel::app
