/*
 * Turns advisor rows into display rows and draws them as one boxed list. setRows builds each row's
 * strings once, and data() serves them by role. The list widget draws rows itself instead of using
 * item views. Every geometry method derives positions from rowHeight(kind), so painting, hit
 * testing and the widget's fixed height always agree. A model reset refits the height and clears
 * the hover. Pointer moves track which enabled page-menu label is under the cursor, and a left
 * press on one emits pageMenuRequested with the keyword id and a global drop-down point.
 */
#include "OstrelApp/sheets/ProductPageRows.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel::app {

namespace {

// Inner horizontal margin of every row; pageMenuRect and paintRow both measure from it, so the
// menu label lines up with the text it draws.
constexpr qreal kPadH = 10;
constexpr qreal kAdvicePadV = 6;
constexpr qreal kAssignmentPadV = 5;
constexpr qreal kSpacing = 8;
constexpr qreal kAdviceSymbol = 11;
constexpr qreal kBoxRadius = 8;
// The value handed to primaryFill for the list's outline.
constexpr qreal kBoxStroke = 0.07;
// The menu label's hover pill reaches this far beyond its text and chevron.
constexpr qreal kMenuPadH = 6;
constexpr qreal kMenuPadV = 2;
// The chevron is a square of this side, set this far after the label text; pageMenuRect's width
// and paintRow's text rectangle both subtract the same two amounts.
constexpr qreal kChevron = 8;
constexpr qreal kChevronGap = 3;

QFont keywordFont()
{
    return uiFont(12.5);
}
QFont marketFont()
{
    return uiFont(10, FontWeight::Regular, FontDesign::Monospaced);
}
QFont figureFont()
{
    return uiFont(11, FontWeight::Regular, FontDesign::Monospaced);
}
QFont menuFont()
{
    return uiFont(11.5);
}

} // namespace

ProductPageRowModel::ProductPageRowModel(Kind kind, QObject* parent) : QAbstractListModel(parent), m_kind(kind)
{
}

// Linear search of the listed pages. A page id that no listed page has still reads "Default page",
// though AssignedRole stays true for that row.
QString ProductPageRowModel::pageLabel(const KeywordRow& keyword, const std::vector<CPPPage>& pages)
{
    if (keyword.cppPageID)
        for (const CPPPage& page : pages)
            if (page.id == *keyword.cppPageID)
                return QString::fromStdString(page.name);
    return QStringLiteral("Default page");
}

// Rebuilds all rows in one reset. The menu flag is one value shared by every row. Page labels are
// built only for Assignment models; other kinds answer an empty PageLabelRole. For example,
// storefront "us" with rank 7 and popularity 4 gives "US", "#7" and "pop 4", while a missing rank
// gives "unranked".
void ProductPageRowModel::setRows(const std::vector<AdvisorRow>& rows, const std::vector<CPPPage>& pages)
{
    beginResetModel();
    m_menuEnabled = !pages.empty();
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (const AdvisorRow& advisor : rows) {
        const KeywordRow& k = advisor.keyword;
        Row row;
        row.keywordID = k.id;
        row.keyword = QString::fromStdString(k.text);
        row.market = QString::fromStdString(k.storefront).toUpper();
        if (k.popularity)
            row.popularity = QStringLiteral("pop ") + QString::number(*k.popularity);
        row.rank = k.latestRank ? QStringLiteral("#") + QString::number(*k.latestRank) : QStringLiteral("unranked");
        row.assigned = k.cppPageID.has_value();
        if (m_kind == Kind::Assignment)
            row.pageLabel = pageLabel(k, pages);
        m_rows.push_back(std::move(row));
    }
    endResetModel();
}

// A flat list: a valid parent has no children.
int ProductPageRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProductPageRowModel::data(const QModelIndex& index, int role) const
{
    // Rows out of range give an invalid QVariant, which reads as an empty string or false.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& r = m_rows[std::size_t(index.row())];
    switch (role) {
    case KeywordRole:
        return r.keyword;
    case KeywordIDRole:
        // Stored as qint64 so the full 64-bit id survives; mousePressEvent reads it back with
        // toLongLong.
        return QVariant::fromValue<qint64>(r.keywordID);
    case MarketRole:
        return r.market;
    case PopularityTextRole:
        return r.popularity;
    case RankTextRole:
        return r.rank;
    case PageLabelRole:
        return r.pageLabel;
    case AssignedRole:
        return r.assigned;
    case MenuEnabledRole:
        return m_menuEnabled;
    default:
        return {};
    }
}

// Mouse tracking delivers moves without a button held, which hover needs. The height is fixed and
// refitted on each model reset, so the enclosing scroll area does the scrolling.
ProductPageRowList::ProductPageRowList(ProductPageRowModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(model, &QAbstractItemModel::modelReset, this, &ProductPageRowList::fitToRows);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    fitToRows();
}

// The height is measured from the fonts on each call. Assignment rows fit the taller of the
// keyword and the padded menu pill; advice rows fit the keyword, the figures or the symbol. Both
// are padded and rounded up. For example, a keyword at 15.2 and a menu at 13.8 + 4 = 17.8 give
// ceil(17.8 + 10) = 28.
int ProductPageRowList::rowHeight(ProductPageRowModel::Kind kind)
{
    const qreal keyword = QFontMetricsF(keywordFont()).height();
    if (kind == ProductPageRowModel::Kind::Assignment) {
        const qreal menu = QFontMetricsF(menuFont()).height() + 2 * kMenuPadV;
        return int(std::ceil(std::max(keyword, menu) + 2 * kAssignmentPadV));
    }
    const qreal figures = QFontMetricsF(figureFont()).height();
    return int(std::ceil(std::max({keyword, figures, kAdviceSymbol}) + 2 * kAdvicePadV));
}

QRect ProductPageRowList::rowRect(int row) const
{
    // Rows stack with no gap: with a height of 28, row 3 spans y 84 to 111.
    const int height = rowHeight(m_model->kind());
    return QRect(0, row * height, width(), height);
}

QRect ProductPageRowList::pageMenuRect(int row) const
{
    // Advice rows and rows out of range get an empty rect, whose contains() is false, so menuAt
    // never matches them.
    if (m_model->kind() != ProductPageRowModel::Kind::Assignment || row < 0 || row >= m_model->rowCount())
        return {};
    const QRect box = rowRect(row);
    const QFontMetricsF metrics(menuFont());
    const QString label = m_model->index(row, 0).data(ProductPageRowModel::PageLabelRole).toString();
    // The label text, the gap, the chevron and a pad on each side: text 70 wide gives 70 + 3 + 8 +
    // 12 = 93.
    const qreal width = metrics.horizontalAdvance(label) + kChevronGap + kChevron + 2 * kMenuPadH;
    const qreal height = metrics.height() + 2 * kMenuPadV;
    // The label's text ends at the row's inner margin; its hover pill reaches a little past it.
    const qreal right = box.right() + 1 - kPadH + kMenuPadH;
    // Centred vertically in the row; toAlignedRect rounds outward to whole pixels.
    return QRectF(right - width, box.top() + (box.height() - height) / 2, width, height).toAlignedRect();
}

int ProductPageRowList::menuAt(const QPoint& pos) const
{
    const int height = rowHeight(m_model->kind());
    // Negative y is caught first, because integer division would map y = −5 to row 0.
    const int row = pos.y() >= 0 ? pos.y() / height : -1;
    // A hit needs a row in range, menus enabled, and the point inside that row's pill.
    if (row < 0 || row >= m_model->rowCount()
        || !m_model->index(row, 0).data(ProductPageRowModel::MenuEnabledRole).toBool()
        || !pageMenuRect(row).contains(pos))
        return -1;
    return row;
}

void ProductPageRowList::fitToRows()
{
    // The rows under the old hover may be different ones after a reset.
    m_hovered = -1;
    setFixedHeight(m_model->rowCount() * rowHeight(m_model->kind()));
    update();
}

void ProductPageRowList::setHovered(int row)
{
    // Moving within the same pill triggers no repaint.
    if (row == m_hovered)
        return;
    m_hovered = row;
    update();
}

void ProductPageRowList::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the rows in view: an app may have thousands of keywords.
    const int height = rowHeight(m_model->kind());
    // Only rows meeting the dirty rect are painted. For a rect from 100 to 300 with a height of
    // 28, rows 3 to 10 are painted, clamped to the last row. With no rows, last is −1 and the loop
    // is skipped.
    const int first = std::max(0, event->rect().top() / height);
    const int last = std::min(m_model->rowCount() - 1, event->rect().bottom() / height);
    for (int row = first; row <= last; ++row)
        paintRow(p, row);
    // The outline is drawn after the rows and inset half a pixel, so the 1-pixel stroke lies
    // inside the widget; the radius shrinks by the same half pixel.
    p.setPen(QPen(Theme::instance().primaryFill(kBoxStroke), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius - 0.5, kBoxRadius - 0.5);
}

// Advice rows: symbol, keyword, market … popularity, rank. Assignment rows: keyword, market … page
// menu label, with a faint rule below all but the last.
void ProductPageRowList::paintRow(QPainter& p, int rowIndex) const
{
    const Theme& theme = Theme::instance();
    const auto kind = m_model->kind();
    const QModelIndex index = m_model->index(rowIndex, 0);
    const QRectF box(rowRect(rowIndex));
    const QRectF row = box.adjusted(kPadH, 0, -kPadH, 0);
    qreal left = row.left();
    qreal right = row.right();

    if (kind != ProductPageRowModel::Kind::Assignment) {
        const bool opportunity = kind == ProductPageRowModel::Kind::Opportunity;
        const QRectF symbol(left, row.center().y() - kAdviceSymbol / 2, kAdviceSymbol, kAdviceSymbol);
        Symbol::paint(p, symbol, opportunity ? QStringLiteral("sparkles") : QStringLiteral("exclamationmark.triangle"),
                      theme.color(opportunity ? Theme::Role::Opportunity : Theme::Role::Caution));
        left += kAdviceSymbol + kSpacing;

        const QFont figures = figureFont();
        const QFontMetricsF metrics(figures);
        p.setFont(figures);
        p.setPen(theme.color(Theme::Role::Secondary));
        // Rank goes at the right edge, then popularity to its left. Each drawn text pulls `right`
        // in by its width plus spacing, so a rank 20 wide leaves 28 less for the keyword. Empty
        // texts take no room.
        for (const int role : {int(ProductPageRowModel::RankTextRole), int(ProductPageRowModel::PopularityTextRole)}) {
            const QString text = index.data(role).toString();
            if (text.isEmpty())
                continue;
            const qreal width = metrics.horizontalAdvance(text);
            p.drawText(QRectF(right - width, row.top(), width + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       text);
            right -= width + kSpacing;
        }
    } else {
        // The same rect the hit test uses, so the hover pill covers exactly the clickable area.
        const QRectF menu(pageMenuRect(rowIndex));
        const bool enabled = index.data(ProductPageRowModel::MenuEnabledRole).toBool();
        const bool assigned = index.data(ProductPageRowModel::AssignedRole).toBool();
        if (enabled && m_hovered == rowIndex) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.primaryFill(0.06));
            p.drawRoundedRect(menu, 6, 6);
        }
        const QColor ink = theme.color(assigned ? Theme::Role::Accent : Theme::Role::Secondary);
        const QRectF inner = menu.adjusted(kMenuPadH, 0, -kMenuPadH, 0);
        p.setFont(menuFont());
        p.setPen(ink);
        p.drawText(inner.adjusted(0, 0, -(kChevron + kChevronGap), 0), Qt::AlignLeft | Qt::AlignVCenter,
                   index.data(ProductPageRowModel::PageLabelRole).toString());
        const QRectF chevron(inner.right() - kChevron, inner.center().y() - kChevron / 2, kChevron, kChevron);
        // A menu with nothing to choose keeps its label but fades its indicator.
        Symbol::paint(p, chevron, QStringLiteral("chevron.down"), Theme::withOpacity(ink, enabled ? 1 : 0.4));
        // The label text starts at menu.left() + kMenuPadH; the keyword area ends one spacing
        // before it.
        right = menu.left() + kMenuPadH - kSpacing;

        // The rule sits on the row's bottom pixel, across the full box width.
        if (rowIndex < m_model->rowCount() - 1)
            p.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1),
                       Theme::withOpacity(theme.color(Theme::Role::Separator), 0.4));
    }

    // Keyword and market share what is left; the keyword gives way first.
    const QString market = index.data(ProductPageRowModel::MarketRole).toString();
    const QFont marketFace = marketFont();
    const qreal marketWidth = QFontMetricsF(marketFace).horizontalAdvance(market);
    const QFont keywordFace = keywordFont();
    const QFontMetricsF keywordMetrics(keywordFace);
    // The market is never elided; the keyword gets what remains, clamped at 0. For example, left
    // 31, right 400 and a market 18 wide leave 400 − 31 − 8 − 18 = 343.
    const qreal room = std::max<qreal>(0, right - left - kSpacing - marketWidth);
    const QString keyword
        = keywordMetrics.elidedText(index.data(ProductPageRowModel::KeywordRole).toString(), Qt::ElideRight, room);
    p.setFont(keywordFace);
    p.setPen(theme.color(Theme::Role::Primary));
    p.drawText(QRectF(left, row.top(), room + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, keyword);
    // The market follows the elided keyword's actual width, not the end of `room`, so it sits
    // right after the text.
    left += keywordMetrics.horizontalAdvance(keyword) + kSpacing;
    p.setFont(marketFace);
    p.setPen(theme.color(Theme::Role::Tertiary));
    p.drawText(QRectF(left, row.top(), marketWidth + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, market);
}

void ProductPageRowList::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on an enabled pill counts. Any other press is ignored, so it goes on to
    // the parent.
    const int row = event->button() == Qt::LeftButton ? menuAt(event->position().toPoint()) : -1;
    if (row < 0) {
        event->ignore();
        return;
    }
    const QRect menu = pageMenuRect(row);
    // The menu drops from just below the pill's left edge, mapped to screen coordinates for popup.
    emit pageMenuRequested(m_model->index(row, 0).data(ProductPageRowModel::KeywordIDRole).toLongLong(),
                           mapToGlobal(QPoint(menu.left(), menu.bottom() + 2)));
}

void ProductPageRowList::mouseMoveEvent(QMouseEvent* event)
{
    // Hover follows every pointer move; the base handler still runs.
    setHovered(menuAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void ProductPageRowList::leaveEvent(QEvent* event)
{
    // Leaving the widget clears the hover pill.
    setHovered(-1);
    QWidget::leaveEvent(event);
}

} // namespace ostrel::app
