/*
 * Paints the keyword screen's small buttons from a Look, in this order: background, hairline,
 * focus ring, then the symbol and title centred in the ink colour. Size hints come from the Look's
 * font, padding, spacing and symbol, or from its fixedSize. Compact mode narrows the hint to the
 * symbol alone. Setters that change what is shown call updateGeometry() and/or update() so layout
 * and painting follow. Colour functions run at each paint, and a scheme change triggers a repaint.
 */
#include "OstrelApp/keywords/BarButton.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel::app {

BarButton::BarButton(const QString& text, Look look, QWidget* parent) : QAbstractButton(parent), m_look(std::move(look))
{
    setText(text);
    setFont(m_look.font);
    if (!m_look.symbol.isEmpty())
        setProperty("symbol", m_look.symbol);
    setCursor(Qt::PointingHandCursor);
    // Tab gives the button focus, a click does not.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Hover attribute makes entering and leaving repaint the button, so the hover tint from
    // shownFill() follows the pointer.
    setAttribute(Qt::WA_Hover);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void BarButton::setSymbol(const QString& name)
{
    m_look.symbol = name;
    setProperty("symbol", name);
    // A new or removed symbol changes the size hint, so the layout is asked to re-query it.
    updateGeometry();
    update();
}

void BarButton::setContentHidden(bool hidden)
{
    m_contentHidden = hidden;
    // Only painting changes; the size stays, so the slot keeps its place for whatever replaces the
    // content.
    update();
}

void BarButton::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    // The title becomes the accessible name only while compact, when it is not painted.
    setAccessibleName(compact ? text() : QString());
    updateGeometry();
    update();
}

QSize BarButton::sizeHint() const
{
    // Compact only narrows a button with a symbol; a text-only button keeps its full size. For
    // example, padding 8 on each side and a 12 px symbol give width 28. The height stays the full
    // one so compact and full buttons line up.
    if (m_compact && !m_look.symbol.isEmpty()) {
        const qreal side = m_look.symbolSize;
        return QSize(int(std::ceil(m_look.padding.left() + side + m_look.padding.right())), fullSizeHint().height());
    }
    return fullSizeHint();
}

QSize BarButton::fullSizeHint() const
{
    // A valid fixed size overrides everything measured below.
    if (m_look.fixedSize.isValid())
        return m_look.fixedSize.toSize();
    const QFontMetricsF metrics(m_look.font);
    qreal width = m_look.padding.left() + m_look.padding.right();
    qreal content = 0;
    if (!m_look.symbol.isEmpty()) {
        width += m_look.symbolSize;
        content = m_look.symbolSize;
    }
    if (!text().isEmpty()) {
        // The spacing is added only when there is both a symbol and a title.
        if (!m_look.symbol.isEmpty())
            width += m_look.spacing;
        width += metrics.horizontalAdvance(text());
        content = std::max(content, metrics.height());
    }
    const qreal height = m_look.padding.top() + content + m_look.padding.bottom();
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize BarButton::minimumSizeHint() const
{
    return sizeHint();
}

std::optional<QColor> BarButton::shownFill() const
{
    if (!m_look.fill)
        return std::nullopt;
    QColor fill = m_look.fill();
    // Under the pointer a faint fill gets stronger and a solid one darker; pressed, more so.
    if (isEnabled() && (isDown() || underMouse())) {
        // For example, a hovered fill of alpha 0.2 becomes 0.32, and 0.44 when pressed. A solid
        // fill instead has its brightness divided by 1.08, or by 1.2 when pressed.
        if (fill.alphaF() < 0.5f)
            fill.setAlphaF(fill.alphaF() * (isDown() ? 2.2f : 1.6f));
        else
            fill = fill.darker(isDown() ? 120 : 108);
    }
    return fill;
}

std::optional<FocusRing> BarButton::focusRing() const
{
    if (!hasKeyboardFocus(this))
        return std::nullopt;
    const std::optional<QColor> fill = shownFill();
    // Uses the same 0.5 alpha split as shownFill() between faint and solid fills.
    if (fill && fill->alphaF() >= 0.5f)
        return focusRingOnFill(*fill);
    // Without a fill the ring is drawn as over a transparent background.
    return focusRingOver(fill.value_or(Qt::transparent));
}

void BarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // A capsule's radius is half the current height, so it tracks the actual widget size.
    const qreal radius = m_look.capsule ? box.height() / 2 : m_look.radius;
    if (const std::optional<QColor> fill = shownFill()) {
        p.setPen(Qt::NoPen);
        p.setBrush(*fill);
        p.drawRoundedRect(box, radius, radius);
    }
    if (m_look.stroke) {
        p.setPen(QPen(m_look.stroke(), 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half the 1 px pen so the hairline stays inside the edge. The radius shrinks by
        // the same amount, never below 0, so the corners stay concentric with the fill.
        const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal r = std::max<qreal>(0, radius - 0.5);
        p.drawRoundedRect(inner, r, r);
    }
    // Drawn after fill and stroke so the ring sits on top of them.
    if (const auto ring = focusRing())
        paintFocusRing(p, box, radius, *ring);
    // With content hidden, the background and focus ring are still drawn.
    if (m_contentHidden)
        return;

    QColor ink = m_look.ink ? m_look.ink() : Theme::instance().color(Theme::Role::Primary);
    if (!isEnabled())
        ink = Theme::withOpacity(ink, 0.45);
    const QFontMetricsF metrics(m_look.font);
    const bool hasSymbol = !m_look.symbol.isEmpty();
    // In compact mode with a symbol the title is not drawn.
    const bool hasText = !text().isEmpty() && !(m_compact && hasSymbol);
    const qreal textWidth = hasText ? metrics.horizontalAdvance(text()) : 0;
    const qreal contentWidth
        = (hasSymbol ? m_look.symbolSize : 0) + (hasSymbol && hasText ? m_look.spacing : 0) + textWidth;
    // The symbol-plus-title block is centred horizontally; x goes negative if the content is wider
    // than the button.
    qreal x = (width() - contentWidth) / 2;
    if (hasSymbol) {
        Symbol::paint(p, QRectF(x, (height() - m_look.symbolSize) / 2, m_look.symbolSize, m_look.symbolSize),
                      m_look.symbol, ink);
        x += m_look.symbolSize + (hasText ? m_look.spacing : 0);
    }
    if (hasText) {
        p.setFont(m_look.font);
        p.setPen(ink);
        // The text box is one pixel wider than the measured advance.
        p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   text());
    }
}

} // namespace ostrel::app
