/*
 * Paints each review as a rounded card with a header row (five stars, the market flag, an optional
 * "NEW" pill and the right-aligned date), then up to two title lines, up to six body lines and a
 * footer with author and version. Wrapped lines and card heights are cached per row in m_measured
 * and are recomputed when the content width changes or the model resets. sizeHint, paint and
 * helpEvent all derive the card from cardRect and measure, so the painted flag and the tooltip hit
 * area agree.
 */
#include "OstrelApp/sheets/ReviewRowDelegate.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/sheets/ReviewListModel.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace ostrel::app {

namespace {

// The list's gaps around and between the cards.
constexpr qreal kSideGap = 14;
// kEndGap sits above the first card and below the last; kRowGap sits below every other card.
constexpr qreal kEndGap = 10;
constexpr qreal kRowGap = 8;
// Inside a card.
constexpr qreal kPadding = 11;
constexpr qreal kLineGap = 5;
constexpr qreal kRadius = 9;
// Opacities passed to the theme's primary fill for the card background and its outline.
constexpr qreal kFill = 0.035;
constexpr qreal kStroke = 0.06;
// The header row.
constexpr qreal kHeaderGap = 8;
constexpr qreal kStar = 9;
constexpr qreal kStarGap = 1.5;
// Five stars of 9 with four gaps of 1.5 give 51.
constexpr qreal kStarsWidth = 5 * kStar + 4 * kStarGap;
constexpr qreal kBadgePadH = 5;
constexpr qreal kBadgePadV = 1.5;
constexpr qreal kFooterGap = 6;
constexpr int kTitleLines = 2;
constexpr int kBodyLines = 6;

// Text copied from a laid-out line can end with the space or line separator it broke at, which
// would otherwise count in the drawn text.
QString trimmedEnd(QString line)
{
    while (!line.isEmpty() && (line.back().isSpace() || line.back() == QChar::LineSeparator))
        line.chop(1);
    return line;
}

// `top` is the top of the first line: its baseline is one ascent below, and each further line
// moves down one line spacing.
void drawLines(QPainter& p, const QStringList& lines, const QFont& font, qreal x, qreal top)
{
    p.setFont(font);
    const QFontMetricsF metrics(font);
    qreal baseline = top + metrics.ascent();
    for (const QString& line : lines) {
        p.drawText(QPointF(x, baseline), line);
        baseline += metrics.lineSpacing();
    }
}

// Advances exactly as drawLines does; an empty list gives 0, so measure can leave that block out.
qreal linesHeight(const QStringList& lines, const QFont& font)
{
    return lines.isEmpty() ? 0 : lines.size() * QFontMetricsF(font).lineSpacing();
}

} // namespace

ReviewRowDelegate::ReviewRowDelegate(QListView* view, QAbstractItemModel* model)
    : QAbstractItemDelegate(view), m_view(view), m_model(model), m_flagFont(uiFont(11)),
      m_badgeFont(uiFont(8.5, FontWeight::Bold, FontDesign::Default, 0.5)), m_dateFont(uiFont(10.5)),
      m_titleFont(uiFont(13, FontWeight::Semibold)), m_bodyFont(uiFont(12)), m_footerFont(uiFont(10.5))
{
    // The cache is keyed by row number only, so a reset, which may change every row, discards all
    // of it.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_measured.clear(); });
}

QStringList ReviewRowDelegate::wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QStringList lines;
    // Empty text, a width of zero or less, or fewer than one allowed line give no lines at all.
    if (text.isEmpty() || width <= 0 || maxLines < 1)
        return lines;
    QString prepared = text;
    // CRLF is collapsed first so it becomes one break rather than two; the remaining LF and CR
    // become Unicode line separators, which QTextLayout treats as forced breaks.
    prepared.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    prepared.replace(QLatin1Char('\r'), QChar::LineSeparator);

    QTextLayout layout(prepared, font);
    QTextOption option;
    // A word wider than the line is broken mid-word instead of running past the card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    bool overflow = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // One line past the limit is created only to detect overflow; it is never kept. lastStart
        // holds the start of the last kept line.
        if (lines.size() == maxLines) {
            overflow = true;
            break;
        }
        lastStart = line.textStart();
        lines << trimmedEnd(prepared.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    if (overflow) {
        // On overflow the last kept line is replaced by all the text from its start, with breaks
        // turned into spaces and elided at the width. For example, with two lines allowed and four
        // laid out, line two becomes lines two to four joined and cut with an ellipsis.
        QString rest = prepared.mid(lastStart);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QFontMetricsF metrics(font);
        QString last = metrics.elidedText(rest, Qt::ElideRight, width);
        // Joined at a line break, the rest may fit; it still gets its ellipsis, since more follows.
        if (last == rest)
            last = metrics.elidedText(trimmedEnd(rest) + QChar(0x2026), Qt::ElideRight, width);
        lines.back() = last;
    }
    return lines;
}

qreal ReviewRowDelegate::contentWidth() const
{
    // Room for text inside a card: the viewport minus both side gaps and both paddings, never
    // negative.
    return std::max<qreal>(0, m_view->viewport()->width() - 2 * kSideGap - 2 * kPadding);
}

qreal ReviewRowDelegate::headerHeight() const
{
    const qreal badge = QFontMetricsF(m_badgeFont).height() + 2 * kBadgePadV;
    // The header is as tall as its tallest item: a star, the flag, the padded badge or the date.
    return std::max({kStar, QFontMetricsF(m_flagFont).height(), badge, QFontMetricsF(m_dateFont).height()});
}

const ReviewRowDelegate::Measured& ReviewRowDelegate::measure(const QModelIndex& index) const
{
    const qreal width = contentWidth();
    // operator[] creates the entry on first use; it is rebuilt whenever its stored width differs
    // from the current one, as after a resize.
    Measured& m = m_measured[index.row()];
    if (m.width == width)
        return m;
    m.width = width;
    m.title = wrappedLines(index.data(ReviewListModel::TitleRole).toString(), m_titleFont, width, kTitleLines);
    m.body = wrappedLines(index.data(ReviewListModel::BodyRole).toString(), m_bodyFont, width, kBodyLines);
    // Lines without text take no room and no gap.
    qreal height = 2 * kPadding + headerHeight();
    for (const qreal block :
         {linesHeight(m.title, m_titleFont), linesHeight(m.body, m_bodyFont), QFontMetricsF(m_footerFont).height()})
        if (block > 0)
            height += kLineGap + block;
    m.height = height;
    return m;
}

QSize ReviewRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // A single row is both first and last, so it gets kEndGap above and below. The total is
    // rounded up to whole pixels.
    const bool first = index.row() == 0;
    const bool last = index.row() == index.model()->rowCount() - 1;
    const qreal height = (first ? kEndGap : 0) + measure(index).height + (last ? kEndGap : kRowGap);
    return QSize(m_view->viewport()->width(), int(std::ceil(height)));
}

QRectF ReviewRowDelegate::cardRect(const QRectF& row, const QModelIndex& index) const
{
    // Only the first row has the top gap, matching sizeHint; every card has its measured height.
    const qreal top = row.top() + (index.row() == 0 ? kEndGap : 0);
    return QRectF(row.left() + kSideGap, top, row.width() - 2 * kSideGap, measure(index).height);
}

QRectF ReviewRowDelegate::flagRect(const QRectF& content, const QModelIndex& index) const
{
    const qreal width = QFontMetricsF(m_flagFont).horizontalAdvance(index.data(ReviewListModel::FlagRole).toString());
    // The flag comes after the stars and one header gap. It is as wide as its text and as tall as
    // the header.
    return QRectF(content.left() + kStarsWidth + kHeaderGap, content.top(), width, headerHeight());
}

void ReviewRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Theme& theme = Theme::instance();
    const Measured& m = measure(index);
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF card = cardRect(QRectF(option.rect), index);
    p.setPen(QPen(theme.primaryFill(kStroke), 1));
    p.setBrush(theme.primaryFill(kFill));
    // Inset by half a pixel so the one-pixel outline falls inside the card on whole pixels. The
    // radius shrinks by the same amount.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);

    const QRectF content = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const qreal header = headerHeight();
    const qreal middle = content.top() + header / 2;

    // Stars: filled up to the rating, outlined after it.
    const int rating = index.data(ReviewListModel::RatingRole).toInt();
    // A rating of 0 or less leaves all five stars outlined, and one above 5 fills all five.
    for (int i = 1; i <= 5; ++i) {
        const QRectF box(content.left() + (i - 1) * (kStar + kStarGap), middle - kStar / 2, kStar, kStar);
        if (i <= rating)
            Symbol::paint(p, box, QStringLiteral("star.fill"), theme.color(Theme::Role::Caution));
        else
            Symbol::paint(p, box, QStringLiteral("star"), Theme::withOpacity(theme.color(Theme::Role::Secondary), 0.3));
    }

    const QRectF flag = flagRect(content, index);
    p.setFont(m_flagFont);
    p.setPen(theme.color(Theme::Role::Primary));
    p.drawText(flag, Qt::AlignLeft | Qt::AlignVCenter, index.data(ReviewListModel::FlagRole).toString());

    if (index.data(ReviewListModel::IsNewRole).toBool()) {
        const QString text = QStringLiteral("NEW");
        const QFontMetricsF metrics(m_badgeFont);
        const QSizeF size(metrics.horizontalAdvance(text) + 2 * kBadgePadH, metrics.height() + 2 * kBadgePadV);
        // The pill follows the flag and is centred on the header's middle. A radius of half its
        // height rounds its ends fully.
        const QRectF badge(QPointF(flag.right() + kHeaderGap, middle - size.height() / 2), size);
        const QColor win = theme.color(Theme::Role::Win);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(win, 0.15));
        p.drawRoundedRect(badge, size.height() / 2, size.height() / 2);
        p.setFont(m_badgeFont);
        p.setPen(win);
        p.drawText(badge, Qt::AlignCenter, text);
    }

    p.setFont(m_dateFont);
    p.setPen(theme.color(Theme::Role::Tertiary));
    // The date is aligned right across the whole header width.
    p.drawText(QRectF(content.left(), content.top(), content.width(), header), Qt::AlignRight | Qt::AlignVCenter,
               index.data(ReviewListModel::DateTextRole).toString());

    // y steps down through the same blocks, with the same gaps, as measure, so the drawing fills
    // the height it measured.
    qreal y = content.top() + header;
    p.setPen(theme.color(Theme::Role::Primary));
    if (!m.title.isEmpty()) {
        y += kLineGap;
        drawLines(p, m.title, m_titleFont, content.left(), y);
        y += linesHeight(m.title, m_titleFont);
    }
    p.setPen(theme.color(Theme::Role::Secondary));
    if (!m.body.isEmpty()) {
        y += kLineGap;
        drawLines(p, m.body, m_bodyFont, content.left(), y);
        y += linesHeight(m.body, m_bodyFont);
    }

    y += kLineGap;
    const QFontMetricsF footer(m_footerFont);
    const QString version = index.data(ReviewListModel::VersionTextRole).toString();
    const qreal versionWidth = version.isEmpty() ? 0 : footer.horizontalAdvance(version);
    // The author is elided to leave room for the version and its gap. The version is placed after
    // the elided author's actual width.
    const qreal authorRoom = content.width() - (version.isEmpty() ? 0 : versionWidth + kFooterGap);
    const QString author = footer.elidedText(index.data(ReviewListModel::AuthorRole).toString(), Qt::ElideRight,
                                             std::max<qreal>(authorRoom, 0));
    p.setFont(m_footerFont);
    p.setPen(theme.color(Theme::Role::Tertiary));
    p.drawText(QPointF(content.left(), y + footer.ascent()), author);
    if (!version.isEmpty()) {
        p.setPen(theme.color(Theme::Role::Quaternary));
        p.drawText(QPointF(content.left() + footer.horizontalAdvance(author) + kFooterGap, y + footer.ascent()),
                   version);
    }
    p.restore();
}

bool ReviewRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    // Other events, or an invalid index, get the base behaviour.
    if (!event || event->type() != QEvent::ToolTip || !index.isValid())
        return QAbstractItemDelegate::helpEvent(event, view, option, index);
    const QRectF content = cardRect(QRectF(option.rect), index).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // The hit test uses the same card and flag rectangles as paint.
    if (flagRect(content, index).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), index.data(ReviewListModel::MarketNameRole).toString(), view);
        return true;
    }
    // Outside the flag any tooltip is hidden, and returning true keeps the view from showing one
    // of its own.
    QToolTip::hideText();
    event->ignore();
    return true;
}

} // namespace ostrel::app
