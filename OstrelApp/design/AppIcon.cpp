/*
 * Shows an app's downloaded picture in a rounded square, falling back to the app's avatar whenever
 * no image is held. The URL is checked once by iconUrl. Loading begins on show through startLoad.
 * The generation counter shared by setApp, startLoad, hideEvent and the loader callback lets the
 * callback drop any reply for an earlier URL or an abandoned load.
 */
#include "OstrelApp/design/AppIcon.h"

#include "OstrelApp/design/AppAvatar.h"
#include "OstrelApp/design/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ostrel::app {

namespace {

constexpr qreal kCornerRatio = 0.24;

} // namespace

AppIcon::AppIcon(const TrackedApp& app, qreal size, std::shared_ptr<ImageLoader> loader, QWidget* parent)
    : QWidget(parent), m_app(app), m_size(size), m_loader(std::move(loader)), m_url(iconUrl(app))
{
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAccessibleName(QString::fromStdString(app.name));
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

std::optional<QUrl> AppIcon::iconUrl(const TrackedApp& app)
{
    if (!app.iconURL)
        return std::nullopt;
    // In strict parsing, an invalid URL, a URL without a host, or a scheme other than http or
    // https all yield no URL, so no request is made.
    const QUrl url(QString::fromStdString(*app.iconURL), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

void AppIcon::setApp(const TrackedApp& app)
{
    const std::optional<QUrl> url = iconUrl(app);
    // Two empty optionals compare equal, so switching to another app with the same URL, or with no
    // URL, keeps the current picture.
    const bool urlChanged = url != m_url;
    m_app = app;
    setAccessibleName(QString::fromStdString(app.name));
    if (urlChanged) {
        m_url = url;
        m_image = QImage();
        // Bumping the counter makes any reply still under way for the old URL return early.
        // Clearing m_loading lets startLoad begin the new request.
        ++m_generation;
        m_loading = false;
        // A hidden icon leaves the load to showEvent.
        if (isVisible())
            startLoad();
    }
    update();
}

void AppIcon::startLoad()
{
    // Nothing starts without a URL or a loader, while a request is pending, or once an image is
    // held, so showing the icon again after a load does not fetch it again.
    if (!m_url || !m_loader || m_loading || !m_image.isNull())
        return;
    m_loading = true;
    const std::uint64_t generation = ++m_generation;
    m_loader->load(*m_url, this, [this, generation](const QImage& image) {
        if (generation != m_generation)
            return;
        m_loading = false;
        // A null image leaves the avatar showing. Because m_loading is now false and the image is
        // still null, the next show tries again.
        m_image = image;
        update();
    });
}

void AppIcon::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startLoad();
}

void AppIcon::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Off screen the pending load is abandoned; a later show starts it again.
    if (m_loading) {
        // The bump makes the pending reply be ignored. Since the image stays null, showEvent
        // requests it again later.
        ++m_generation;
        m_loading = false;
    }
}

QSize AppIcon::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void AppIcon::paintEvent(QPaintEvent*)
{
    const QRectF box(0, 0, m_size, m_size);
    const qreal radius = m_size * kCornerRatio;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip);
    if (m_image.isNull()) {
        AppAvatar::paint(p, box, QString::fromStdString(m_app.name));
    } else {
        // Fill the square, cropping the overflow of a picture that is not square.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        p.drawImage(target, m_image);
    }
    // The clip is turned off so it does not cut the outline. The 0.5 pen, inset by 0.25, keeps the
    // line inside the box.
    p.setClipping(false);
    p.setPen(QPen(Theme::instance().primaryFill(0.08), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
}

} // namespace ostrel::app
