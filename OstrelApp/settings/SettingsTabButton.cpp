/*
 * Draws a checkable settings tab with its symbol centred above the label, a rounded translucent
 * plate when checked or hovered, and an accent ring while the keyboard holds the focus. The ring
 * depends on a window-wide attribute that Qt sets when the keyboard moves the focus and that a
 * mouse press on any tab clears, so the tabs of one window share that state. Repaints follow theme
 * scheme changes.
 */
#include "OstrelApp/settings/SettingsTabButton.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace ostrel::app {

namespace {

// Side of the square symbol box; paintEvent places it 7 px from the top and the label 3 px under
// it, at 7 + 20 + 3 = 30 px.
constexpr qreal kTabSymbol = 20;

} // namespace

SettingsTabButton::SettingsTabButton(const QString& label, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(label);
    setProperty("symbol", symbol);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFont(uiFont(11, FontWeight::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // qOverload picks the no-argument update(), so a scheme change simply repaints with the new
    // theme colours.
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

QSize SettingsTabButton::sizeHint() const
{
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    // Text advance plus 10 px each side, at least 72 and rounded up: a 40.3 px label gives 72, a
    // 70.2 px label gives ceil(90.2) = 91; the height is always 50.
    return QSize(int(std::ceil(std::max<qreal>(72, textWidth + 20))), 50);
}

bool SettingsTabButton::showsFocusRing() const
{
    // Qt marks the window when Tab, Shift+Tab or a shortcut moves the focus.
    return hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void SettingsTabButton::mousePressEvent(QMouseEvent* event)
{
    // The pointer is in use now: no ring, here or on the tab the focus leaves, until the keyboard
    // moves the focus again.
    window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    // Cleared on the window rather than on this tab, so showsFocusRing() turns false for every tab
    // until the next keyboard focus move.
    QAbstractButton::mousePressEvent(event);
}

void SettingsTabButton::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset 1 px so the antialiased plate edges and the ring stay inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isChecked() || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.primaryFill(isChecked() ? 0.07 : 0.04));
        p.drawRoundedRect(box, 8, 8);
    }
    if (showsFocusRing()) {
        p.setPen(QPen(Theme::withOpacity(theme.color(Theme::Role::Accent), 0.5), 1.5));
        p.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 px pen so the stroke lies along the plate's edge, with the radius
        // reduced to match.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
    }
    const QColor ink = isChecked() ? theme.color(Theme::Role::Accent) : theme.color(Theme::Role::Secondary);
    Symbol::paint(p, QRectF((width() - kTabSymbol) / 2, 7, kTabSymbol, kTabSymbol), m_symbol, ink);
    p.setFont(font());
    p.setPen(ink);
    p.drawText(QRectF(0, 7 + kTabSymbol + 3, width(), height() - 7 - kTabSymbol - 3), Qt::AlignHCenter | Qt::AlignTop,
               text());
}

} // namespace ostrel::app
