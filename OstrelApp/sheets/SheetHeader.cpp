/*
 * Builds the title strip of a sheet: a Tile widget paints a translucent rounded square in its tint
 * colour with the symbol centred on it, beside a column holding a bold title and a subtitle, both
 * wrapping. Whether the subtitle label is hidden tells whether there is one, so subtitle() and
 * setSubtitle map hidden to nullopt and back. Colours come from Theme and are reapplied on every
 * scheme change.
 */
#include "OstrelApp/sheets/SheetHeader.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ostrel::app {

namespace {

constexpr int kTileSide = 36;
constexpr qreal kTileRadius = 9;
constexpr qreal kTileFillOpacity = 0.14;
constexpr qreal kSymbolSize = 16;

} // namespace

class SheetHeader::Tile : public QWidget {
public:
    Tile(const QString& icon, Theme::Role tint, QWidget* parent) : QWidget(parent), m_icon(icon), m_tint(tint)
    {
        setFixedSize(kTileSide, kTileSide);
        // Keeps the symbol name readable as the widget's "symbol" property too.
        setProperty("symbol", icon);
        connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The tint is looked up on each paint, so the update after a scheme change picks the new
        // colour.
        const QColor tint = Theme::instance().color(m_tint);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(tint, kTileFillOpacity));
        p.drawRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
        // Centres the 16 px symbol in the 36 px tile: (36 - 16) / 2 = 10 from each edge.
        const QRectF box((width() - kSymbolSize) / 2, (height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize);
        Symbol::paint(p, box, m_icon, tint);
    }

private:
    QString m_icon;
    Theme::Role m_tint;
};

SheetHeader::SheetHeader(const QString& icon, Theme::Role tint, const QString& title,
                         std::optional<QString> subtitle, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 18, 20, 4);
    row->setSpacing(11);
    // Vertically centred, so the tile stays level with the text when the title or subtitle wraps.
    row->addWidget(new Tile(icon, tint, this), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(uiFont(15, FontWeight::Bold));
    column->addWidget(m_title);
    m_subtitle = new QLabel(subtitle.value_or(QString()), this);
    m_subtitle->setObjectName(QStringLiteral("sheetSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(uiFont(12));
    // An empty string still shows a blank line; only nullopt hides the label.
    m_subtitle->setVisible(subtitle.has_value());
    column->addWidget(m_subtitle);
    // The text column takes the rest of the row, which keeps tile and texts at the leading edge.
    row->addLayout(column, 1);

    applyColors();
    connect(&Theme::instance(), &Theme::schemeChanged, this, &SheetHeader::applyColors);
}

QString SheetHeader::title() const
{
    return m_title->text();
}

std::optional<QString> SheetHeader::subtitle() const
{
    // isHidden rather than isVisible, so the answer holds before the header is shown.
    if (m_subtitle->isHidden())
        return std::nullopt;
    return m_subtitle->text();
}

void SheetHeader::setSubtitle(std::optional<QString> subtitle)
{
    m_subtitle->setText(subtitle.value_or(QString()));
    m_subtitle->setVisible(subtitle.has_value());
}

void SheetHeader::applyColors()
{
    const Theme& theme = Theme::instance();
    setTextColor(m_title, theme.color(Theme::Role::Primary));
    setTextColor(m_subtitle, theme.color(Theme::Role::Secondary));
}

} // namespace ostrel::app
