#include "OstrelApp/keywords/KeywordTable.h"

#include "OstrelApp/design/Menu.h"
#include "OstrelApp/keywords/KeywordCells.h"
#include "OstrelApp/keywords/KeywordColumnHeader.h"
#include "OstrelApp/keywords/KeywordRowDelegate.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "OstrelApp/keywords/VerdictPopover.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace ostrel::app {

KeywordTable::KeywordTable(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("keywordTable"));
    m_header = new KeywordColumnHeader(this);
    setHorizontalHeader(m_header);
    m_delegate = new KeywordRowDelegate(this);
    setItemDelegate(m_delegate);

    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Nothing to draw where the two scroll bars meet.
    auto* corner = new QWidget(this);
    corner->setAttribute(Qt::WA_NoSystemBackground);
    setCornerWidget(corner);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(int(kKeywordRowHeight));
    // The card behind the table shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"));
}

void KeywordTable::setKeywordModel(KeywordTableModel* model)
{
    m_model = model;
    setModel(model);
    m_header->applyWidths();
    // A reset (other rows listed) keeps the reader where they were, as far as the rows reach.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_scrollBeforeReset = verticalScrollBar()->value();
        m_delegate->setHoveredRow(std::nullopt);
        if (m_popover)
            m_popover->close();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        updateGeometries();
        verticalScrollBar()->setValue(m_scrollBeforeReset);
    });
    // An open popover follows its row's newer figures.
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        if (!m_popover)
            return;
        const auto row = m_model->rowOf(m_popover->keywordID());
        if (row && *row >= from.row() && *row <= to.row())
            m_popover->setRow(m_model->advisorRow(*row));
    });
}

VerdictPopover* KeywordTable::verdictPopover() const
{
    return m_popover;
}

std::optional<int> KeywordTable::hoveredRow() const
{
    return m_delegate->hoveredRow();
}

void KeywordTable::updateRow(std::optional<int> row)
{
    if (!row || !m_model || *row >= m_model->rowCount())
        return;
    viewport()->update(QRect(0, rowViewportPosition(*row), viewport()->width(), rowHeight(*row)));
}

void KeywordTable::setHoveredRow(std::optional<int> row)
{
    const auto previous = m_delegate->hoveredRow();
    if (previous == row)
        return;
    m_delegate->setHoveredRow(row);
    updateRow(previous);
    updateRow(row);
}

void KeywordTable::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint().y());
    setHoveredRow(row >= 0 ? std::optional<int>(row) : std::nullopt);
}

bool KeywordTable::viewportEvent(QEvent* event)
{
    // The pointer leaves the rows (for the header, the scroll bars or another widget).
    if (event->type() == QEvent::Leave)
        setHoveredRow(std::nullopt);
    return QTableView::viewportEvent(event);
}

void KeywordTable::mousePressEvent(QMouseEvent* event)
{
    // Rows are not selectable: a press does nothing but what the click below decides.
    event->accept();
}

void KeywordTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void KeywordTable::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_model)
        return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return;
    const QRectF cell = visualRect(index);
    const AdvisorRow& row = m_model->advisorRow(index.row());
    // The rating cell is narrow: all of it opens the menu.
    if (index.column() == int(KeywordColumn::relevance))
        openRelevanceMenu(index.row());
    else if (index.column() == int(KeywordColumn::verdict) && m_model->showVerdict()
             && KeywordRowDelegate::verdictPillRect(cell, row).contains(pos))
        openVerdictPopover(index.row());
}

QMenu* KeywordTable::openRelevanceMenu(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return nullptr;
    const KeywordRow& keyword = m_model->advisorRow(row).keyword;
    const qint64 id = keyword.id;
    auto* menu = new Menu(this);
    menu->setObjectName(QStringLiteral("relevanceMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int n = 5; n >= 1; --n) {
        QAction* action = menu->addAction(QStringLiteral("%1 — %2").arg(n).arg(relevanceLabel(n)));
        connect(action, &QAction::triggered, this, [this, id, n] { emit relevanceChosen(id, n); });
    }
    if (keyword.relevance) {
        menu->addSeparator();
        QAction* clear = menu->addAction(QStringLiteral("Clear"));
        connect(clear, &QAction::triggered, this, [this, id] { emit relevanceChosen(id, std::nullopt); });
    }
    const QRect cell = visualRect(m_model->index(row, int(KeywordColumn::relevance)));
    menu->popup(viewport()->mapToGlobal(cell.bottomLeft()));
    return menu;
}

QMenu* KeywordTable::openContextMenu(int row, const QPoint& globalPos)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return nullptr;
    const qint64 id = m_model->advisorRow(row).id();
    auto* menu = new Menu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(QStringLiteral("Delete"));
    Menu::setDestructive(remove);
    connect(remove, &QAction::triggered, this, [this, id] { emit deleteRequested(id); });
    menu->popup(globalPos);
    return menu;
}

void KeywordTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    m_header->fitKeywordColumn(viewport()->width());
}

void KeywordTable::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = rowAt(event->pos().y());
    if (row >= 0)
        openContextMenu(row, event->globalPos());
}

VerdictPopover* KeywordTable::openVerdictPopover(int row)
{
    if (!m_model || !m_model->showVerdict() || row < 0 || row >= m_model->rowCount())
        return nullptr;
    if (m_popover)
        m_popover->close();
    m_popover = new VerdictPopover(m_model->advisorRow(row), this);
    // Attached to the whole row: the part of it the viewport shows.
    const QRect rowRect = QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
    m_popover->popUp(QRect(viewport()->mapToGlobal(rowRect.topLeft()), rowRect.size()));
    return m_popover;
}

} // namespace ostrel::app
