#include "OstrelApp/sheets/SheetParts.h"

#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/sheets/ErrorText.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace ostrel::app {

namespace {

const char* const kToneRole = "toneRole";
const char* const kToneOpacity = "toneOpacity";

void applyTone(QLabel* label)
{
    const auto role = Theme::Role(label->property(kToneRole).toInt());
    const qreal opacity = label->property(kToneOpacity).toReal();
    setTextColor(label, Theme::withOpacity(Theme::instance().color(role), opacity));
}

} // namespace

void setTone(QLabel* label, Theme::Role role, qreal opacity)
{
    const bool following = label->property(kToneRole).isValid();
    label->setProperty(kToneRole, int(role));
    label->setProperty(kToneOpacity, opacity);
    applyTone(label);
    if (!following)
        QObject::connect(&Theme::instance(), &Theme::schemeChanged, label, [label] { applyTone(label); });
}

std::optional<Theme::Role> toneOf(const QLabel* label)
{
    const QVariant role = label->property(kToneRole);
    if (!role.isValid())
        return std::nullopt;
    return Theme::Role(role.toInt());
}

QLabel* makeLabel(const QString& text, const QFont& font, Theme::Role role, QWidget* parent, qreal opacity)
{
    auto* label = new QLabel(text, parent);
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
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTone(this, role);
}

QSize WrappingLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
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
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTone(this, role);
}

void CapsuleLabel::setRole(Theme::Role role)
{
    m_role = role;
    setTone(this, role);
    update();
}

void CapsuleLabel::paintEvent(QPaintEvent* event)
{
    if (m_fillOpacity > 0) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::instance().color(m_role), m_fillOpacity));
        const QRectF box(rect());
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    QLabel::paintEvent(event);
}

RoundedPanel::RoundedPanel(qreal radius, qreal fillOpacity, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_fillOpacity(fillOpacity)
{
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::instance().primaryFill(m_fillOpacity));
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

EmptyState::EmptyState(const QString& symbol, qreal symbolSize, Theme::Role symbolRole, int spacing, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    column->addStretch(1);
    m_lines = new QVBoxLayout;
    m_lines->setSpacing(spacing);
    m_lines->addWidget(new SymbolLabel(symbol, symbolSize, symbolRole, this), 0, Qt::AlignHCenter);
    column->addLayout(m_lines);
    m_error = new ErrorText(std::nullopt, this);
    m_error->setObjectName(QStringLiteral("loadError"));
    m_error->setContentsMargins(0, 10, 0, 0);
    column->addLayout(centredBand(m_error));
    column->addStretch(1);
}

QLabel* EmptyState::addLine(const QString& text, const QFont& font, Theme::Role role, int maxWidth)
{
    // The line takes the whole width (up to its maximum, centred) and centres its lines in it.
    auto* line = new WrappingLabel(text, font, role, this);
    line->setAlignment(Qt::AlignCenter);
    if (maxWidth > 0)
        line->setMaximumWidth(maxWidth);
    auto* band = new QHBoxLayout;
    band->setContentsMargins(0, 0, 0, 0);
    band->addStretch(0);
    band->addWidget(line, 1);
    band->addStretch(0);
    m_lines->addLayout(band);
    return line;
}

void EmptyState::setError(std::optional<QString> message)
{
    m_error->setMessage(std::move(message));
}

QHBoxLayout* centredBand(QWidget* widget)
{
    auto* band = new QHBoxLayout;
    band->setContentsMargins(0, 0, 0, 0);
    band->addStretch(1);
    band->addWidget(widget);
    band->addStretch(1);
    return band;
}

QPushButton* makeDoneButton(QDialog* sheet, bool isDefault, QWidget* parent)
{
    auto* done = new QPushButton(QStringLiteral("Done"), parent);
    done->setObjectName(QStringLiteral("done"));
    done->setAutoDefault(false);
    done->setDefault(isDefault);
    QObject::connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    return done;
}

QString loadErrorText(const char* description)
{
    return QStringLiteral("Couldn't load: ") + QString::fromUtf8(description);
}

} // namespace ostrel::app
