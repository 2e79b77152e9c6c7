/*
 * Small themed widgets: tinted labels, rounded filled or outlined boxes, a symbol beside wrapping
 * text, a hand-painted tick box, a plain-text edit that sizes itself to its laid-out lines, and a
 * label-and-value row. Nothing caches a colour. Each widget that depends on the colour scheme
 * either reapplies its tint or repaints when `Theme::schemeChanged` fires, so a scheme switch
 * restyles existing widgets in place. `ValueLine` combines a `ThemedLabel` with a read-only
 * `WrappingText`, and `SymbolLine` combines a `SymbolLabel` with a `ThemedLabel`.
 */
#include "OstrelApp/metadata/MetadataStyle.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Typography.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel::app {

namespace {

constexpr qreal kBoxRadius = 8;
constexpr int kValueLabelWidth = 118;

} // namespace

ThemedLabel::ThemedLabel(const QString& text, const QFont& font, Tint tint, QWidget* parent)
    : QLabel(text, parent), m_tint(tint)
{
    // Plain text shows a value containing markup characters exactly as given, rather than as rich
    // text.
    setTextFormat(Qt::PlainText);
    setFont(font);
    applyTint();
    // `this` is the context object, so the connection ends when the label is destroyed.
    connect(&Theme::instance(), &Theme::schemeChanged, this, &ThemedLabel::applyTint);
}

void ThemedLabel::setTint(Tint tint)
{
    // An unchanged tint skips restyling.
    if (tint == m_tint)
        return;
    m_tint = tint;
    applyTint();
}

void ThemedLabel::applyTint()
{
    setTextColor(this, m_tint.textColor());
}

FilledBox::FilledBox(std::optional<Tint> fill, std::optional<Tint> stroke, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_stroke(stroke)
{
    // Colours are read from the tints in `paintEvent`, so a scheme change only needs a repaint.
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void FilledBox::setFill(std::optional<Tint> fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void FilledBox::setStroke(std::optional<Tint> stroke)
{
    if (stroke == m_stroke)
        return;
    m_stroke = stroke;
    update();
}

void FilledBox::paintEvent(QPaintEvent*)
{
    // With neither a fill nor a stroke, the box draws nothing and only groups its children.
    if (!m_fill && !m_stroke)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill->fillColor());
        p.drawRoundedRect(QRectF(rect()), kBoxRadius, kBoxRadius);
    }
    if (m_stroke) {
        // Inside the edge: the stroke's centre half a point in.
        p.setPen(QPen(m_stroke->fillColor(), 1));
        p.setBrush(Qt::NoBrush);
        // Insetting the rect by half a point keeps the 1-point pen inside the widget. For a 100×40
        // box, the stroke runs from 0 to 1 and from 99 to 100. The radius shrinks by the same half
        // point so the stroke follows the fill's curve.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius - 0.5, kBoxRadius - 0.5);
    }
}

SymbolLine::SymbolLine(const QString& symbol, const QString& text, qreal fontSize, Theme::Role role, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_text = new ThemedLabel(text, uiFont(fontSize), Tint{role, 1}, this);
    m_text->setWordWrap(true);
    m_symbol = new SymbolLabel(symbol, fontSize, role, this);
    // The symbol keeps to the first line of a text that wraps.
    m_symbol->setFixedHeight(m_text->fontMetrics().height());
    // Top alignment keeps the fixed-height symbol beside the first line when the text wraps.
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

QString SymbolLine::text() const
{
    return m_text->text();
}

void SymbolLine::setText(const QString& text)
{
    m_text->setText(text);
}

namespace {

// Side of the tick square, and the gap between the square and the text.
constexpr qreal kTickSide = 14;
constexpr qreal kTickGap = 6;

} // namespace

TickBox::TickBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

QSize TickBox::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Square, gap and text advance, rounded up, plus 2 for the box drawn from x=1. With a 50.3
    // text advance the width is ceil(70.3)+2 = 73. With a 15.2 font height the height is
    // ceil(15.2)+2 = 18.
    return QSize(int(std::ceil(kTickSide + kTickGap + metrics.horizontalAdvance(text()))) + 2,
                 int(std::ceil(std::max(kTickSide, metrics.height()))) + 2);
}

QSize TickBox::minimumSizeHint() const
{
    // The minimum equals the hint, so a layout never clips the label text.
    return sizeHint();
}

bool TickBox::hitButton(const QPoint& pos) const
{
    // The whole widget rect counts as the button, so a click on the text or the gap toggles it
    // too.
    return rect().contains(pos);
}

void TickBox::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    const bool enabled = isEnabled();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1, (height() - kTickSide) / 2, kTickSide, kTickSide);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        // Accent at full opacity, 0.8 while pressed, 0.4 when disabled.
        p.setBrush(Theme::withOpacity(theme.color(Theme::Role::Accent), enabled ? (isDown() ? 0.8 : 1) : 0.4));
        p.drawRoundedRect(box, 4, 4);
        // The check mark sits 2 points inside the square, 10×10 for the 14-point box.
        Symbol::paint(p, box.adjusted(2, 2, -2, -2), QStringLiteral("checkmark"), Qt::white);
    } else {
        p.setPen(QPen(theme.primaryFill(enabled ? 0.28 : 0.12), 1));
        p.setBrush(enabled ? theme.color(Theme::Role::ControlBackground) : theme.primaryFill(0.04));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    }
    if (hasFocus()) {
        // The focus ring surrounds the box 1.5 points out, in half-opacity accent.
        p.setPen(QPen(Theme::withOpacity(theme.color(Theme::Role::Accent), 0.5), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 5, 5);
    }
    p.setFont(font());
    p.setPen(theme.color(enabled ? Theme::Role::Primary : Theme::Role::Tertiary));
    // Text starts at 1 + 14 + 6 = 21 and takes the rest of the width.
    const qreal x = box.right() + kTickGap;
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

WrappingText::WrappingText(const QFont& font, std::optional<int> maxLines, QWidget* parent)
    : QPlainTextEdit(parent), m_maxLines(maxLines)
{
    setFont(font);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A line maximum can cut off text, so a scroll bar is allowed then. Without one, the height
    // grows to fit every line.
    setVerticalScrollBarPolicy(m_maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Fixed vertically: only `fitHeight` sets the height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab moves focus instead of inserting a tab character.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &WrappingText::fitHeight);
    // Rewrapping after a width or font change alters the line count without changing the text, so
    // the layout's size signal refits too.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &WrappingText::fitHeight);
    applyTint();
    connect(&Theme::instance(), &Theme::schemeChanged, this, &WrappingText::applyTint);
    fitHeight();
}

void WrappingText::setTint(Tint tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    applyTint();
}

void WrappingText::applyTint()
{
    // The application style sheet frames every text edit and gives it the primary colour; these
    // are bare (their well is painted behind them) and coloured by their tint.
    const QColor c = m_tint.textColor();
    setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; background: transparent; padding: 0;"
                                 " color: rgba(%1, %2, %3, %4); }")
                      .arg(c.red())
                      .arg(c.green())
                      .arg(c.blue())
                      .arg(c.alphaF(), 0, 'f', 3));
}

QSize WrappingText::sizeHint() const
{
    // The preferred height is the fitted fixed height, not the text edit's default.
    return QSize(QPlainTextEdit::sizeHint().width(), height());
}

QSize WrappingText::minimumSizeHint() const
{
    return QSize(40, height());
}

void WrappingText::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width rewraps the text, so the height is fitted again.
    fitHeight();
}

void WrappingText::fitHeight()
{
    // The height of the first lines as laid out (all of them without a maximum).
    const int wanted = m_maxLines ? *m_maxLines : std::numeric_limits<int>::max();
    qreal height = 0;
    int lines = 0;
    // Counts visual lines, not blocks, across blocks until the maximum is reached.
    for (QTextBlock block = document()->begin(); block.isValid() && lines < wanted; block = block.next()) {
        const QRectF bounds = blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        // A block not yet laid out counts as one line of its bounding height.
        if (!layout || layout->lineCount() == 0) {
            height += bounds.height();
            ++lines;
            continue;
        }
        for (int i = 0; i < layout->lineCount() && lines < wanted; ++i, ++lines)
            height += layout->lineAt(i).height();
    }
    // When no line was counted, as with a maximum of zero, one font line keeps the edit from
    // collapsing.
    if (lines == 0)
        height = QFontMetricsF(font()).height();
    // The sum is rounded up and 1 is added: two lines of 15.4 give ceil(30.8)+1 = 32.
    const int fitted = int(std::ceil(height)) + 1;
    // `setFixedHeight` causes a resize, which calls back into `fitHeight`. Comparing first stops
    // it from resizing again.
    if (fitted != this->height())
        setFixedHeight(fitted);
}

ValueLine::ValueLine(const QString& label, const QString& value, bool muted, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_label = new ThemedLabel(label, uiFont(10.5), Tint{Theme::Role::Tertiary, 1}, this);
    m_label->setObjectName(QStringLiteral("valueLabel"));
    // A fixed label width lines up the values of stacked rows.
    m_label->setFixedWidth(kValueLabelWidth);
    m_label->setWordWrap(true);
    row->addWidget(m_label, 0, Qt::AlignTop);
    m_value = new WrappingText(uiFont(12), std::nullopt, this);
    m_value->setObjectName(QStringLiteral("value"));
    m_value->setReadOnly(true);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(m_value, 1, Qt::AlignTop);
    setValue(value, muted);
}

void ValueLine::setValue(const QString& value, bool muted)
{
    // The value as given is kept, even when the edit shows the "empty" placeholder instead.
    m_text = value;
    m_muted = muted;
    // An empty value shows "empty" in the regular font and tertiary tint. Other values are shown
    // monospaced, in secondary when muted, else primary.
    if (value.isEmpty()) {
        m_value->setFont(uiFont(12));
        m_value->setTint(Tint{Theme::Role::Tertiary, 1});
        m_value->setPlainText(QStringLiteral("empty"));
    } else {
        m_value->setFont(uiFont(12, FontWeight::Regular, FontDesign::Monospaced));
        m_value->setTint(Tint{muted ? Theme::Role::Secondary : Theme::Role::Primary, 1});
        m_value->setPlainText(value);
    }
}

// Returns what is displayed, so an empty value reads as "empty" here.
QString ValueLine::shownText() const
{
    return m_value->toPlainText();
}

} // namespace ostrel::app
