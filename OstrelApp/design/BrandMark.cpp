/*
 * Lays out a slot for the logo and a name label in one row, and paints the logo itself from
 * paintEvent so that its shadow can lie beneath it. The row's margins leave room for that shadow.
 * At each paint, the logo file is chosen by the device pixel ratio and loaded again only when its
 * path differs from the last one. When there is no file, or it fails to load, an accent-coloured
 * rounded square is drawn in its place.
 */
#include "OstrelApp/design/BrandMark.h"

#include "OstrelApp/design/Shadow.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace ostrel::app {

namespace {

constexpr qreal kLogoRatio = 1.4;
constexpr qreal kNameRatio = 0.9;
constexpr qreal kLogoCornerRatio = 0.3; // of the logo's side
constexpr qreal kShadowBlur = 5;
constexpr QPointF kShadowOffset(0, 2);
constexpr qreal kShadowOpacity = 0.3;

QMargins roomForShadow()
{
    const QMarginsF m = shadowMargins(kShadowBlur, kShadowOffset);
    // The right margin is 0. Only the logo casts a shadow, and it sits first in the row.
    return QMargins(int(std::ceil(m.left())), int(std::ceil(m.top())), 0, int(std::ceil(m.bottom())));
}

} // namespace

// The logo is painted by the mark itself (below its shadow); this child only holds its place in
// the row.
class BrandMark::Logo : public QWidget {
public:
    Logo(qreal side, QWidget* parent) : QWidget(parent)
    {
        const int s = int(std::ceil(side));
        // Rounded up so that the slot is at least as large as the logo that logoRect() paints in
        // it.
        setFixedSize(s, s);
        // The slot only reserves space, so mouse events pass through it to the mark.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

// Delegates with the bundle of the running executable's folder.
BrandMark::BrandMark(qreal size, QWidget* parent) : BrandMark(size, programBundle(), parent) {}

BrandMark::BrandMark(qreal size, Bundle mainBundle, QWidget* parent)
    : QWidget(parent), m_size(size), m_bundle(std::move(mainBundle))
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(8);
    row->setContentsMargins(roomForShadow());
    m_logo = new Logo(size * kLogoRatio, this);
    row->addWidget(m_logo, 0, Qt::AlignVCenter);
    m_name = new QLabel(QStringLiteral("Tessik"), this);
    m_name->setObjectName(QStringLiteral("brandName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(uiFont(size * kNameRatio, FontWeight::Bold, FontDesign::Rounded));
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    row->addStretch(1);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

Bundle BrandMark::programBundle()
{
    return PackagedResource::bundleForExecutableFolder(QCoreApplication::applicationDirPath().toStdString());
}

std::optional<std::filesystem::path> BrandMark::logoFile(qreal devicePixelRatio, const Bundle& mainBundle)
{
    // For example, a ratio of 2 or 3 picks the 2× file, and 1.5 picks the plain one.
    const char* name = devicePixelRatio >= 2 ? "BrandIcon@2x" : "BrandIcon";
    return PackagedResource::url(name, "png", kResourceBundle, mainBundle);
}

QString BrandMark::name() const
{
    return m_name->text();
}

QRectF BrandMark::logoRect() const
{
    const qreal side = m_size * kLogoRatio;
    const QRectF slot = m_logo->geometry();
    // The logo's side is m_size × 1.4 (for example, 28 for a size of 20), centred vertically on
    // the slot's middle. The slot's geometry comes from the layout, so the result is only
    // meaningful once the row has been laid out.
    return QRectF(slot.left(), slot.center().y() - side / 2, side, side);
}

const QImage& BrandMark::logoImage(qreal devicePixelRatio)
{
    // Decided at each paint, as the window may move to a screen of another pixel ratio.
    const auto path = logoFile(devicePixelRatio, m_bundle);
    // When the path is unchanged, the held image is reused. An image that failed to load is
    // therefore not read again until the path changes, for example on a screen with another ratio.
    if (path != m_loadedPath) {
        m_loadedPath = path;
        // A file that cannot be read gives a null QImage, which the paint replaces with the
        // fallback square.
        m_image = path ? QImage(QString::fromStdString(path->string())) : QImage();
    }
    return m_image;
}

void BrandMark::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    const QColor accent = theme.color(Theme::Role::Accent);
    const QRectF logo = logoRect();
    const qreal radius = logo.width() * kLogoCornerRatio;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The shadow is drawn first so that the logo, or the fallback square, covers its inner part.
    paintShadow(p, logo, radius, Theme::withOpacity(accent, kShadowOpacity), kShadowBlur, kShadowOffset);
    const QImage& image = logoImage(devicePixelRatioF());
    if (image.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(logo, radius, radius);
    } else {
        // The picture is fitted whole inside the logo square and centred, so a picture that is not
        // square leaves bands rather than being cropped.
        const QSizeF fitted = QSizeF(image.size()).scaled(logo.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(logo.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
    }
}

} // namespace ostrel::app
