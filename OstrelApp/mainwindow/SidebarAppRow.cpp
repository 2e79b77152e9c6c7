/*
 * Builds and paints one sidebar app row: an icon, an elided name, a status label and a spinner
 * laid over a button that takes every click, with the row's fill and focus ring painted beneath
 * them. setState stores a new State and runs applyState, which rewrites the name, its font, the
 * status text, colour and tooltip, and the spinner's visibility; a theme scheme change runs
 * applyState again. Enter and leave events animate a hover level between 0 and 1, which fill()
 * scales the hover tint by, and each animation step repaints the row.
 */
#include "OstrelApp/mainwindow/SidebarAppRow.h"

#include "OstrelApp/design/AppIcon.h"
#include "OstrelApp/design/ElidedLabel.h"
#include "OstrelApp/design/Motion.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ostrel::app {

namespace {

constexpr qreal kIconSize = 22;
constexpr qreal kRadius = 8;
// A selected row always uses the full 0.09 fill; hover uses 0.045 times the animated level, so a
// hover halfway through its fade gives 0.0225.
constexpr qreal kSelectedFill = 0.09;
constexpr qreal kHoverFill = 0.045;
constexpr qreal kFocusRing = 0.6;

} // namespace

SidebarAppRow::SidebarAppRow(const State& state, std::shared_ptr<ImageLoader> images, QWidget* parent)
    : QAbstractButton(parent), m_state(state)
{
    setObjectName(QStringLiteral("appRow"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    // The image loader moves into the icon; the row keeps no copy of it.
    m_icon = new AppIcon(state.app, kIconSize, std::move(images), this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_name = new ElidedLabel(QString(), this);
    m_name->setObjectName(QStringLiteral("appName"));
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    // A flexible space of at least 4 keeps the status at the trailing edge.
    row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextFormat(Qt::PlainText);
    row->addWidget(m_status, 0, Qt::AlignVCenter);
    m_spinner = new Spinner(Spinner::Size::Small, this);
    m_spinner->setObjectName(QStringLiteral("discoverySpinner"));
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    // The children only show; the button underneath takes every click.
    for (QWidget* child : {static_cast<QWidget*>(m_icon), static_cast<QWidget*>(m_name),
                           static_cast<QWidget*>(m_status), static_cast<QWidget*>(m_spinner)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_hoverLevel = new AnimatedValue(0, this);
    connect(m_hoverLevel, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));

    applyState();
    connect(&Theme::instance(), &Theme::schemeChanged, this, &SidebarAppRow::applyState);
}

void SidebarAppRow::setState(const State& state)
{
    // Equal states skip the work, so repeated identical calls neither relayout nor repaint.
    if (state == m_state)
        return;
    // The icon is only reset when the app itself differs, because a change of count, progress,
    // summary or selection leaves the app the same.
    if (state.app != m_state.app)
        m_icon->setApp(state.app);
    m_state = state;
    applyState();
}

QString SidebarAppRow::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

void SidebarAppRow::applyState()
{
    const Theme& theme = Theme::instance();
    const State& s = m_state;
    const QString name = QString::fromStdString(s.app.name);
    m_name->setText(name);
    m_name->setFont(uiFont(13, s.selected ? FontWeight::Semibold : FontWeight::Regular));
    setTextColor(m_name, theme.color(Theme::Role::Primary));
    setAccessibleName(name);

    QString status;
    QString tooltip;
    QColor color;
    qreal size = 10;
    // Discovery progress wins over a finished summary, which wins over the keyword count; a count
    // of 0 with neither leaves the status empty.
    if (s.discovery) {
        // A total below 1 shows an ellipsis; otherwise, for example, 3 checked of 40 shows "3/40".
        status = s.discovery->total < 1
                     ? QStringLiteral("\u2026")
                     : QStringLiteral("%1/%2").arg(s.discovery->checked).arg(s.discovery->total);
        color = theme.color(Theme::Role::Accent);
    } else if (s.summary) {
        status = QStringLiteral("\u2713 %1 of %2 rank").arg(s.summary->found).arg(s.summary->checked);
        // A summary with 0 found uses the secondary colour and any other uses the win colour, as
        // in "✓ 5 of 40 rank".
        color = theme.color(s.summary->found < 1 ? Theme::Role::Secondary : Theme::Role::Win);
        tooltip = QStringLiteral("Checked %1 candidate keywords from the App Store listing; the app ranks in the "
                                 "top 200 for %2.")
                      .arg(s.summary->checked)
                      .arg(s.summary->found);
    } else if (s.count >= 1) {
        status = QString::number(s.count);
        color = theme.color(s.selected ? Theme::Role::Secondary : Theme::Role::Tertiary);
        size = 11;
    }
    m_status->setText(status);
    m_status->setToolTip(tooltip);
    m_status->setFont(uiFont(size));
    setTextColor(m_status, color);
    // An empty status hides the label, and statusText then returns an empty string.
    m_status->setVisible(!status.isEmpty());
    m_spinner->setVisible(s.discovery.has_value());
    // A tooltip on the status alone would never show: the label lets the pointer through.
    setToolTip(tooltip);
    update();
}

qreal SidebarAppRow::hoverLevel() const
{
    return m_hoverLevel->value();
}

QColor SidebarAppRow::fill() const
{
    return Theme::instance().primaryFill(m_state.selected ? kSelectedFill : kHoverFill * m_hoverLevel->value());
}

std::optional<FocusRing> SidebarAppRow::focusRing() const
{
    // Only the keyboard brings focus here (Tab, the arrows): a ring in the accent says where it is.
    if (!hasFocus())
        return std::nullopt;
    return FocusRing{Theme::withOpacity(Theme::instance().color(Theme::Role::Accent), kFocusRing), fill(), false};
}

void SidebarAppRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A fully transparent fill is skipped, so an unselected row that is not hovered paints only
    // its ring, if it has focus.
    if (const QColor fill = this->fill(); fill.alpha() > 0) {
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    }
    if (const auto ring = focusRing())
        paintFocusRing(p, QRectF(rect()), kRadius, *ring, 1.5);
}

void SidebarAppRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hover = true;
    // m_hover flips at once, while the level eases toward 1 over 0.12, so isHovered and hoverLevel
    // can disagree during the fade.
    m_hoverLevel->animateTo(1, Motion::easeOut(0.12));
}

void SidebarAppRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover = false;
    m_hoverLevel->animateTo(0, Motion::easeOut(0.12));
}

} // namespace ostrel::app
