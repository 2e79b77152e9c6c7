/*
 * Shows a verdict as a tinted capsule holding its symbol and label. The static idealSize() and
 * paint() work from a VerdictStyle alone, so this widget and table delegates lay out and draw the
 * same badge. The widget looks up its optional style once from the key, reports the ideal size as
 * both size hints and paints the pill centred vertically. An unknown key leaves the style empty,
 * which gives a zero size and no painting.
 */
#include "OstrelApp/design/VerdictPill.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel::app {

namespace {

constexpr qreal kSymbolSize = 8.5;
constexpr qreal kSpacing = 4;
constexpr qreal kPadH = 8;
constexpr qreal kPadV = 3.5;

const QFont& labelFont()
{
    // Built on first use and then shared, so measuring and painting always use the same font.
    static const QFont font = uiFont(11, FontWeight::Semibold);
    return font;
}

} // namespace

VerdictPill::VerdictPill(const std::string& verdictKey, QWidget* parent)
    : QWidget(parent), m_style(verdictStyle(verdictKey))
{
    // A fixed policy plus equal size hints keeps layouts from shrinking the pill and cutting its
    // label.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_style) {
        setProperty("symbol", m_style->icon);
        setAccessibleName(m_style->label);
    }
    // Colours are looked up from the theme at paint time, so a scheme change only needs a repaint.
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

QString VerdictPill::label() const
{
    return m_style ? m_style->label : QString();
}

QSizeF VerdictPill::idealSize(const VerdictStyle& style)
{
    const QFontMetricsF metrics(labelFont());
    // The content height is the taller of the text line and the symbol, so the pill is 7 px taller
    // than that: 3.5 above and 3.5 below.
    const qreal content = std::max(metrics.height(), kSymbolSize);
    return QSizeF(kPadH + kSymbolSize + kSpacing + metrics.horizontalAdvance(style.label) + kPadH,
                  kPadV + content + kPadV);
}

void VerdictPill::paint(QPainter& painter, QPointF topLeft, const VerdictStyle& style)
{
    const QColor color = Theme::instance().color(style.color);
    const QRectF pill(topLeft, idealSize(style));
    // A radius of half the height makes both ends fully round.
    const qreal radius = pill.height() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(color, 0.13));
    painter.drawRoundedRect(pill, radius, radius);
    // The outline lies inside the capsule's edge.
    painter.setPen(QPen(Theme::withOpacity(color, 0.25), 0.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 0.5 pen width so the stroke lies within the fill's edge.
    const QRectF inner = pill.adjusted(0.25, 0.25, -0.25, -0.25);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);

    const QRectF symbol(pill.left() + kPadH, pill.center().y() - kSymbolSize / 2, kSymbolSize, kSymbolSize);
    Symbol::paint(painter, symbol, style.icon, color);
    painter.setFont(labelFont());
    painter.setPen(color);
    // The text box starts after the symbol and gap, and ends at the right padding.
    const QRectF text(symbol.right() + kSpacing, pill.top(), pill.right() - kPadH - symbol.right() - kSpacing,
                      pill.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, style.label);
    painter.restore();
}

QSize VerdictPill::sizeHint() const
{
    if (!m_style)
        return QSize(0, 0);
    const QSizeF size = idealSize(*m_style);
    // Rounded up so the fractional ideal size fits in whole pixels.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QSize VerdictPill::minimumSizeHint() const
{
    return sizeHint();
}

void VerdictPill::paintEvent(QPaintEvent*)
{
    if (!m_style)
        return;
    QPainter p(this);
    const QSizeF size = idealSize(*m_style);
    // Centres the pill vertically in a taller widget; x stays 0, so any extra width lies to its
    // right.
    paint(p, QPointF(0, (height() - size.height()) / 2), *m_style);
}

} // namespace ostrel::app
