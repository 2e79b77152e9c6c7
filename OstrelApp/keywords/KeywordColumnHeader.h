#pragma once

#include <QHeaderView>

#include <optional>

namespace ostrel::app {

// The keyword table's column labels over the rows, at the rows' widths, with a faint divider below.
// Only "Keyword" takes the width that is left (never less than its minimum; the table scrolls
// sideways instead). "Value" is a button that steps the value sort; while a sort is active it shows
// a chevron and reads in the accent colour.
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

    QSize sizeHint() const override;

signals:
    void valueSortClicked();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<bool> m_valueSort;
};

} // namespace ostrel::app
