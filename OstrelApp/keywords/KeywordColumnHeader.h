#pragma once

#include <QHeaderView>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>

namespace ostrel::app {

// The keyword table's column labels over the rows, at the rows' widths, with a faint divider below.
// Only "Keyword" takes the width that is left (never less than its minimum; the table scrolls
// sideways instead). "Value" is a button that steps the value sort; while a sort is active it shows
// a chevron and reads in the accent colour.
//
// When the columns are wider than the view, Keyword stays at the leading edge and Verdict at the
// trailing edge, and only the columns between them scroll sideways, so a row always says what it
// is and what to do about it. The table places its cells by the same rules (sectionRect).
class KeywordColumnHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit KeywordColumnHeader(QWidget* parent = nullptr);

    void setValueSort(std::optional<bool> valueSort);
    std::optional<bool> valueSort() const { return m_valueSort; }
    // The symbol beside "Value": "chevron.down" (highest first), "chevron.up" or "" without a sort.
    QString valueSymbol() const;

    // Gives every section its width; call once the model is set.
    void applyWidths();
    // Gives Keyword the width the other columns leave of `available`, at least its minimum.
    void fitKeywordColumn(int available);

    // Keyword and Verdict are pinned.
    static bool isPinned(int logicalIndex);
    // Where a section is drawn, in viewport coordinates: pinned sections at their edge, the others
    // scrolled; the full viewport height.
    QRect sectionRect(int logicalIndex) const;
    // The horizontal span between the pinned sections, where scrolled sections show.
    std::pair<int, int> scrolledSpan() const;
    // The section drawn at x (viewport coordinates), or -1.
    int sectionAt(int x) const;
    // Columns lie hidden under Keyword (leading) or Verdict (trailing).
    bool hidesLeading() const;
    bool hidesTrailing() const;
    // A faint rule along each pinned edge that has columns hidden under it, `height` high.
    void paintPinnedEdges(QPainter& painter, int height) const;
    // The pinned edges (viewport x) that cut into a scrolled section, leaving part of it in view:
    // its cells fade out towards them, so a cut figure ("$2" of "$2,345.67") never reads as a whole
    // one. None while the section lies whole between the pinned ones, or wholly under one.
    struct PinnedCut {
        std::optional<int> leading;
        std::optional<int> trailing;
        bool operator==(const PinnedCut&) const = default;
    };
    PinnedCut pinnedCut(int logicalIndex) const;

    // A section's label as drawn now, in viewport coordinates. A scrolled label that a pinned
    // column partly covers is elided with "…" at that column's edge; one with no letter left in
    // view is not drawn (empty text). The sort chevron goes with the label's covered end.
    struct ShownLabel {
        QString text;
        QRectF textRect;
        QRectF chevronRect; // null without a chevron
        QRectF bounds() const { return chevronRect.isNull() ? textRect : textRect.united(chevronRect); }
    };
    ShownLabel shownLabel(int logicalIndex) const;

    QSize sizeHint() const override;

signals:
    void valueSortClicked();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The whole label in `rect`, the section's place.
    ShownLabel placeLabel(const QRect& rect, int logicalIndex) const;
    void paintLabel(QPainter* painter, const QRect& rect, int logicalIndex) const;

    std::optional<bool> m_valueSort;
};

} // namespace ostrel::app
