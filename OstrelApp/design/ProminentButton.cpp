/*
 * Paints a rounded push button filled with a theme colour, with white text and an optional symbol,
 * and sizes itself exactly to that content. The size preset picks one Metrics row, which sizeHint
 * and paintEvent both read so the measured and drawn layouts agree. fill() folds the tint and the
 * enabled, pressed and hover states into one colour, used both for painting and for choosing the
 * focus ring.
 */
#include "OstrelApp/design/ProminentButton.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ostrel::app {

namespace {

// Per-size layout in logical pixels: side padding, fixed height, corner radius, symbol side and
// the gap between symbol and text.
struct Metrics {
    qreal padH, height, radius, symbol, gap;
};

constexpr Metrics kSmall{10, 22, 6, 11, 5};
constexpr Metrics kRegular{14, 28, 8, 13, 6};

} // namespace

ProminentButton::ProminentButton(const QString& text, Size size, QWidget* parent)
    : QPushButton(text, parent), m_size(size)
{
    // Keeps focus alone from making it a dialog's default button; owners opt in with setDefault.
    setAutoDefault(false);
    setDefault(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(buttonFont());
    // Makes Qt repaint on mouse enter and leave, which the hover shade in fill() relies on.
    setAttribute(Qt::WA_Hover);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void ProminentButton::setTint(Theme::Role tint)
{
    m_tint = tint;
    update();
}

void ProminentButton::setSymbol(const QString& name)
{
    m_symbol = name;
    setProperty("symbol", name);
    // A symbol adds its side and gap to sizeHint, so the layout must measure again.
    updateGeometry();
    update();
}

QFont ProminentButton::buttonFont() const
{
    return m_size == Size::Small ? uiFont(11.5, FontWeight::Medium) : uiFont(13, FontWeight::Medium);
}

qreal ProminentButton::symbolSize() const
{
    return m_size == Size::Small ? kSmall.symbol : kRegular.symbol;
}

QSize ProminentButton::sizeHint() const
{
    const Metrics& m = m_size == Size::Small ? kSmall : kRegular;
    qreal width = QFontMetricsF(buttonFont()).horizontalAdvance(text()) + 2 * m.padH;
    if (!m_symbol.isEmpty())
        width += m.symbol + m.gap;
    return QSize(int(std::ceil(width)), int(m.height));
}

QSize ProminentButton::minimumSizeHint() const
{
    return sizeHint();
}

QColor ProminentButton::fill() const
{
    const Theme& theme = Theme::instance();
    if (!isEnabled())
        return theme.primaryFill(0.06);
    const QColor fill = theme.color(m_tint);
    // Pressed is tested before hover, so a button held under the mouse shows the darker shade.
    if (isDown())
        return fill.darker(115);
    if (underMouse())
        return fill.lighter(108);
    return fill;
}

std::optional<FocusRing> ProminentButton::focusRing() const
{
    // The accent ring of the bordered buttons would vanish on the accent fill.
    if (!hasKeyboardFocus(this))
        return std::nullopt;
    return isEnabled() ? focusRingOnFill(fill()) : focusRingOver(fill());
}

void ProminentButton::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    const Metrics& m = m_size == Size::Small ? kSmall : kRegular;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QColor ink = isEnabled() ? QColor(Qt::white) : theme.color(Theme::Role::Tertiary);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    p.drawRoundedRect(box, m.radius, m.radius);
    if (const auto ring = focusRing())
        paintFocusRing(p, box, m.radius, *ring);

    const QFont font = buttonFont();
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text());
    const qreal symbolWidth = m_symbol.isEmpty() ? 0 : m.symbol + m.gap;
    // Centres symbol and text together: Regular with 60 px of text and a symbol is ceil(60 + 28 +
    // 19) = 107 wide, so x = (107 − 60 − 19) / 2 = 14, the side padding.
    qreal x = (width() - textWidth - symbolWidth) / 2;
    if (!m_symbol.isEmpty()) {
        Symbol::paint(p, QRectF(x, (height() - m.symbol) / 2, m.symbol, m.symbol), m_symbol, ink);
        x += symbolWidth;
    }
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace ostrel::app
