/*
 * Paints a borderless button by hand: an optional symbol sized to the font's pixel size, a 4 px
 * gap, then the text. Everything is drawn in the tint's colour, dimmed while pressed and tertiary
 * while disabled, and focus shows as an underline. sizeHint measures the same layout, and the
 * button repaints on every scheme change.
 */
#include "OstrelApp/design/PlainButton.h"

#include "OstrelApp/design/Symbol.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel::app {

PlainButton::PlainButton(const QString& text, const QFont& font, Tint tint, QWidget* parent)
    : QAbstractButton(parent), m_tint(tint)
{
    setText(text);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void PlainButton::setSymbol(const QString& name)
{
    m_symbol = name;
    setProperty("symbol", name);
    updateGeometry();
    update();
}

qreal PlainButton::symbolSize() const
{
    // With no symbol the size is 0, so sizeHint and paintEvent both leave out the symbol and its
    // gap.
    return m_symbol.isEmpty() ? 0 : QFontInfo(font()).pixelSize();
}

QSize PlainButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal symbol = symbolSize();
    const qreal width = (symbol > 0 ? symbol + 4 : 0) + metrics.horizontalAdvance(text());
    // The +2 covers the 1 px inset on each side used when painting. For example, a 13 px symbol
    // and 50 px of text give 13 + 4 + 50 = 67, so the hint is 69 wide.
    return QSize(int(std::ceil(width)) + 2, int(std::ceil(std::max(symbol, metrics.height()))) + 2);
}

void PlainButton::paintEvent(QPaintEvent*)
{
    QColor ink = m_tint.textColor();
    if (isDown())
        ink = Theme::withOpacity(ink, 0.6);
    // The disabled colour replaces any pressed dimming.
    if (!isEnabled())
        ink = Theme::instance().color(Theme::Role::Tertiary);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    qreal x = 1;
    if (const qreal symbol = symbolSize(); symbol > 0) {
        Symbol::paint(p, QRectF(x, (height() - symbol) / 2, symbol, symbol), m_symbol, ink);
        x += symbol + 4;
    }
    QFont f = font();
    // The underline is the button's only focus mark, and focus comes by Tab only.
    f.setUnderline(hasFocus());
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace ostrel::app
