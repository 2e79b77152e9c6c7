/*
 * Implements a widget that paints one named symbol, centred in a square glyph box, in a theme
 * role's colour at an opacity; the colour is looked up at each paint. The setters store the new
 * name or colour and repaint only when something changed, and a scheme change also repaints.
 */
#include "OstrelApp/design/SymbolLabel.h"

#include "OstrelApp/design/Symbol.h"

#include <QPainter>

#include <cmath>

namespace ostrel::app {

SymbolLabel::SymbolLabel(const QString& name, qreal glyphSize, Theme::Role role, QWidget* parent)
    : QWidget(parent), m_name(name), m_glyphSize(glyphSize), m_role(role)
{
    setProperty("symbol", name);
    // The fixed size is the hint, the glyph size rounded up: 13.5 gives a 14 × 14 widget.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void SymbolLabel::setSymbol(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    setProperty("symbol", name);
    update();
}

void SymbolLabel::setColor(Theme::Role role, qreal opacity)
{
    if (role == m_role && opacity == m_opacity)
        return;
    m_role = role;
    m_opacity = opacity;
    update();
}

QSize SymbolLabel::sizeHint() const
{
    const int side = int(std::ceil(m_glyphSize));
    return QSize(side, side);
}

void SymbolLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The box is centred, so a widget made larger than the glyph frames it evenly.
    const QRectF box(QPointF((width() - m_glyphSize) / 2, (height() - m_glyphSize) / 2), QSizeF(m_glyphSize, m_glyphSize));
    Symbol::paint(p, box, m_name, Theme::withOpacity(Theme::instance().color(m_role), m_opacity));
}

} // namespace ostrel::app
