/*
 * Paints a borderless button as a symbol followed by its text in the accent colour, and sizes
 * itself to exactly that: a 12-unit symbol, a 4-unit gap and the text, starting 1 unit in from the
 * left.
 */
#include "OstrelApp/settings/LinkButton.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ostrel::app {

namespace {

constexpr qreal kSymbol = 12;
constexpr qreal kGap = 4;

} // namespace

LinkButton::LinkButton(const QString& text, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(text);
    setProperty("symbol", symbol);
    setFont(uiFont(11.5, FontWeight::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // Colours are read at paint time, so a scheme change only needs a repaint.
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

QSize LinkButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Width is symbol plus gap plus text advance, rounded up, plus 2; height is the taller of
    // symbol and font line, rounded up, plus 4. For example, a text advance of 80.3 gives
    // ceil(96.3) + 2 = 99.
    return QSize(int(std::ceil(kSymbol + kGap + metrics.horizontalAdvance(text()))) + 2,
                 int(std::ceil(std::max(kSymbol, metrics.height()))) + 4);
}

void LinkButton::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    QColor ink = theme.color(Theme::Role::Accent);
    // While pressed, the button draws in a darker accent.
    if (isDown())
        ink = ink.darker(120);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Symbol::paint(p, QRectF(1, (height() - kSymbol) / 2, kSymbol, kSymbol), m_symbol, ink);
    QFont f = font();
    // The underline marks both hover and keyboard focus; it is the only focus cue this button
    // draws.
    f.setUnderline(underMouse() || hasFocus());
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(1 + kSymbol + kGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace ostrel::app
