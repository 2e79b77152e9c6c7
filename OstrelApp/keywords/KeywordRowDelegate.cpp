/*
 * Paints the keyword table's rows cell by cell. Each cell first draws its share of a full-width
 * background band (the focus highlight, the hover highlight and a divider), then column-specific
 * content: text, a rank chip, a delta arrow, a sparkline, popularity bars, badges or a verdict
 * pill. paint handles only the scrolled columns, clipping them to the span between the pinned
 * ones; paintPinned draws pinned cells whole. When a pinned edge cuts a scrolled cell, paintCell
 * draws the content on an offscreen layer that fades towards that edge. Colours are cached in
 * m_look and pixmaps in m_pixmaps, and both are dropped when the scheme changes; fonts are cached
 * for the whole run.
 */
#include "OstrelApp/keywords/KeywordRowDelegate.h"

#include "OstrelApp/design/RankSparkline.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/design/VerdictPill.h"
#include "OstrelApp/design/VerdictStyle.h"
#include "OstrelApp/keywords/KeywordColumnHeader.h"
#include "OstrelApp/keywords/KeywordTableModel.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QLinearGradient>
#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostrel::app {

namespace {

using Role = Theme::Role;

// Fonts never change with the scheme; metrics are asked for on every paint, so keep both.
struct Face {
    // metrics is initialised from the member font, so font must stay declared before it.
    QFont font;
    QFontMetricsF metrics;
    explicit Face(QFont f) : font(std::move(f)), metrics(font) {}
};

// A linear search on exact size and weight. Entries live behind unique_ptr, so the references it
// returns stay valid when the vector grows.
const Face& face(qreal size, FontWeight weight)
{
    // Few distinct faces: a small list beats a map.
    struct Entry {
        qreal size;
        FontWeight weight;
        Face face;
    };
    static std::vector<std::unique_ptr<Entry>> faces;
    for (const auto& entry : faces) {
        if (entry->size == size && entry->weight == weight)
            return entry->face;
    }
    // On a miss the face is built once and appended; later calls with the same size and weight
    // return this same entry.
    faces.push_back(std::make_unique<Entry>(Entry{size, weight, Face(uiFont(size, weight))}));
    return faces.back()->face;
}

// Faces with equal size and weight share one entry: rankFace and verdictDashFace (12, semibold)
// are the same object, while faintFace and badgeFace (11) differ by weight.
const Face& keywordFace()
{
    return face(13, FontWeight::Medium);
}
const Face& storeFace()
{
    return face(10.5, FontWeight::Medium);
}
const Face& rankFace()
{
    return face(12, FontWeight::Semibold);
}
const Face& faintFace()
{
    return face(11, FontWeight::Regular);
}
const Face& deltaFace()
{
    return face(11.5, FontWeight::Semibold);
}
const Face& badgeFace()
{
    return face(11, FontWeight::Semibold);
}
const Face& valueFace()
{
    return face(11, FontWeight::Medium);
}
const Face& metricFace()
{
    return face(12, FontWeight::Regular);
}
const Face& revenueFace()
{
    return face(12, FontWeight::Medium);
}
const Face& bodyFace()
{
    return face(13, FontWeight::Regular);
}
const Face& verdictDashFace()
{
    return face(12, FontWeight::Semibold);
}

// The hover and focus band starts this far in from each side of the row's width.
constexpr qreal kHoverInset = 6;
constexpr qreal kHoverRadius = 6;
// The divider stops this far short of both ends of the row.
constexpr qreal kDividerInset = 16;
// The box of the Difficulty and Relevance badges, right-aligned in the cell.
constexpr QSizeF kBadge(20, 16);
// The frame of the Trend sparkline, right-aligned in the cell.
constexpr QSizeF kSpark(50, 16);
// How far from a pinned edge a cell cut by it fades in from nothing.
constexpr qreal kPinnedFade = 16;

// The content box of a column inside its section.
QRectF contentRect(const QRectF& cell, KeywordColumn column)
{
    const KeywordColumnLayout& layout = keywordColumn(column);
    // The paddings come off both sides first, then a fixed width trims the box from the trailing
    // side. Verdict's section is 12+128+22=162 wide, so its box starts 12 in and is 128 wide.
    // Keyword (width 0) keeps everything after its 22 of leading padding.
    QRectF box = cell.adjusted(layout.leadingPadding, 0, -layout.trailingPadding, 0);
    if (layout.width > 0)
        box.setWidth(layout.width);
    return box;
}

void drawText(QPainter* p, const QRectF& box, const Face& f, const QColor& color, const QString& text,
              Qt::Alignment alignment)
{
    p->setFont(f.font);
    p->setPen(color);
    // Vertical centring and a single line are always added to the alignment the caller gives.
    p->drawText(box, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

// A box of `size` at the trailing or leading edge of `box`, centred vertically.
QRectF placed(const QRectF& box, QSizeF size, Qt::Alignment alignment)
{
    // Only AlignRight places the box at the trailing edge; any other alignment places it at the
    // leading edge. With box.right() at 200 and a width of 50, x is 150.
    const qreal x = alignment & Qt::AlignRight ? box.right() - size.width() : box.left();
    return QRectF(QPointF(x, box.center().y() - size.height() / 2), size);
}

void drawBadge(QPainter* p, const QRectF& box, const QColor& fill, const QColor& ink, const QString& text, qreal radius)
{
    // No pen, so the badge has no outline; its text is centred in badgeFace.
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(box, radius, radius);
    drawText(p, box, badgeFace(), ink, text, Qt::AlignHCenter);
}

} // namespace

KeywordRowDelegate::KeywordRowDelegate(QTableView* view) : QStyledItemDelegate(view), m_view(view)
{
    // Both caches hold colours baked in for the old scheme, so both are dropped and rebuilt on the
    // next paint. The font cache does not depend on the scheme.
    connect(&Theme::instance(), &Theme::schemeChanged, this, [this] {
        m_look.reset();
        m_pixmaps.clear();
    });
}

QSize KeywordRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Only the height counts; the header sets the column widths.
    return QSize(0, int(kKeywordRowHeight));
}

const KeywordRowDelegate::Look& KeywordRowDelegate::look() const
{
    // Built lazily on the first paint after construction or after a scheme change.
    if (!m_look) {
        const Theme& t = Theme::instance();
        Look l;
        l.primary = t.color(Role::Primary);
        l.secondary = t.color(Role::Secondary);
        l.secondaryDim = Theme::withOpacity(l.secondary, 0.5);
        l.tertiary = t.color(Role::Tertiary);
        l.quaternary = t.color(Role::Quaternary);
        l.accent = t.color(Role::Accent);
        l.accentChip = Theme::withOpacity(l.accent, 0.12);
        l.accentBadge = Theme::withOpacity(l.accent, 0.13);
        l.primaryChip = t.primaryFill(0.05);
        l.barOff = t.primaryFill(0.12);
        l.win = t.color(Role::Win);
        l.loss = t.color(Role::Loss);
        l.caution = t.color(Role::Caution);
        l.up = t.color(Role::Up);
        l.down = t.color(Role::Down);
        l.hover = t.primaryFill(0.045);
        l.selected = t.primaryFill(0.09);
        l.divider = Theme::withOpacity(t.color(Role::Separator), 0.5);
        m_look = l;
    }
    return *m_look;
}

QPixmap KeywordRowDelegate::symbol(const QString& name, const QColor& color, qreal size, qreal ratio) const
{
    // The key holds the name, the colour with its alpha, the size and the ratio. Each combination
    // is rendered once, so a globe at ratio 2 and one at ratio 1 are separate entries.
    const QString key = QStringLiteral("s:%1:%2:%3:%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(ratio);
    auto found = m_pixmaps.constFind(key);
    if (found == m_pixmaps.constEnd())
        found = m_pixmaps.insert(key, Symbol::pixmap(name, color, size, ratio));
    return *found;
}

QPixmap KeywordRowDelegate::pill(const QString& verdictKey, qreal ratio) const
{
    // The "p:" prefix keeps pill keys apart from symbol keys in the shared cache.
    const QString key = QStringLiteral("p:%1:%2").arg(verdictKey).arg(ratio);
    auto found = m_pixmaps.constFind(key);
    if (found == m_pixmaps.constEnd()) {
        QPixmap pixmap;
        // An unknown verdict key caches a null pixmap, so the style lookup is not repeated for it.
        if (const auto style = verdictStyle(verdictKey.toStdString())) {
            const QSizeF size = VerdictPill::idealSize(*style);
            // Sized in device pixels, rounded up, then tagged with the ratio so that it paints at
            // its logical size. A 100.4×20 pill at ratio 1.5 becomes 151×30.
            pixmap = QPixmap(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            VerdictPill::paint(p, QPointF(0, 0), *style);
        }
        found = m_pixmaps.insert(key, pixmap);
    }
    return *found;
}

QRectF KeywordRowDelegate::verdictPillRect(const QRectF& cell, const AdvisorRow& row)
{
    const auto style = verdictStyle(key(row.verdict));
    if (!style)
        return {};
    // paintContent draws the pill at this rect's top-left, so the two always agree. A verdict
    // without a style gives a null rect.
    return placed(contentRect(cell, KeywordColumn::verdict), VerdictPill::idealSize(*style), Qt::AlignLeft);
}

void KeywordRowDelegate::setHoverLevel(int row, qreal level)
{
    // Levels of zero or below remove the row, so the map holds only rows that are still
    // highlighted.
    if (level > 0)
        m_hoverLevels.insert(row, level);
    else
        m_hoverLevels.remove(row);
}

void KeywordRowDelegate::paintBackground(QPainter* p, const QRect& cell, int row) const
{
    const Look& l = look();
    // The row spans the view (Keyword and Verdict are pinned to its edges), or the columns when
    // they are narrower; each cell paints its share.
    const qreal width = std::min(m_view->viewport()->width(), m_view->horizontalHeader()->length());
    const QRectF band(kHoverInset, cell.top(), width - 2 * kHoverInset, cell.height());
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    // The keyboard's row in the selected look, as the sidebar draws its selected app; the pointer's
    // highlight adds to it.
    if (m_focusRow == row) {
        p->setBrush(l.selected);
        p->drawRoundedRect(band, kHoverRadius, kHoverRadius);
    }
    // Levels above 1 are held to the full hover alpha. The hover is drawn over the focus fill, so
    // both show on the same row.
    if (const qreal level = hoverLevel(row); level > 0) {
        QColor hover = l.hover;
        hover.setAlphaF(hover.alphaF() * std::min<qreal>(level, 1));
        p->setBrush(hover);
        p->drawRoundedRect(band, kHoverRadius, kHoverRadius);
    }
    // A 1-pixel line on the cell's last pixel row.
    p->fillRect(QRectF(kDividerInset, cell.top() + cell.height() - 1, width - 2 * kDividerInset, 1), l.divider);
}

void KeywordRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view's own pass draws the scrolled columns only, between the pinned ones.
    if (KeywordColumnHeader::isPinned(index.column()))
        return;
    // For example, a span of 162–738 and a cell at 700–778 leave a clip of 700–738. The width is
    // held at 0 or more, so an inverted span gives an empty clip. Under any other header class,
    // the cell is drawn unclipped and uncut.
    QRect clip = option.rect;
    KeywordColumnHeader::PinnedCut cut;
    if (const auto* header = qobject_cast<const KeywordColumnHeader*>(m_view->horizontalHeader())) {
        const auto [left, right] = header->scrolledSpan();
        clip &= QRect(left, option.rect.top(), std::max(0, right - left), option.rect.height());
        cut = header->pinnedCut(index.column());
    }
    paintCell(p, option, index, clip, cut);
}

void KeywordRowDelegate::paintPinned(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Pinned cells take their full rect and an empty cut, so they never fade.
    paintCell(p, option, index, option.rect, {});
}

void KeywordRowDelegate::paintCell(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                   const QRect& clip, const KeywordColumnHeader::PinnedCut& cut) const
{
    // A cell wholly under a pinned column draws nothing, not even its background.
    if (clip.isEmpty())
        return;
    p->save();
    // Set before the background, so the band and divider also stay inside the visible part.
    p->setClipRect(clip);
    paintBackground(p, option.rect, index.row());
    if (!cut.leading && !cut.trailing) {
        paintContent(p, option, index);
        p->restore();
        return;
    }
    // Cut by a pinned column: the content, on a layer of its own, fades out towards the pinned
    // edge (the row's highlight and divider under it stay whole). Only the one or two cut cells of
    // a row take the layer, and it is reused. The layer is laid out in the device pixels the cell
    // touches, as the painter's target has them (not as the widget says): at a fractional scale a
    // pinned edge falls inside a device pixel, and that pixel fades with the rest.
    const QTransform toDevice = p->deviceTransform();
    // The horizontal scale from logical to device pixels, which is the ratio the layer is laid out
    // in.
    const qreal ratio = toDevice.m11();
    // The visible clip in device pixels, rounded outward to whole pixels.
    const QRect pixels = toDevice.mapRect(QRectF(clip)).toAlignedRect();
    // The layer only grows, to the larger of its old and needed size in each dimension, and is
    // reused by later cut cells. The fill clears all of it each time.
    if (m_layer.width() < pixels.width() || m_layer.height() < pixels.height())
        m_layer = QImage(pixels.size().expandedTo(m_layer.size()), QImage::Format_ARGB32_Premultiplied);
    m_layer.setDevicePixelRatio(ratio);
    m_layer.fill(Qt::transparent);
    {
        QPainter layer(&m_layer);
        const QTransform toLayer = toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top());
        // toLayer shifts device coordinates so that the clip's first pixel lands at the layer's
        // origin. The layer's pixel ratio makes its painter scale by ratio, and the 1/ratio factor
        // cancels that, so the content lands on layer pixels exactly.
        layer.setWorldTransform(toLayer * QTransform::fromScale(1 / ratio, 1 / ratio));
        paintContent(&layer, option, index);
        // The fade in the layer's pixels: the pixel a pinned edge falls in lies under the pinned column.
        layer.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
        // DestinationIn keeps the content scaled by the fill's alpha: transparent erases it, black
        // keeps it. A cell cut on both sides has both masks multiplied.
        layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        for (const auto& [edge, towards] : {std::pair(cut.leading, 1), std::pair(cut.trailing, -1)}) {
            if (!edge)
                continue;
            const qreal at = toLayer.map(QPointF(*edge, 0)).x();
            // The edge is rounded towards the scrolled side, so the pixel it falls in stays fully
            // transparent. A leading edge at 37.5 starts the fade at 38 and, at ratio 1.5, reaches
            // full at 62.
            const qreal from = towards > 0 ? std::ceil(at) : std::floor(at);
            QLinearGradient fade(QPointF(from, 0), QPointF(from + towards * kPinnedFade * ratio, 0));
            fade.setColorAt(0, Qt::transparent);
            fade.setColorAt(1, Qt::black);
            // Filled over the whole layer. Before the gradient starts it pads with transparent,
            // and past its end with black, so content beyond the fade stays whole.
            layer.fillRect(QRect(QPoint(), pixels.size()), fade);
        }
    }
    // Pixel for pixel onto the target.
    p->setRenderHint(QPainter::Antialiasing, false);
    // The target is the pixel box mapped back to logical coordinates. The source is only the
    // top-left part of the layer that this cell used.
    p->drawImage(toDevice.inverted().mapRect(QRectF(pixels)), m_layer, QRectF(QPointF(), pixels.size()));
    p->restore();
}

void KeywordRowDelegate::paintContent(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Expects the index to come from a KeywordTableModel, which supplies the rows, cells,
    // translations and sparklines.
    const auto* model = static_cast<const KeywordTableModel*>(index.model());
    const int row = index.row();
    const auto column = KeywordColumn(index.column());
    const AdvisorRow& advisor = model->advisorRow(row);
    const KeywordRow& keyword = advisor.keyword;
    const KeywordCells& cells = model->cells(row);
    const QString& text = cells[column].text;
    const Look& l = look();
    // Falls back to ratio 1 when the painter has no device.
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1;

    p->setRenderHint(QPainter::Antialiasing);
    const QRectF cell(option.rect);
    const QRectF box = contentRect(cell, column);
    const Qt::Alignment align = keywordColumn(column).alignment;

    switch (column) {
    case KeywordColumn::keyword: {
        const Face& f = keywordFace();
        const QString* english = model->translation(row);
        // A 5 gap and a 9-wide globe are reserved only when a translation exists, and eliding
        // leaves 4 more. A 200-wide box with a translation elides the text to 182.
        const qreal globe = english ? 5 + 9 : 0;
        const QString shown = f.metrics.elidedText(text, Qt::ElideRight, box.width() - globe - 4);
        drawText(p, box, f, l.primary, shown, Qt::AlignLeft);
        if (english) {
            // Placed 5 past the text as drawn (elided if need be) and centred vertically, since
            // the globe is 9 high.
            const QRectF at(box.left() + f.metrics.horizontalAdvance(shown) + 5, box.center().y() - 4.5, 9, 9);
            p->drawPixmap(at.topLeft(), symbol(QStringLiteral("globe"), l.tertiary, 9, ratio));
        }
        break;
    }
    case KeywordColumn::store:
        drawText(p, box, storeFace(), l.secondary, text, align);
        break;
    case KeywordColumn::rank:
        if (keyword.latestRank) {
            const Face& f = rankFace();
            // The chip is 12 wider and 4 taller than the rank text. Ranks up to 10 use the accent
            // chip, so rank 10 is accented and 11 is plain.
            const QSizeF size(f.metrics.horizontalAdvance(text) + 12, f.metrics.height() + 4);
            const bool top = *keyword.latestRank <= 10;
            const QRectF chip = placed(box, size, Qt::AlignRight);
            p->setPen(Qt::NoPen);
            p->setBrush(top ? l.accentChip : l.primaryChip);
            p->drawRoundedRect(chip, 5, 5);
            drawText(p, chip, f, top ? l.accent : l.primary, text, Qt::AlignHCenter);
        } else {
            // Without a rank, the cell's own text is drawn faint.
            drawText(p, box, faintFace(), l.tertiary, text, align);
        }
        break;
    case KeywordColumn::delta:
        if (const auto delta = rankDelta(keyword)) {
            // Any delta below 1, zero included, takes the down arrow and colour.
            const bool up = *delta >= 1;
            const QColor color = up ? l.up : l.down;
            const Face& f = deltaFace();
            // A 7-wide arrow, a gap of 2, then the text, right-aligned as a group; the text starts
            // 9 in.
            const qreal width = 7 + 2 + f.metrics.horizontalAdvance(text);
            const QRectF group = placed(box, QSizeF(width, f.metrics.height()), Qt::AlignRight);
            const QString name
                = up ? QStringLiteral("arrowtriangle.up.fill") : QStringLiteral("arrowtriangle.down.fill");
            p->drawPixmap(QPointF(group.left(), group.center().y() - 3.5), symbol(name, color, 7, ratio));
            drawText(p, group.adjusted(9, 0, 0, 0), f, color, text, Qt::AlignLeft);
        } else {
            drawText(p, box, faintFace(), l.quaternary, kDash, align);
        }
        break;
    case KeywordColumn::trend: {
        const QRectF frame = placed(box, kSpark, Qt::AlignRight);
        paintSparkline(*p, frame, sparklineGeometry(model->sparkline(row), frame.size()));
        break;
    }
    case KeywordColumn::popularity:
        if (keyword.popularity) {
            constexpr qreal barWidth = 3, spacing = 1.5, tallest = 14;
            // Five bars, 3 wide and 1.5 apart, form a group 21 wide. They are 6, 8, 10, 12 and 14
            // high and share a bottom 7 below the centre. Popularity 3 lights the first three in
            // accent.
            const qreal groupWidth = 5 * barWidth + 4 * spacing;
            const qreal bottom = box.center().y() + tallest / 2;
            p->setPen(Qt::NoPen);
            for (int i = 1; i <= 5; ++i) {
                const qreal height = 2 * i + 4;
                const QRectF bar(box.right() - groupWidth + (i - 1) * (barWidth + spacing), bottom - height, barWidth,
                                 height);
                p->setBrush(i <= *keyword.popularity ? l.accent : l.barOff);
                p->drawRoundedRect(bar, 1, 1);
            }
        } else {
            drawText(p, box, faintFace(), l.quaternary, kDash, align);
        }
        break;
    case KeywordColumn::difficulty:
        if (keyword.difficulty) {
            const int d = *keyword.difficulty;
            // Difficulty up to 3 is a win, 4 to 6 a caution, and above that a loss; a 5 shows in
            // the caution colour.
            const QColor c = d <= 3 ? l.win : (d <= 6 ? l.caution : l.loss);
            drawBadge(p, placed(box, kBadge, Qt::AlignRight), Theme::withOpacity(c, 0.13), c, text, 4);
        } else {
            drawText(p, box, faintFace(), l.quaternary, kDash, align);
        }
        break;
    case KeywordColumn::relevance:
        if (keyword.relevance)
            drawBadge(p, placed(box, kBadge, Qt::AlignRight), l.accentBadge, l.accent, text, 4);
        else
            drawText(p, box, faintFace(), l.quaternary, kDash, align);
        break;
    case KeywordColumn::value:
        if (const auto value = keyword.valueScore())
            drawText(p, box, valueFace(), *value >= 5 ? l.accent : l.secondary, text, align);
        else
            drawText(p, box, faintFace(), l.quaternary, kDash, align);
        break;
    case KeywordColumn::spend:
        // A zero spend still shows its text, dimmed.
        drawText(p, box, metricFace(), advisor.spend30d == Decimal() ? l.secondaryDim : l.secondary, text, align);
        break;
    case KeywordColumn::revenue:
        // Only positive revenue is shown; zero or below gets a dash.
        if (advisor.revenue30d > Decimal())
            drawText(p, box, revenueFace(), l.win, text, align);
        else
            drawText(p, box, bodyFace(), l.quaternary, kDash, align);
        break;
    case KeywordColumn::installs:
        drawText(p, box, metricFace(), advisor.installs30d == 0 ? l.secondaryDim : l.secondary, text, align);
        break;
    case KeywordColumn::suggestedBid:
        drawText(p, box, metricFace(), advisor.suggestedBidMax ? l.secondary : l.secondaryDim, text, align);
        break;
    case KeywordColumn::verdict:
        // With showVerdict off, every row shows a dash in place of its pill.
        if (model->showVerdict()) {
            const QRectF at = verdictPillRect(cell, advisor);
            const std::string_view verdict = key(advisor.verdict);
            // The key's view is passed with its size, so it need not end in a NUL, and the result
            // serves as the pill cache key.
            p->drawPixmap(at.topLeft(), pill(QString::fromLatin1(verdict.data(), qsizetype(verdict.size())), ratio));
        } else {
            drawText(p, box, verdictDashFace(), l.quaternary, kDash, align);
        }
        break;
    }
}

} // namespace ostrel::app
