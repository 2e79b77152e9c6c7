/*
 * Lays out a symbol tile beside a caption and a figure, with two nested helper widgets doing the
 * drawing and the fitting. Tile paints a gradient rounded square with a white symbol; Figure
 * shrinks its own font to its width instead of eliding. setValue snapshots the old figure before
 * swapping the text so Motion can cross-fade between them. Colours come from applyColors, rerun on
 * every scheme change and tint change.
 */
#include "OstrelApp/design/StatCard.h"

#include "OstrelApp/design/ElidedLabel.h"
#include "OstrelApp/design/Motion.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelKit/base/UnicodeText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace ostrel::app {

namespace {

constexpr int kTileSide = 30;
constexpr qreal kTileRadius = 8;
constexpr qreal kTileSymbol = 13;
constexpr int kValueRise = 6;
constexpr qreal kFigureSize = 18;

QFont figureFont(qreal size)
{
    return uiFont(size, FontWeight::Semibold);
}

} // namespace

// The figure on one line at the largest size of its font, up to kFigureSize, that fits its width.
// It keeps the full size's height, so the card's height does not follow the width.
class StatCard::Figure : public QLabel {
public:
    Figure(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFont(figureFont(kFigureSize));
    }

    void setFigure(const QString& text)
    {
        setText(text);
        fit();
    }

    QSize sizeHint() const override
    {
        // Reports the unshrunk size, so layouts offer the figure the width it would need at full
        // size.
        const QFontMetrics full(figureFont(kFigureSize));
        return {full.horizontalAdvance(text()), full.height()};
    }
    // A zero minimum width lets the card narrow; fit() then absorbs the shortfall.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        // A new style sheet (a scheme change) gives the label its full font back.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fit();
    }

private:
    void fit()
    {
        const int room = contentsRect().width();
        qreal size = kFigureSize;
        // Steps down half a point at a time until the text fits or the size reaches 1: a 120 px
        // figure in 100 px of room tries 17.5, 17 and so on until its advance is at most 100.
        while (size > 1 && QFontMetrics(figureFont(size)).horizontalAdvance(text()) > room)
            size -= 0.5;
        const QFont fitted = figureFont(size);
        // setFont raises a FontChange, which calls fit again; the comparison ends that loop, since
        // the second pass yields the same font.
        if (fitted != font())
            setFont(fitted);
    }
};

class StatCard::Tile : public QWidget {
public:
    Tile(const QString& icon, Theme::Role chip, QWidget* parent) : QWidget(parent), m_icon(icon), m_chip(chip)
    {
        setFixedSize(kTileSide, kTileSide);
        setProperty("symbol", icon);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor color = Theme::instance().color(m_chip);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, height());
        // Lighter at the top, the chip colour itself at the bottom.
        gradient.setColorAt(0, color.lighter(112));
        gradient.setColorAt(1, color);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
        const QRectF box((width() - kTileSymbol) / 2, (height() - kTileSymbol) / 2, kTileSymbol, kTileSymbol);
        Symbol::paint(p, box, m_icon, Qt::white);
    }

private:
    QString m_icon;
    Theme::Role m_chip;
};

StatCard::StatCard(const QString& label, const QString& value, Theme::Role tint, const QString& icon,
                   Theme::Role chip, QWidget* parent)
    : QWidget(parent), m_tint(tint)
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(11);
    row->setContentsMargins(13, 11, 13, 11);
    // The tile keeps its fixed 30 px side, centred vertically; the text column gets stretch 1 and
    // so all the remaining width.
    row->addWidget(new Tile(icon, chip, this), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    // The caption ends in "…" when the card is narrow, never in a cut glyph; the figure shrinks.
    m_label = new ElidedLabel(QString::fromStdString(uppercased(label.toStdString())), this);
    m_label->setObjectName(QStringLiteral("statLabel"));
    m_label->setFont(uiFont(9.5, FontWeight::Semibold, FontDesign::Default, 0.4));
    m_value = new Figure(value, this);
    m_value->setObjectName(QStringLiteral("statValue"));
    column->addWidget(m_label);
    column->addWidget(m_value);
    row->addLayout(column, 1);

    applyColors();
    // The colours are set on the labels themselves, so each scheme change has to apply them again.
    connect(&Theme::instance(), &Theme::schemeChanged, this, &StatCard::applyColors);
}

QString StatCard::label() const
{
    return m_label->text();
}

QString StatCard::value() const
{
    return m_value->text();
}

void StatCard::setValue(const QString& value)
{
    // An unchanged figure neither refits nor animates.
    if (value == m_value->text())
        return;
    // A changed figure rolls: the old one rises out as the new one fades in. A first figure
    // (nothing shown yet) just appears.
    const QPixmap before = m_value->text().isEmpty() ? QPixmap() : Motion::snapshot(m_value);
    m_value->setFigure(value);
    Motion::crossfade(m_value, before, Motion::spring(0.3), Motion::Incoming::FadesIn, QPoint(0, -kValueRise));
}

void StatCard::setTint(Theme::Role tint)
{
    // The same tint needs no restyling.
    if (tint == m_tint)
        return;
    m_tint = tint;
    applyColors();
}

void StatCard::applyColors()
{
    const Theme& theme = Theme::instance();
    setTextColor(m_label, theme.color(Theme::Role::Secondary));
    setTextColor(m_value, theme.color(m_tint));
}

} // namespace ostrel::app
