/*
 * Shows keyword suggestions from three sources in one flat, scrollable list. GapListModel turns
 * search terms, competitor gaps and community keywords into rows with optional section headers.
 * GapListView draws them through a private delegate. Each row keeps its index in its source vector
 * under SourceIndexRole, while addClicked reports the model row, so a listener maps back through
 * the model. Delegate::box, plusRect and plusHitRect give one set of rectangles for painting,
 * clicks, tooltips, the cursor and addButtonRect. Changing the padding constants therefore moves
 * all of them together. replaceLists resets the model but keeps the scroll position.
 */
#include "OstrelApp/sheets/GapList.h"

#include "OstrelApp/design/MoneyString.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <cmath>

namespace ostrel::app {

namespace {

// The list's frame: its padding, the room between items, and a row's own padding.
constexpr int kListPadH = 12;
constexpr int kListPadV = 8;
constexpr int kSpacing = 2;
constexpr qreal kRowPadH = 10;
constexpr qreal kRowPadV = 6;
constexpr qreal kHeaderPadH = 10;
constexpr qreal kHeaderPadBottom = 2;
constexpr qreal kRowRadius = 8;
// kPlus is the side of the plus symbol. kPlusSlop widens its hit area by 4 on each side, so the
// clickable square is 24 by 24.
constexpr qreal kPlus = 16;
constexpr qreal kPlusSlop = 4;

const QString kMiddleDot = QStringLiteral(" \u00B7 ");

// Built once on first use through fonts(), a function-local static. Every sizeHint and paint call
// uses the same QFont objects.
struct Fonts {
    QFont keyword = uiFont(13, FontWeight::Medium);
    QFont detail = uiFont(10.5);
    QFont code = uiFont(10, FontWeight::Regular, FontDesign::Monospaced);
    QFont header = uiFont(9.5, FontWeight::Semibold, FontDesign::Default, 0.5);
};

const Fonts& fonts()
{
    static const Fonts shared;
    return shared;
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

GapListModel::Kind kindOf(const QModelIndex& index)
{
    return GapListModel::Kind(index.data(GapListModel::KindRole).toInt());
}

} // namespace

// beginResetModel and endResetModel surround the rebuild, so views drop every cached row and size.
// Header rows get upper-cased titles and source -1. Item rows get their index in their own vector.
void GapListModel::setLists(const std::vector<SearchTermSuggestion>& terms, const std::vector<GapKeyword>& gap,
                            const std::vector<CommunityKeyword>& community)
{
    beginResetModel();
    m_rows.clear();
    const auto header = [this](const QString& title, int extraTop) {
        m_rows.push_back(Row{Kind::Header, title.toUpper(), {}, {}, extraTop, -1});
    };
    if (!terms.empty()) {
        header(QStringLiteral("From your Apple Ads: queries that triggered your ads"), 0);
        for (std::size_t i = 0; i < terms.size(); ++i)
            m_rows.push_back(Row{Kind::SearchTerm, text(terms[i].text), termDetail(terms[i]),
                                 text(terms[i].storefront).toUpper(), 0, int(i)});
    }
    // For example, with no terms and some gap and community items, the competitor rows come first
    // with no header, then the community header with kSectionGap above it.
    if (!gap.empty()) {
        // Without Apple Ads rows above them the competitor rows open the list untitled.
        if (!terms.empty())
            header(QStringLiteral("From competitors"), kSectionGap);
        for (std::size_t i = 0; i < gap.size(); ++i)
            m_rows.push_back(Row{Kind::Competitor, text(gap[i].text), competitorDetail(gap[i]),
                                 text(gap[i].storefront).toUpper(), 0, int(i)});
    }
    if (!community.empty()) {
        // The community header gets extra space above only when another section precedes it.
        header(QStringLiteral("From the Tessik community: keywords this app was seen ranking for"),
               terms.empty() && gap.empty() ? 0 : kSectionGap);
        for (std::size_t i = 0; i < community.size(); ++i)
            m_rows.push_back(
                Row{Kind::Community, text(community[i].keyword), communityDetail(community[i]), {}, 0, int(i)});
    }
    endResetModel();
}

// A flat list: a valid parent has no children.
int GapListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Returns an empty QVariant for a row out of range or a role not handled here.
QVariant GapListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case KindRole:
        return int(row.kind);
    case DetailRole:
        return row.detail;
    case StorefrontRole:
        return row.storefront;
    case AddToolTipRole:
        // Headers have no tooltip. Given the empty string, helpEvent hides any tooltip instead.
        if (row.kind == Kind::Header)
            return {};
        return row.kind == Kind::SearchTerm ? QStringLiteral("Track this search term as a keyword")
                                            : QStringLiteral("Track this keyword");
    case ExtraTopRole:
        return row.extraTop;
    case SourceIndexRole:
        return row.source;
    default:
        return {};
    }
}

// For example, in US English: "1,234 installs · 56 taps · " followed by the money string and "
// spend".
QString GapListModel::termDetail(const SearchTermSuggestion& term)
{
    const QLocale locale;
    return locale.toString(qlonglong(term.installs)) + QStringLiteral(" installs") + kMiddleDot
        + locale.toString(qlonglong(term.taps)) + QStringLiteral(" taps") + kMiddleDot + moneyString(term.spend)
        + QStringLiteral(" spend");
}

QString GapListModel::competitorDetail(const GapKeyword& item)
{
    // An absent competitor rank reads "200+", so "Foo ranks 200+".
    const QString rank
        = item.competitorRank ? QStringLiteral("#") + QString::number(*item.competitorRank) : QStringLiteral("200+");
    return text(item.competitorName) + QStringLiteral(" ranks ") + rank;
}

QString GapListModel::communityDetail(const CommunityKeyword& item)
{
    // The rank is formatted by the locale. lastSeen is appended as stored.
    return QStringLiteral("seen ranking #") + QLocale().toString(qlonglong(item.rank)) + kMiddleDot
        + text(item.lastSeen);
}

// Paints headers and rows and turns a click on a row's plus into addClicked.
class GapListView::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(GapListView* view) : QStyledItemDelegate(view), m_view(view) {}

    // The item's rectangle without the list's padding and the spacing below it.
    QRectF box(const QRect& itemRect, int row) const
    {
        const int last = m_view->model()->rowCount() - 1;
        const int top = row == 0 ? kListPadV : 0;
        const int bottom = row == last ? kListPadV : kSpacing;
        return QRectF(itemRect).adjusted(kListPadH, top, -kListPadH, -bottom);
    }

    // The plus sits kRowPadH in from the box's right edge and is centred vertically.
    static QRectF plusRect(const QRectF& box)
    {
        return QRectF(box.right() - kRowPadH - kPlus, box.center().y() - kPlus / 2, kPlus, kPlus);
    }

    static QRectF plusHitRect(const QRectF& box)
    {
        return plusRect(box).adjusted(-kPlusSlop, -kPlusSlop, kPlusSlop, kPlusSlop);
    }

    // Headers are as tall as their word-wrapped text at the viewport width, less the list and
    // header padding and at least 40 wide, plus extraTop and the bottom padding. Rows are as tall
    // as the two text lines with a 1-pixel gap, or the plus if taller, plus 2 × kRowPadV. For
    // example, lines of 16 and 13 give content 12 + 30 = 42, so a first row that is not the last
    // measures 42 + 8 + 2 = 52.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int width = m_view->viewport()->width();
        const int last = m_view->model()->rowCount() - 1;
        const int outer = (index.row() == 0 ? kListPadV : 0) + (index.row() == last ? kListPadV : kSpacing);
        qreal content = 0;
        if (kindOf(index) == GapListModel::Kind::Header) {
            const qreal textWidth = std::max<qreal>(40, width - 2 * kListPadH - 2 * kHeaderPadH);
            const QRectF bounds = QFontMetricsF(fonts().header)
                                      .boundingRect(QRectF(0, 0, textWidth, 1000), Qt::TextWordWrap,
                                                    index.data(Qt::DisplayRole).toString());
            content = index.data(GapListModel::ExtraTopRole).toInt() + bounds.height() + kHeaderPadBottom;
        } else {
            const qreal texts = QFontMetricsF(fonts().keyword).height() + 1 + QFontMetricsF(fonts().detail).height();
            content = 2 * kRowPadV + std::max(texts, kPlus);
        }
        return QSize(width, int(std::ceil(content)) + outer);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Theme& theme = Theme::instance();
        const QRectF frame = box(option.rect, index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // A header draws only its wrapped title, pushed down by extraTop, and returns before any
        // row painting.
        if (kindOf(index) == GapListModel::Kind::Header) {
            const int extraTop = index.data(GapListModel::ExtraTopRole).toInt();
            p->setFont(fonts().header);
            p->setPen(theme.color(Theme::Role::Tertiary));
            p->drawText(frame.adjusted(kHeaderPadH, extraTop, -kHeaderPadH, -kHeaderPadBottom),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
            p->restore();
            return;
        }

        const bool hover = option.state.testFlag(QStyle::State_MouseOver);
        if (hover) {
            QPainterPath path;
            path.addRoundedRect(frame, kRowRadius, kRowRadius);
            p->fillPath(path, theme.primaryFill(0.05));
        }
        const QRectF plus = plusRect(frame);
        Symbol::paint(*p, plus, QStringLiteral("plus.circle.fill"),
                      hover ? theme.color(Theme::Role::Accent)
                            : Theme::withOpacity(theme.color(Theme::Role::Secondary), 0.4));

        // The text area ends 10 to the left of the plus. When there is a storefront code, it ends
        // a further 10 to the left of the right-aligned code.
        qreal textRight = plus.left() - 10;
        const QString code = index.data(GapListModel::StorefrontRole).toString();
        if (!code.isEmpty()) {
            const QFontMetricsF codeMetrics(fonts().code);
            const qreal codeWidth = codeMetrics.horizontalAdvance(code);
            const QRectF codeBox(textRight - codeWidth, frame.top(), codeWidth, frame.height());
            p->setFont(fonts().code);
            p->setPen(theme.color(Theme::Role::Tertiary));
            p->drawText(codeBox, Qt::AlignRight | Qt::AlignVCenter, code);
            textRight = codeBox.left() - 10;
        }

        const QFontMetricsF keywordMetrics(fonts().keyword);
        const QFontMetricsF detailMetrics(fonts().detail);
        const qreal left = frame.left() + kRowPadH;
        // Clamped at zero so a very narrow viewport does not hand elidedText a negative width.
        const qreal width = std::max<qreal>(0, textRight - left);
        const qreal textsHeight = keywordMetrics.height() + 1 + detailMetrics.height();
        const qreal top = frame.center().y() - textsHeight / 2;
        p->setFont(fonts().keyword);
        p->setPen(theme.color(Theme::Role::Primary));
        p->drawText(QRectF(left, top, width, keywordMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    keywordMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        p->setFont(fonts().detail);
        p->setPen(theme.color(Theme::Role::Secondary));
        p->drawText(QRectF(left, top + keywordMetrics.height() + 1, width, detailMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    detailMetrics.elidedText(index.data(GapListModel::DetailRole).toString(), Qt::ElideRight, width));
        p->restore();
    }

    // Only a left-button release inside the plus hit area emits addClicked with the model row. It
    // then returns true, so the view does not also handle the release. Headers never react.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() != QEvent::MouseButtonRelease || kindOf(index) == GapListModel::Kind::Header)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton
            || !plusHitRect(box(option.rect, index.row())).contains(mouse->position()))
            return false;
        emit m_view->addClicked(index.row());
        return true;
    }

    // The tooltip appears only while the pointer is over a row's plus hit area. Anywhere else it
    // is hidden, and true is still returned, so the default tooltip for the item does not show.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString tip = index.data(GapListModel::AddToolTipRole).toString();
        if (!tip.isEmpty() && plusHitRect(box(option.rect, index.row())).contains(event->pos()))
            QToolTip::showText(event->globalPos(), tip, view->viewport());
        else
            QToolTip::hideText();
        return true;
    }

private:
    GapListView* m_view;
};

GapListView::GapListView(QWidget* parent) : QListView(parent)
{
    m_model = new GapListModel(this);
    m_delegate = new Delegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // Rows are neither selectable nor focusable. The only interaction is the plus, handled by the
    // delegate.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Headers wrap to the width, so a new width lays the rows out again.
    setResizeMode(QListView::Adjust);
    // Mouse tracking gives mouseMoveEvent moves with no button held. WA_Hover on the viewport
    // gives paint the State_MouseOver it uses for the row highlight.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(&Theme::instance(), &Theme::schemeChanged, viewport(), qOverload<>(&QWidget::update));
}

// Returns an empty QRect for an invalid row or a header. Otherwise it returns the plus's rectangle
// in viewport coordinates, computed exactly as paint draws it.
QRect GapListView::addButtonRect(int row) const
{
    const QModelIndex index = m_model->index(row);
    if (!index.isValid() || m_model->kind(row) == GapListModel::Kind::Header)
        return {};
    return Delegate::plusRect(m_delegate->box(visualRect(index), row)).toAlignedRect();
}

// A model reset would send the list back to the top. The layout runs right away so the scroll
// range matches the new rows before the old value is restored. The scroll bar clamps a value that
// is now out of range.
void GapListView::replaceLists(const std::vector<SearchTermSuggestion>& terms, const std::vector<GapKeyword>& gap,
                               const std::vector<CommunityKeyword>& community)
{
    const int scroll = verticalScrollBar()->value();
    m_model->setLists(terms, gap, community);
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(scroll);
}

// Shows the pointing hand only over the plus hit area of a non-header row, the same area that
// editorEvent accepts.
void GapListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool onPlus = index.isValid() && m_model->kind(index.row()) != GapListModel::Kind::Header
        && Delegate::plusHitRect(m_delegate->box(visualRect(index), index.row())).contains(event->position());
    viewport()->setCursor(onPlus ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Clears the cursor so the pointing hand does not stay set after the mouse leaves over a plus.
void GapListView::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    viewport()->unsetCursor();
}

} // namespace ostrel::app
