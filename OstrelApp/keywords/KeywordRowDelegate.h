#pragma once

#include "OstrelApp/keywords/KeywordColumnHeader.h"
#include "OstrelApp/keywords/KeywordColumns.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>

class QTableView;

namespace ostrel {
struct AdvisorRow;
}

namespace ostrel::app {

class KeywordTableModel;

// Paints every cell of the keyword table from the model's precomputed texts and raw values; it
// creates no widgets and keeps no per-row state. Colours, verdict pills and symbols are cached per
// scheme and dropped when the scheme changes. The hovered row (set by the view) gets a rounded
// highlight across the whole row, painted piecewise by each of its cells, at the strength the view
// gives it while the highlight fades in or out.
class KeywordRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KeywordRowDelegate(QTableView* view);

    void setHoveredRow(std::optional<int> row) { m_hoveredRow = row; }
    std::optional<int> hoveredRow() const { return m_hoveredRow; }
    // How strongly a row's highlight shows (0 … 1); rows never given a level show none.
    void setHoverLevel(int row, qreal level);
    qreal hoverLevel(int row) const { return m_hoverLevels.value(row, 0); }
    void clearHoverLevels() { m_hoverLevels.clear(); }
    // The row the keyboard is on, drawn in the selected look (nullopt: none shown).
    void setFocusRow(std::optional<int> row) { m_focusRow = row; }
    std::optional<int> focusRow() const { return m_focusRow; }

    // Keyword and Verdict stay at the list's edges (KeywordColumnHeader): the view draws them
    // itself, over the scrolled cells, inside paintPinned.
    void paintPinned(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the verdict pill sits inside its cell (for clicks).
    static QRectF verdictPillRect(const QRectF& cell, const AdvisorRow& row);

private:
    struct Look {
        QColor primary, secondary, secondaryDim, tertiary, quaternary;
        QColor accent, accentChip, accentBadge, primaryChip, barOff;
        QColor win, loss, caution, up, down;
        QColor hover, selected, divider;
    };

    const Look& look() const;
    QPixmap symbol(const QString& name, const QColor& color, qreal size, qreal ratio) const;
    QPixmap pill(const QString& verdictKey, qreal ratio) const;
    void paintBackground(QPainter* painter, const QRect& cell, int row) const;
    // The cell inside `clip`: its share of the row's background, then its content, faded out
    // towards the pinned edges of `cut`.
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, const QRect& clip,
                   const KeywordColumnHeader::PinnedCut& cut) const;
    void paintContent(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QTableView* m_view;
    std::optional<int> m_hoveredRow;
    std::optional<int> m_focusRow;
    QHash<int, qreal> m_hoverLevels;
    mutable std::optional<Look> m_look;
    mutable QHash<QString, QPixmap> m_pixmaps;
    // Where a cell cut by a pinned column is painted before it is faded.
    mutable QImage m_layer;
};

} // namespace ostrel::app
