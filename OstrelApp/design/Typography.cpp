/*
 * Builds the app's UI fonts from a size in device-independent pixels, a weight, a design and
 * optional tracking, converting pixels to points through the primary screen's logical DPI so a
 * given size comes out the same on every screen.
 */
#include "OstrelApp/design/Typography.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace ostrel::app {

namespace {

qreal logicalDpiY()
{
    // With no primary screen the conversion falls back to 96 dpi.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96;
}

} // namespace

QFont uiFont(qreal size, FontWeight weight, FontDesign design, qreal tracking)
{
    QFont font;
    // Rounded text is always bold; Regular and Medium both map to normal weight.
    const bool bold = design == FontDesign::Rounded || weight == FontWeight::Semibold || weight == FontWeight::Bold;
    // The colour-emoji face comes next so flags in names draw instead of boxes.
    if (design == FontDesign::Monospaced)
        font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Color Emoji")});
    else
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji")});
    font.setStyleHint(design == FontDesign::Monospaced ? QFont::Monospace : QFont::SansSerif);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // A point is 1/72 inch, so for example size 11 at 96 dpi gives 11 × 72 / 96 = 8.25 pt, which
    // Qt draws as 11 logical pixels.
    font.setPointSizeF(size * 72.0 / logicalDpiY());
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

} // namespace ostrel::app
