/*
 * Stores a label's colour role and opacity as dynamic properties, colours its text with that
 * role's theme colour, and colours it again on every scheme change. setTone is the single entry
 * point, used by makeLabel, WrappingLabel and CapsuleLabel, and toneOf reads the stored role back.
 * WrappingLabel reports the height its wrapped lines need at its current width. CapsuleLabel
 * paints a rounded fill behind its text before QLabel draws the text.
 */
#include "OstrelApp/design/Labels.h"

#include "OstrelApp/design/TextColor.h"

#include <QPainter>
#include <QResizeEvent>

namespace ostrel::app {

namespace {

// Dynamic property names. A label that has kToneRole set already follows the scheme.
const char* const kToneRole = "toneRole";
const char* const kToneOpacity = "toneOpacity";

void applyTone(QLabel* label)
{
    // The role is kept as an int inside the QVariant and is cast back to the enum here.
    const auto role = Theme::Role(label->property(kToneRole).toInt());
    const qreal opacity = label->property(kToneOpacity).toReal();
    setTextColor(label, Theme::withOpacity(Theme::instance().color(role), opacity));
}

} // namespace

void setTone(QLabel* label, Theme::Role role, qreal opacity)
{
    // Checked before the properties are written. A second setTone on the same label then only
    // changes role and opacity and adds no second schemeChanged handler. The one handler reads the
    // properties each time, so it picks up the latest values.
    const bool following = label->property(kToneRole).isValid();
    label->setProperty(kToneRole, int(role));
    label->setProperty(kToneOpacity, opacity);
    applyTone(label);
    // The label is the connection's context, so the handler is dropped when the label is
    // destroyed.
    if (!following)
        QObject::connect(&Theme::instance(), &Theme::schemeChanged, label, [label] { applyTone(label); });
}

std::optional<Theme::Role> toneOf(const QLabel* label)
{
    // An invalid QVariant means setTone never ran on this label.
    const QVariant role = label->property(kToneRole);
    if (!role.isValid())
        return std::nullopt;
    return Theme::Role(role.toInt());
}

QLabel* makeLabel(const QString& text, const QFont& font, Theme::Role role, QWidget* parent, qreal opacity)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so text passed in is never read as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTone(label, role, opacity);
    return label;
}

WrappingLabel::WrappingLabel(const QString& text, const QFont& font, Theme::Role role, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width makes layouts ask heightForWidth for the wrapped height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTone(this, role);
}

QSize WrappingLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    // Before the first resize the width is 0 and the base hint stands. After that, the height is
    // the one the lines need at the present width.
    if (width() > 0)
        hint.setHeight(heightForWidth(width()));
    return hint;
}

QSize WrappingLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    if (width() > 0)
        hint.setHeight(heightForWidth(width()));
    return hint;
}

void WrappingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Only a width change alters the wrapped height. updateGeometry makes the layout ask sizeHint
    // again, which now measures at the new width.
    if (event->oldSize().width() != width())
        updateGeometry();
}

CapsuleLabel::CapsuleLabel(const QString& text, const QFont& font, Theme::Role role, qreal fillOpacity,
                           QMargins padding, QWidget* parent)
    : QLabel(text, parent), m_role(role), m_fillOpacity(fillOpacity)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setContentsMargins(padding);
    setAlignment(Qt::AlignCenter);
    // The capsule keeps the size of its text plus padding.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTone(this, role);
}

void CapsuleLabel::setRole(Theme::Role role)
{
    m_role = role;
    setTone(this, role);
    // Repaints so the fill takes the new role's colour as well as the text.
    update();
}

void CapsuleLabel::paintEvent(QPaintEvent* event)
{
    // A fill opacity of 0 or below draws no capsule, and the widget paints as a plain label.
    if (m_fillOpacity > 0) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::instance().color(m_role), m_fillOpacity));
        const QRectF box(rect());
        // A radius of half the height gives fully round ends; for example, a 20 px tall box gets
        // 10 px radii. The painter ends with this block, before QLabel::paintEvent draws the text
        // over the fill.
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    QLabel::paintEvent(event);
}

} // namespace ostrel::app
