/*
 * Draws and handles the keyword table's horizontal header, where the Keyword column stays pinned
 * at the leading edge and Verdict at the trailing edge while the others scroll between them.
 * sectionRect places the pinned sections regardless of the scroll offset, and scrolledSpan is the
 * gap left between them. paintSection clips each scrolled label to that gap; paintEvent then draws
 * the pinned labels over it, plus edge rules and a bottom divider. shownLabel shortens labels cut
 * by a pinned edge. Clicks on pinned labels are swallowed, a click on Value emits
 * valueSortClicked, and setValueSort decides the chevron and the accent colour.
 */
#include "OstrelApp/keywords/KeywordColumnHeader.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/keywords/KeywordColumns.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel::app {

namespace {

constexpr qreal kPadV = 6;
constexpr qreal kChevronSize = 8;
constexpr qreal kChevronSpacing = 2;
constexpr qreal kDividerOpacity = 0.6;

// Built once on first use and shared by sizing, eliding and painting.
const QFont& labelFont()
{
    static const QFont font = uiFont(11, FontWeight::Medium);
    return font;
}

} // namespace

KeywordColumnHeader::KeywordColumnHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("columnHeader"));
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionsMovable(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A zero minimum keeps QHeaderView from raising the fixed column widths.
    setMinimumSectionSize(0);
    setStretchLastSection(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
        // Value is the one sortable column; clicks on other labels emit nothing.
        if (section == int(KeywordColumn::value))
            emit valueSortClicked();
    });
    connect(&Theme::instance(), &Theme::schemeChanged, viewport(), qOverload<>(&QWidget::update));
}

void KeywordColumnHeader::applyWidths()
{
    // Every section is fixed; fitKeywordColumn() gives Keyword what the others leave.
    for (int i = 0; i < kKeywordColumnCount; ++i) {
        setSectionResizeMode(i, QHeaderView::Fixed);
        if (KeywordColumn(i) != KeywordColumn::keyword)
            resizeSection(i, keywordSectionWidth(KeywordColumn(i)));
    }
    // Keyword is sized last, from what the fixed columns leave of the viewport.
    fitKeywordColumn(viewport()->width());
}

void KeywordColumnHeader::fitKeywordColumn(int available)
{
    int fixed = 0;
    for (int i = 0; i < kKeywordColumnCount; ++i) {
        if (KeywordColumn(i) != KeywordColumn::keyword)
            fixed += keywordSectionWidth(KeywordColumn(i));
    }
    // Never below its minimum: past that the table scrolls sideways instead of squeezing the
    // keyword to nothing.
    resizeSection(int(KeywordColumn::keyword), std::max(keywordMinimumSectionWidth(), available - fixed));
}

void KeywordColumnHeader::setValueSort(std::optional<bool> valueSort)
{
    // An unchanged sort skips the repaint.
    if (valueSort == m_valueSort)
        return;
    m_valueSort = valueSort;
    viewport()->update();
}

QString KeywordColumnHeader::valueSymbol() const
{
    if (!m_valueSort)
        return QString();
    // Descending shows chevron.down and ascending chevron.up; with no sort there is no chevron.
    return *m_valueSort ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up");
}

QSize KeywordColumnHeader::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // Padding, font height and padding, rounded up, plus one row for the bottom rule; a 13.2-high
    // font gives ceil(25.2) + 1 = 27.
    return QSize(length(), int(std::ceil(kPadV + metrics.height() + kPadV)) + 1);
}

bool KeywordColumnHeader::isPinned(int logicalIndex)
{
    return logicalIndex == int(KeywordColumn::keyword) || logicalIndex == int(KeywordColumn::verdict);
}

QRect KeywordColumnHeader::sectionRect(int logicalIndex) const
{
    const int height = viewport()->height();
    if (logicalIndex == int(KeywordColumn::keyword))
        return QRect(0, 0, sectionSize(logicalIndex), height);
    if (logicalIndex == int(KeywordColumn::verdict)) {
        // At the trailing edge of the rows, or of the view when the rows are wider.
        const int size = sectionSize(logicalIndex);
        // Example: a viewport 800 wide, rows 1200 long and Verdict 90 wide give x 710; with rows
        // only 700 long it sits at 610.
        return QRect(std::min(viewport()->width(), length()) - size, 0, size, height);
    }
    // Scrolled sections follow the scroll offset.
    return QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height);
}

std::pair<int, int> KeywordColumnHeader::scrolledSpan() const
{
    // From just past Keyword's right edge to Verdict's left edge.
    return {sectionRect(int(KeywordColumn::keyword)).right() + 1, sectionRect(int(KeywordColumn::verdict)).left()};
}

int KeywordColumnHeader::sectionAt(int x) const
{
    // Pinned sections are tested first because they lie over the scrolled sections at the same x.
    for (const KeywordColumn pinned : {KeywordColumn::keyword, KeywordColumn::verdict}) {
        const QRect rect = sectionRect(int(pinned));
        if (x >= rect.left() && x <= rect.right())
            return int(pinned);
    }
    return logicalIndexAt(x);
}

bool KeywordColumnHeader::hidesLeading() const
{
    // Some scrolled content lies under Keyword once the header is scrolled at all.
    return offset() > 0;
}

bool KeywordColumnHeader::hidesTrailing() const
{
    // Content runs past the viewport, so some lies under Verdict.
    return length() - offset() > viewport()->width();
}

KeywordColumnHeader::PinnedCut KeywordColumnHeader::pinnedCut(int logicalIndex) const
{
    // Pinned sections and out-of-range indices are never cut.
    if (logicalIndex < 0 || logicalIndex >= kKeywordColumnCount || isPinned(logicalIndex))
        return {};
    const QRect rect = sectionRect(logicalIndex);
    const auto [left, right] = scrolledSpan();
    PinnedCut cut;
    // Set only for a section that straddles a pinned edge.
    if (rect.left() < left && rect.right() >= left)
        cut.leading = left;
    if (rect.left() < right && rect.right() >= right)
        cut.trailing = right;
    return cut;
}

void KeywordColumnHeader::paintPinnedEdges(QPainter& p, int height) const
{
    const QColor rule = Theme::withOpacity(Theme::instance().color(Theme::Role::Separator), kDividerOpacity);
    const auto [left, right] = scrolledSpan();
    // A rule marks a pinned edge only where content is hidden beneath it.
    if (hidesLeading())
        p.fillRect(QRect(left - 1, 0, 1, height), rule);
    if (hidesTrailing())
        p.fillRect(QRect(right, 0, 1, height), rule);
}

void KeywordColumnHeader::paintEvent(QPaintEvent* event)
{
    // The scrolled labels first (clipped between the pinned ones), then the pinned ones over them.
    QHeaderView::paintEvent(event);
    QPainter p(viewport());
    for (const KeywordColumn pinned : {KeywordColumn::keyword, KeywordColumn::verdict})
        paintLabel(&p, sectionRect(int(pinned)), int(pinned));
    paintPinnedEdges(p, viewport()->height());
    // The bottom rule fills the extra row that sizeHint adds.
    p.fillRect(QRectF(0, viewport()->height() - 1, viewport()->width(), 1),
               Theme::withOpacity(Theme::instance().color(Theme::Role::Separator), kDividerOpacity));
}

void KeywordColumnHeader::mousePressEvent(QMouseEvent* event)
{
    // A click on a pinned label is not one on the scrolled label beneath it.
    if (isPinned(sectionAt(event->position().toPoint().x()))) {
        // Accepting without passing on keeps QHeaderView from pressing, and so clicking, the
        // scrolled section beneath.
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void KeywordColumnHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (isPinned(sectionAt(event->position().toPoint().x()))) {
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void KeywordColumnHeader::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const
{
    if (isPinned(logicalIndex))
        return;
    const auto [left, right] = scrolledSpan();
    p->save();
    // std::max guards the case where Verdict's left edge falls before Keyword's right edge and the
    // gap is negative.
    p->setClipRect(QRect(left, rect.top(), std::max(0, right - left), rect.height()), Qt::IntersectClip);
    paintLabel(p, rect, logicalIndex);
    p->restore();
}

KeywordColumnHeader::ShownLabel KeywordColumnHeader::placeLabel(const QRect& rect, int logicalIndex) const
{
    const auto column = KeywordColumn(logicalIndex);
    const KeywordColumnLayout& layout = keywordColumn(column);
    // Paddings come off both sides and one pixel off the bottom for the rule; a layout with a set
    // width overrides the box width.
    QRectF box = QRectF(rect).adjusted(layout.leadingPadding, 0, -layout.trailingPadding, -1);
    if (layout.width > 0)
        box.setWidth(layout.width);
    const QString label = keywordColumnLabel(column);
    // The text never claims more than the box, so a long label cannot push past its section.
    const qreal textWidth = std::min(QFontMetricsF(labelFont()).horizontalAdvance(label), box.width());

    ShownLabel shown{.text = label, .textRect = {}, .chevronRect = {}};
    if (column == KeywordColumn::value && m_valueSort) {
        // "Value" and its chevron, together at the trailing edge.
        shown.chevronRect
            = QRectF(box.right() - kChevronSize, box.center().y() - kChevronSize / 2, kChevronSize, kChevronSize);
        shown.textRect
            = QRectF(shown.chevronRect.left() - kChevronSpacing - textWidth, box.top(), textWidth, box.height());
    } else if (layout.alignment & Qt::AlignRight) {
        shown.textRect = QRectF(box.right() - textWidth, box.top(), textWidth, box.height());
    } else {
        shown.textRect = QRectF(box.left(), box.top(), textWidth, box.height());
    }
    return shown;
}

KeywordColumnHeader::ShownLabel KeywordColumnHeader::shownLabel(int logicalIndex) const
{
    if (logicalIndex < 0 || logicalIndex >= kKeywordColumnCount)
        return {};
    ShownLabel shown = placeLabel(sectionRect(logicalIndex), logicalIndex);
    if (isPinned(logicalIndex))
        return shown;
    // A word cut at a pinned edge reads as another word ("Revenue In"): the covered end gives way to
    // "…" a little before the edge, and a label with no letter left in view goes.
    constexpr qreal kGap = 3;
    const auto [left, right] = scrolledSpan();
    const QRectF bounds = shown.bounds();
    // A label wholly between the pinned edges needs no change.
    if (bounds.left() >= left && bounds.right() <= right)
        return shown;
    const QFontMetricsF metrics(labelFont());
    const bool leading = bounds.left() < left;
    const bool trailing = bounds.right() > right;
    // What is left of the text once the chevron, on the covered side, has gone.
    qreal from = shown.textRect.left();
    qreal to = shown.textRect.right();
    // The chevron goes when the trailing side is covered, or when it starts under the leading
    // pinned column.
    if (!shown.chevronRect.isNull() && (trailing || shown.chevronRect.left() < left))
        shown.chevronRect = QRectF();
    if (leading)
        from = std::max(from, left + kGap);
    if (trailing)
        to = std::min(to, right - kGap);
    // A label covered at both ends, or with no width left, gets no text.
    const QString elided = (leading && trailing) || to <= from
        ? QString()
        : metrics.elidedText(shown.text, leading ? Qt::ElideLeft : Qt::ElideRight, to - from);
    // Qt gives a one-letter text ("Δ") back whole, fitting or not.
    if (elided.isEmpty() || elided == QStringLiteral("\u2026") || metrics.horizontalAdvance(elided) > to - from) {
        // Not one letter to show: the chevron alone, when it is in view, still says the sort.
        shown.text.clear();
        shown.textRect = QRectF();
        return shown;
    }
    const qreal width = metrics.horizontalAdvance(elided);
    // A leading cut keeps the text's right end in place; a trailing cut keeps its left end.
    const qreal x = leading ? shown.textRect.right() - width : shown.textRect.left();
    shown.textRect = QRectF(x, shown.textRect.top(), width, shown.textRect.height());
    shown.text = elided;
    return shown;
}

void KeywordColumnHeader::paintLabel(QPainter* p, const QRect& rect, int logicalIndex) const
{
    if (logicalIndex < 0 || logicalIndex >= kKeywordColumnCount)
        return;
    const ShownLabel shown = shownLabel(logicalIndex);
    // The sorted Value label, chevron included, takes the accent colour.
    const bool sorted = KeywordColumn(logicalIndex) == KeywordColumn::value && m_valueSort;
    const QColor color = Theme::instance().color(sorted ? Theme::Role::Accent : Theme::Role::Secondary);
    p->save();
    // Clipping to the section keeps a pinned label from spilling into its neighbours.
    p->setClipRect(rect, Qt::IntersectClip);
    p->setFont(labelFont());
    p->setPen(color);
    if (!shown.chevronRect.isNull())
        Symbol::paint(*p, shown.chevronRect, valueSymbol(), color);
    if (!shown.text.isEmpty())
        p->drawText(shown.textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                    shown.text);
    p->restore();
}

} // namespace ostrel::app
