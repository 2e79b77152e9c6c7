#pragma once

#include "OstrelApp/design/Motion.h"

#include <QPixmap>
#include <QPointer>
#include <QTableView>

#include <cstdint>
#include <optional>
#include <utility>

class QMenu;

namespace ostrel::app {

class KeywordColumnHeader;
class KeywordDeleteDialog;
class KeywordRowDelegate;
class KeywordTableModel;
class VerdictPopover;

// The keyword list: fixed 40-high rows painted by one delegate. The pointer highlights the row
// under it; a click on the relevance figure opens the rating menu, a click on the verdict pill opens
// the verdict popover at the pill, and the context menu offers "Delete". When the columns are wider
// than the view, Keyword and Verdict stay at its edges and the columns between them scroll
// sideways, with the header above them (KeywordColumnHeader).
//
// From the keyboard the list is one stop in the tab order: Up, Down, Page Up, Page Down, Home and
// End move the keyboard's row (drawn in the selected look while the list has focus from the
// keyboard, never after a click), Left and Right scroll the columns sideways, Return opens the
// verdict popover, Delete deletes the row as its menu does but asks first (one key press is easy to
// make by mistake, and the rank history goes with the keyword), and the menu key opens that menu. A
// screen reader reads each row as one text: keyword, market, rank and verdict.
class KeywordTable : public QTableView {
    Q_OBJECT
public:
    explicit KeywordTable(QWidget* parent = nullptr);

    void setKeywordModel(KeywordTableModel* model);
    KeywordTableModel* keywordModel() const { return m_model; }
    KeywordColumnHeader* columnHeader() const { return m_header; }
    // A widget kept over the rows' area (what the list says when it has no row).
    void setPlaceholder(QWidget* placeholder);
    std::optional<int> hoveredRow() const;

    // The menus and the popover the table opens (exposed for tests and pictures).
    QMenu* openRelevanceMenu(int row);
    QMenu* openContextMenu(int row, const QPoint& globalPos);
    VerdictPopover* openVerdictPopover(int row);
    VerdictPopover* verdictPopover() const;
    // What the Delete key opens: the question whether to delete the row's keyword, which asks for
    // the deletion once answered with "Delete".
    KeywordDeleteDialog* confirmDelete(int row);

    QSize minimumSizeHint() const override;
    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Marks a row as hovered as the pointer would (nullopt: none). The state changes at once; with
    // motion on, the highlights of the rows entered and left fade in and out.
    void setHoveredRow(std::optional<int> row);
    // How strongly a row's highlight shows now (0 … 1).
    qreal hoverLevel(int row) const;
    // The row the keyboard is on, while it is shown (the list has focus from the keyboard).
    std::optional<int> focusRow() const;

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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateRow(std::optional<int> row);
    void clearHover();
    void refreshFocusRow();

    // The highlight of the row entered and of the row last left, each on its own fade.
    struct HoverFade {
        std::optional<int> row;
        AnimatedValue* level = nullptr;
    };
    void watchFade(HoverFade& fade);

    KeywordTableModel* m_model = nullptr;
    KeywordColumnHeader* m_header;
    KeywordRowDelegate* m_delegate;
    QPointer<VerdictPopover> m_popover;
    QPointer<QWidget> m_placeholder;
    QWidget* m_corner;
    int m_scrollBeforeReset = 0;
    // The keyboard's row before a reset (keyword id and row), to stay on it or on its place.
    std::optional<std::pair<qint64, int>> m_currentBeforeReset;
    // Focus came from the keyboard (Tab, a shortcut, a key press), not from a click.
    bool m_keyboardFocus = false;
    QPixmap m_rowsBeforeReset;
    HoverFade m_entered;
    HoverFade m_left;
};

} // namespace ostrel::app
