#include "OstrelApp/design/HoverRow.h"

#include "OstrelApp/design/Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace ostrel::app {

namespace {

constexpr qreal kHoverFill = 0.05;

} // namespace

HoverRow::HoverRow(qreal radius, QWidget* parent) : QAbstractButton(parent), m_radius(radius)
{
    setAttribute(Qt::WA_Hover);
    // Only the keyboard moves the focus here: a click acts and leaves the focus where it is.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HoverRow::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    litChanged();
    update();
}

std::optional<FocusRing> HoverRow::focusRing() const
{
    // The row takes the focus from the keyboard alone, so any focus is the keyboard's.
    if (!hasFocus())
        return std::nullopt;
    return focusRingOver(Theme::instance().primaryFill(kHoverFill));
}

void HoverRow::paintEvent(QPaintEvent*)
{
    if (!isLit())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::instance().primaryFill(kHoverFill));
    const QRectF box(rect());
    p.drawRoundedRect(box, m_radius, m_radius);
    if (const auto ring = focusRing())
        paintFocusRing(p, box, m_radius, *ring);
}

void HoverRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHover(true);
}

void HoverRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHover(false);
}

void HoverRow::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    litChanged();
    update();
    // A row the keyboard reaches below the fold of a short list comes into view.
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(above)) {
            area->ensureWidgetVisible(this, 0, 0);
            break;
        }
    }
}

void HoverRow::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    litChanged();
    update();
}

void HoverRow::keyPressEvent(QKeyEvent* event)
{
    // Outside a dialog's buttons, a focused button takes only Space; a row takes Return as well.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        click();
    else
        QAbstractButton::keyPressEvent(event);
}

RowWalk::RowWalk(QWidget* field, QObject* parent) : QObject(parent), m_field(field)
{
    m_field->installEventFilter(this);
}

void RowWalk::clear()
{
    const bool rowFocused = std::any_of(m_rows.begin(), m_rows.end(),
                                        [](const QPointer<HoverRow>& row) { return row && row->hasFocus(); });
    m_rows.clear();
    if (rowFocused)
        m_field->setFocus(Qt::OtherFocusReason);
}

void RowWalk::add(HoverRow* row)
{
    QWidget* previous = m_field;
    for (auto last = m_rows.rbegin(); last != m_rows.rend(); ++last) {
        if (*last) {
            previous = *last;
            break;
        }
    }
    QWidget::setTabOrder(previous, row);
    row->installEventFilter(this);
    m_rows.emplace_back(row);
}

bool RowWalk::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && walk(watched, *static_cast<QKeyEvent*>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

bool RowWalk::walk(QObject* from, const QKeyEvent& key)
{
    // (The keys never reach the list on their own: the scroll area they are in would scroll.)
    const bool down = key.key() == Qt::Key_Down;
    if ((!down && key.key() != Qt::Key_Up) || (key.modifiers() | Qt::KeypadModifier) != Qt::KeypadModifier)
        return false;
    std::vector<HoverRow*> rows;
    for (const QPointer<HoverRow>& row : m_rows) {
        if (row)
            rows.push_back(row);
    }
    const auto row = std::find(rows.begin(), rows.end(), from);
    if (row == rows.end() && from != m_field)
        return false;
    const int at = row == rows.end() ? -1 : int(row - rows.begin());
    const int to = std::clamp(at + (down ? 1 : -1), -1, int(rows.size()) - 1);
    if (to < 0)
        m_field->setFocus(Qt::OtherFocusReason);
    else
        rows[std::size_t(to)]->setFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace ostrel::app
