/*
 * Draws a segmented control: checkable Segment buttons, which never take focus, sit in an
 * exclusive QButtonGroup laid out on a rounded track. The picker paints the track, a focus ring
 * and the hairlines, while each segment paints its own tile and label. The first segment is
 * checked at construction. Clicks (idClicked) and the Left/Right arrow keys on the picker emit
 * currentIndexChanged, whereas setCurrentIndex checks silently. Toggles and theme scheme changes
 * trigger repaints.
 */
#include "OstrelApp/sheets/SegmentedPicker.h"

#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace ostrel::app {

namespace {

constexpr qreal kTrackRadius = 7;
constexpr qreal kSegmentRadius = 5.5;
constexpr int kInset = 2;
// The whole track is 24 tall; each segment is 24 - 2 × 2 = 20 tall, filling the track between its
// insets.
constexpr int kHeight = 24;

} // namespace

class SegmentedPicker::Segment : public QAbstractButton {
public:
    Segment(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        // No focus on segments, so focus and the arrow keys land on the picker itself.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(kHeight - 2 * kInset);
        setFont(uiFont(12, FontWeight::Medium));
        connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& theme = Theme::instance();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps antialiased edges inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            // The chosen segment is a raised tile: a faint shadow line under a control-coloured face.
            p.setPen(Qt::NoPen);
            if (theme.isDark()) {
                p.setBrush(theme.primaryFill(0.14));
            } else {
                p.setBrush(theme.primaryFill(0.1));
                // The shadow is drawn 0.5 lower first and the face on top of it, leaving a sliver
                // below; in dark schemes there is only the translucent face.
                p.drawRoundedRect(box.translated(0, 0.5), kSegmentRadius, kSegmentRadius);
                p.setBrush(theme.color(Theme::Role::ControlBackground));
            }
            p.drawRoundedRect(box, kSegmentRadius, kSegmentRadius);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.primaryFill(0.04));
            p.drawRoundedRect(box, kSegmentRadius, kSegmentRadius);
        }
        p.setFont(font());
        p.setPen(theme.color(isChecked() ? Theme::Role::Primary : Theme::Role::Secondary));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

SegmentedPicker::SegmentedPicker(const QStringList& labels, QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(kInset);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels[i], this);
        // Ids equal label positions, so checkedId is the current index.
        m_group->addButton(segment, i);
        row->addWidget(segment);
    }
    // With no labels nothing is checked and currentIndex() gives -1.
    if (!labels.isEmpty())
        m_group->button(0)->setChecked(true);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit currentIndexChanged(id); });
    // The hairlines between segments follow the choice.
    connect(m_group, &QButtonGroup::idToggled, this, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

int SegmentedPicker::currentIndex() const
{
    return m_group->checkedId();
}

void SegmentedPicker::setCurrentIndex(int index)
{
    // An index without a segment is ignored.
    if (QAbstractButton* button = m_group->button(index))
        button->setChecked(true);
}

QList<QAbstractButton*> SegmentedPicker::segments() const
{
    return m_group->buttons();
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event)
{
    // Left gives -1, Right +1, any other key 0.
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    const int next = currentIndex() + step;
    // At an end (e.g. Left at index 0 gives -1, which has no button) or for other keys the event
    // goes to the base class; with nothing checked, Right picks index 0.
    if (step == 0 || !m_group->button(next)) {
        QWidget::keyPressEvent(event);
        return;
    }
    setCurrentIndex(next);
    emit currentIndexChanged(next);
}

void SegmentedPicker::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Focus from a click or from code gives no ring; only Tab and Backtab set the flag.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
}

void SegmentedPicker::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Repaints to remove the focus ring.
    update();
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.primaryFill(0.06));
    p.drawRoundedRect(QRectF(rect()), kTrackRadius, kTrackRadius);
    // The ring is for keyboard users: a sheet that gives the picker focus on opening shows none.
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(Theme::withOpacity(theme.color(Theme::Role::Accent), 0.6), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTrackRadius, kTrackRadius);
    }
    // Hairlines between two segments that are both unchosen.
    const auto buttons = m_group->buttons();
    p.setPen(QPen(theme.primaryFill(0.12), 1));
    for (int i = 1; i < buttons.size(); ++i) {
        if (buttons[i]->isChecked() || buttons[i - 1]->isChecked())
            continue;
        // geometry().right() is the last pixel inside, so right() + 1 starts the gap; e.g. right
        // 99 and left 102 put the line at (99 + 102 + 1) / 2 = 101.
        const qreal x = (buttons[i - 1]->geometry().right() + buttons[i]->geometry().left() + 1) / 2.0;
        // The line stops 6 px short of the top and bottom.
        p.drawLine(QPointF(x, 6), QPointF(x, height() - 6));
    }
}

} // namespace ostrel::app
