#pragma once

#include <QPointer>
#include <QTableView>

#include <cstdint>
#include <optional>

class QMenu;

namespace ostrel::app {

class KeywordColumnHeader;
class KeywordRowDelegate;
class KeywordTableModel;
class VerdictPopover;

// The keyword list: fixed 40-high rows painted by one delegate, no selection and no focus. The
// pointer highlights the row under it; a click on the relevance figure opens the rating menu, a
// click on the verdict pill opens the verdict popover under the row, and the context menu offers
// "Delete". The column header scrolls with the rows when the table is wider than the view.
class KeywordTable : public QTableView {
    Q_OBJECT
public:
    explicit KeywordTable(QWidget* parent = nullptr);

    void setKeywordModel(KeywordTableModel* model);
    KeywordTableModel* keywordModel() const { return m_model; }
    KeywordColumnHeader* columnHeader() const { return m_header; }
    std::optional<int> hoveredRow() const;

    // The menus and the popover the table opens (exposed for tests and pictures).
    QMenu* openRelevanceMenu(int row);
    QMenu* openContextMenu(int row, const QPoint& globalPos);
    VerdictPopover* openVerdictPopover(int row);
    VerdictPopover* verdictPopover() const;
    // Marks a row as hovered as the pointer would (nullopt: none).
    void setHoveredRow(std::optional<int> row);

signals:
    // A rating was chosen in the relevance menu: 1 … 5, or nullopt for "Clear".
    void relevanceChosen(qint64 keywordID, std::optional<int> relevance);
    void deleteRequested(qint64 keywordID);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateRow(std::optional<int> row);

    KeywordTableModel* m_model = nullptr;
    KeywordColumnHeader* m_header;
    KeywordRowDelegate* m_delegate;
    QPointer<VerdictPopover> m_popover;
    int m_scrollBeforeReset = 0;
};

} // namespace ostrel::app
