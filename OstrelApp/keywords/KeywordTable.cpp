#include "OstrelApp/keywords/KeywordTable.h"

#include "OstrelApp/design/LayoutMarks.h"
#include "OstrelApp/design/Menu.h"
#include "OstrelApp/keywords/KeywordCells.h"
#include "OstrelApp/keywords/KeywordColumnHeader.h"
#include "OstrelApp/keywords/KeywordDeleteDialog.h"
#include "OstrelApp/keywords/KeywordRowDelegate.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "OstrelApp/keywords/VerdictPopover.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace ostrel::app {

KeywordTable::KeywordTable(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("keywordTable"));
    m_header = new KeywordColumnHeader(this);
    setHorizontalHeader(m_header);
    m_delegate = new KeywordRowDelegate(this);
    setItemDelegate(m_delegate);

    setAccessibleName(QStringLiteral("Keywords"));
    // No selection: the current index is the keyboard's row, always in the Keyword column.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Nothing to draw where the two scroll bars meet. The scroll area leaves its corner widget
    // shown at no size where they do not meet, so it is hidden there (eventFilter).
    m_corner = new QWidget(this);
    m_corner->setAttribute(Qt::WA_NoSystemBackground);
    setCornerWidget(m_corner);
    horizontalScrollBar()->parentWidget()->installEventFilter(this);
    verticalScrollBar()->parentWidget()->installEventFilter(this);
    m_corner->setVisible(horizontalScrollBar()->parentWidget()->isVisibleTo(this)
                         && verticalScrollBar()->parentWidget()->isVisibleTo(this));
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
    watchFade(m_entered);
    watchFade(m_left);
    // The scrolled labels move under the pinned ones: the header repaints whole, as the rows do.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header->viewport(), qOverload<>(&QWidget::update));
}

bool KeywordTable::eventFilter(QObject* watched, QEvent* event)
{
    // A scroll bar (its container) came or went: the corner shows only while both are there.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        && (watched == horizontalScrollBar()->parentWidget() || watched == verticalScrollBar()->parentWidget())) {
        m_corner->setVisible(horizontalScrollBar()->parentWidget()->isVisibleTo(this)
                             && verticalScrollBar()->parentWidget()->isVisibleTo(this));
    }
    return QTableView::eventFilter(watched, event);
}

void KeywordTable::watchFade(HoverFade& fade)
{
    fade.level = new AnimatedValue(0, this);
    // Each step repaints the row the fade holds at that moment.
    connect(fade.level, &AnimatedValue::valueChanged, this, [this, &fade](qreal value) {
        if (!fade.row)
            return;
        m_delegate->setHoverLevel(*fade.row, value);
        updateRow(fade.row);
    });
}

void KeywordTable::setKeywordModel(KeywordTableModel* model)
{
    m_model = model;
    setModel(model);
    m_header->applyWidths();
    // A reset (other rows listed) keeps the reader where they were, as far as the rows reach.
    // Other rows (filter, market, sort, added or removed keywords) come in under a short fade of
    // the rows they replace.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_scrollBeforeReset = verticalScrollBar()->value();
        const QModelIndex current = currentIndex();
        m_currentBeforeReset = current.isValid()
            ? std::optional(std::pair(m_model->advisorRow(current.row()).id(), current.row()))
            : std::nullopt;
        if (m_model->rowCount() > 0)
            m_rowsBeforeReset = Motion::snapshot(viewport());
        clearHover();
        if (m_popover)
            m_popover->close();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // An empty list has nothing to scroll sideways to: what it says stands there instead.
        const bool empty = m_model->rowCount() == 0;
        setHorizontalScrollBarPolicy(empty ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        if (empty)
            horizontalScrollBar()->setValue(0);
        updateGeometries();
        verticalScrollBar()->setValue(m_scrollBeforeReset);
        // The keyboard stays on its keyword, or where a deleted one was; also while the list waits
        // for its window to be active again (the Delete key's question has just closed).
        if (const auto before = std::exchange(m_currentBeforeReset, std::nullopt);
            before && window()->focusWidget() == this && m_model->rowCount() > 0) {
            const int row = m_model->rowOf(before->first).value_or(std::min(before->second, m_model->rowCount() - 1));
            setCurrentIndex(m_model->index(row, int(KeywordColumn::keyword)));
        }
        refreshFocusRow();
        Motion::crossfade(viewport(), std::exchange(m_rowsBeforeReset, QPixmap()), Motion::spring(0.2));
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

qreal KeywordTable::hoverLevel(int row) const
{
    return m_delegate->hoverLevel(row);
}

void KeywordTable::setHoveredRow(std::optional<int> row)
{
    const auto previous = m_delegate->hoveredRow();
    if (previous == row)
        return;
    m_delegate->setHoveredRow(row);

    // A row still fading out from an earlier leave stops showing, unless the pointer came back.
    if (m_left.row && m_left.row != previous) {
        if (m_left.row != row)
            m_delegate->setHoverLevel(*m_left.row, 0);
        updateRow(m_left.row);
    }
    const qreal returning = m_left.row == row ? m_left.level->value() : 0;
    const qreal leaving = previous ? m_delegate->hoverLevel(*previous) : 0;

    const MotionCurve curve = Motion::easeOut(0.12);
    m_left.row = std::nullopt;
    m_left.level->jumpTo(leaving);
    m_left.row = previous;
    m_left.level->animateTo(0, curve);

    m_entered.row = std::nullopt;
    m_entered.level->jumpTo(returning);
    m_entered.row = row;
    if (row)
        m_delegate->setHoverLevel(*row, returning);
    m_entered.level->animateTo(row ? 1 : 0, curve);
    updateRow(previous);
    updateRow(row);
}

void KeywordTable::clearHover()
{
    m_delegate->setHoveredRow(std::nullopt);
    m_delegate->clearHoverLevels();
    for (HoverFade* fade : {&m_entered, &m_left}) {
        fade->row = std::nullopt;
        fade->level->jumpTo(0);
    }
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
    // Rows are not selectable: a press does nothing but what the click below decides. The
    // keyboard's row hides until a key is used again.
    event->accept();
    m_keyboardFocus = false;
    refreshFocusRow();
}

std::optional<int> KeywordTable::focusRow() const
{
    return m_delegate->focusRow();
}

void KeywordTable::refreshFocusRow()
{
    const QModelIndex current = currentIndex();
    const std::optional<int> row
        = hasFocus() && m_keyboardFocus && current.isValid() ? std::optional(current.row()) : std::nullopt;
    const std::optional<int> previous = m_delegate->focusRow();
    if (row == previous)
        return;
    m_delegate->setFocusRow(row);
    updateRow(previous);
    updateRow(row);
}

void KeywordTable::focusInEvent(QFocusEvent* event)
{
    // Back from a popover or another window: shown as it was.
    if (event->reason() == Qt::MouseFocusReason)
        m_keyboardFocus = false;
    else if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        m_keyboardFocus = true;
    QTableView::focusInEvent(event);
    refreshFocusRow();
}

void KeywordTable::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    refreshFocusRow();
}

void KeywordTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    refreshFocusRow();
}

QModelIndex KeywordTable::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    if (!m_model || m_model->rowCount() == 0)
        return {};
    const int last = m_model->rowCount() - 1;
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    const int page = std::max(1, viewport()->height() / int(kKeywordRowHeight) - 1);
    int next = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        next = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        next = row + 1;
        break;
    case MovePageUp:
        next = row - page;
        break;
    case MovePageDown:
        next = row + page;
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = last;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return m_model->index(std::clamp(next, 0, last), int(KeywordColumn::keyword));
}

void KeywordTable::keyPressEvent(QKeyEvent* event)
{
    m_keyboardFocus = true;
    refreshFocusRow();
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        horizontalScrollBar()->triggerAction(event->key() == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                                          : QAbstractSlider::SliderSingleStepAdd);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current.isValid())
            openVerdictPopover(current.row());
        event->accept();
        return;
    case Qt::Key_Delete:
        if (current.isValid())
            confirmDelete(current.row());
        event->accept();
        return;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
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

KeywordDeleteDialog* KeywordTable::confirmDelete(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return nullptr;
    const KeywordRow& keyword = m_model->advisorRow(row).keyword;
    const qint64 id = keyword.id;
    auto* dialog = new KeywordDeleteDialog({QString::fromStdString(keyword.text)}, this);
    // The keyword, not the row: the rows may change while the question is open.
    connect(dialog, &QDialog::accepted, this, [this, id] { emit deleteRequested(id); });
    dialog->open();
    return dialog;
}

void KeywordTable::setPlaceholder(QWidget* placeholder)
{
    m_placeholder = placeholder;
    // On the table, not its viewport: a sideways scroll moves the viewport's children. It covers
    // the empty rows on purpose.
    placeholder->setParent(this);
    markOverlay(placeholder);
    updateGeometries();
}

void KeywordTable::updateGeometries()
{
    QTableView::updateGeometries();
    if (m_placeholder) {
        m_placeholder->setGeometry(viewport()->geometry());
        m_placeholder->raise();
    }
}

QSize KeywordTable::minimumSizeHint() const
{
    // The list is what the screen is for: even the smallest window shows a few whole rows under the
    // column header and above the sideways scroll bar (the chart and status cards give way first).
    constexpr int kRowsAtLeast = 3;
    return {QTableView::minimumSizeHint().width(),
            m_header->sizeHint().height() + kRowsAtLeast * int(kKeywordRowHeight)
                + horizontalScrollBar()->sizeHint().height()};
}

QRect KeywordTable::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || !KeywordColumnHeader::isPinned(index.column()))
        return QTableView::visualRect(index);
    const QRect section = m_header->sectionRect(index.column());
    return QRect(section.left(), rowViewportPosition(index.row()), section.width(), rowHeight(index.row()));
}

QModelIndex KeywordTable::indexAt(const QPoint& point) const
{
    const int row = rowAt(point.y());
    const int column = m_header->sectionAt(point.x());
    if (!m_model || row < 0 || column < 0)
        return {};
    return m_model->index(row, column);
}

void KeywordTable::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // A pinned cell is always in view sideways: only the rows move to it.
    const int sideways = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (index.isValid() && KeywordColumnHeader::isPinned(index.column()))
        horizontalScrollBar()->setValue(sideways);
}

void KeywordTable::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Moving the pixels sideways would move the pinned columns too: draw every row again.
    if (dx != 0)
        viewport()->update();
}

void KeywordTable::paintEvent(QPaintEvent* event)
{
    // The scrolled columns (the delegate clips them between the pinned ones), then Keyword and
    // Verdict at the edges.
    QTableView::paintEvent(event);
    if (!m_model || m_model->rowCount() == 0)
        return;
    QPainter p(viewport());
    const QRect dirty = event->rect();
    int first = rowAt(dirty.top());
    int last = rowAt(dirty.bottom());
    if (first < 0)
        first = 0;
    if (last < 0)
        last = m_model->rowCount() - 1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = first; row <= last; ++row) {
        for (const KeywordColumn column : {KeywordColumn::keyword, KeywordColumn::verdict}) {
            const QModelIndex index = m_model->index(row, int(column));
            option.rect = visualRect(index);
            if (option.rect.intersects(dirty))
                m_delegate->paintPinned(&p, option, index);
        }
    }
    const int end = m_model->rowCount() - 1;
    m_header->paintPinnedEdges(p, std::min(rowViewportPosition(end) + rowHeight(end), viewport()->height()));
}

void KeywordTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    m_header->fitKeywordColumn(viewport()->width());
}

void KeywordTable::contextMenuEvent(QContextMenuEvent* event)
{
    // From the menu key: the keyboard's row, the menu at its keyword.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            openContextMenu(current.row(), viewport()->mapToGlobal(visualRect(current).center()));
        return;
    }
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
    const AdvisorRow& advisor = m_model->advisorRow(row);
    m_popover = new VerdictPopover(advisor, this);
    // At the pill, wherever the pinned verdict column stands in a wide window.
    const QModelIndex verdict = m_model->index(row, int(KeywordColumn::verdict));
    const QRect pill = KeywordRowDelegate::verdictPillRect(visualRect(verdict), advisor).toAlignedRect();
    m_popover->popUp(QRect(viewport()->mapToGlobal(pill.topLeft()), pill.size()));
    return m_popover;
}

} // namespace ostrel::app
