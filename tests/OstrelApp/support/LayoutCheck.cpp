#include "tests/OstrelApp/support/LayoutCheck.h"

#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/design/LayoutMarks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ostrel::app::test {

namespace {

// Below this width a window the user can resize may scroll its lists sideways.
constexpr int kSidewaysFromWidth = 1280;

bool shownIn(const QWidget* widget, const QWidget* root)
{
    return widget == root || widget->isVisibleTo(root);
}

bool marked(const QWidget* widget, const char* mark)
{
    return widget->property(mark).toBool();
}

bool isRichText(const QLabel* label)
{
    return label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

QString plainText(const QLabel* label)
{
    if (!isRichText(label))
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// The text a button shows: mnemonic ampersands are not drawn, doubled ones draw one.
QString shownText(const QAbstractButton* button)
{
    QString text = button->text();
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    return text;
}

QString textOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return plainText(label);
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return shownText(button);
    return {};
}

QString shortened(QString text)
{
    text = text.simplified();
    return text.size() > 48 ? text.left(47) + QChar(0x2026) : text;
}

QString className(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// "parent / Class#name "text"": the named ancestors up to the root (Qt's own names left out),
// then the widget.
QString describeWidget(const QWidget* widget, const QWidget* root)
{
    QStringList path;
    for (const QWidget* a = widget == root ? nullptr : widget->parentWidget(); a; a = a->parentWidget()) {
        if (!a->objectName().isEmpty() && !a->objectName().startsWith(QLatin1String("qt_")))
            path.prepend(a->objectName());
        if (a == root)
            break;
    }
    QString self = className(widget);
    if (!widget->objectName().isEmpty())
        self += QLatin1Char('#') + widget->objectName();
    if (const QString text = textOf(widget); !text.isEmpty())
        self += QStringLiteral(" \"%1\"").arg(shortened(text));
    path.append(self);
    return path.join(QLatin1String(" / "));
}

std::optional<QString> cutLabel(const QLabel* label)
{
    if (label->text().isEmpty() || marked(label, layout_mark::elides))
        return std::nullopt;
    QRect box = label->contentsRect();
    const int margin = label->margin();
    box.adjust(margin, margin, -margin, -margin);
    const QFontMetricsF metrics(label->font());
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height())
            return QStringLiteral("its lines need %1 px high at %2 px wide; it has %3")
                .arg(needed)
                .arg(label->width())
                .arg(label->height());
        // Lines break between words only: a longer word runs past the edge.
        for (const QString& word :
             plainText(label).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            const int width = int(std::ceil(metrics.horizontalAdvance(word)));
            if (width > box.width())
                return QStringLiteral("the word \"%1\" needs %2 px wide; it has %3")
                    .arg(shortened(word))
                    .arg(width)
                    .arg(box.width());
        }
        return std::nullopt;
    }
    QSize needed;
    if (isRichText(label)) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(label->text());
        needed = QSize(int(std::ceil(document.idealWidth())), int(std::ceil(document.size().height())));
    } else {
        needed = QFontMetrics(label->font()).size(0, label->text());
    }
    if (needed.width() > box.width())
        return QStringLiteral("its text needs %1 px wide; it has %2").arg(needed.width()).arg(box.width());
    if (needed.height() > box.height())
        return QStringLiteral("its text needs %1 px high; it has %2").arg(needed.height()).arg(box.height());
    return std::nullopt;
}

std::optional<QString> cutButton(const QAbstractButton* button)
{
    // A button with a layout shows its text through child widgets, which are checked themselves.
    if (button->text().isEmpty() || button->layout() || marked(button, layout_mark::elides))
        return std::nullopt;
    // Every button's size hint holds its text, symbol and padding (push buttons: the application's
    // style sheet, which sets no minimum width).
    const int needed = button->sizeHint().width();
    if (needed > button->width())
        return QStringLiteral("its text needs %1 px wide; it has %2").arg(needed).arg(button->width());
    return std::nullopt;
}

// The part of a widget that shows, in its parent's coordinates: a card, or a widget that only
// holds a card filling it, without the card's shadow room.
QRect body(const QWidget* widget)
{
    const auto* card = qobject_cast<const CardFrame*>(widget);
    if (!card) {
        const QList<QWidget*> children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        if (children.size() == 1 && children.front()->geometry() == widget->rect())
            card = qobject_cast<const CardFrame*>(children.front());
    }
    if (card)
        return card->cardRect().toAlignedRect().translated(widget->pos());
    return widget->geometry();
}

// A view with rows in its model none of which shows whole between its viewport's top and bottom.
std::optional<QString> noRowInView(const QAbstractItemView* view)
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return std::nullopt;
    const QModelIndex root = view->rootIndex();
    const int rows = model->rowCount(root);
    int column = 0;
    while (column < model->columnCount(root) && !view->visualRect(model->index(0, column, root)).isValid())
        ++column;
    if (rows == 0 || column == model->columnCount(root))
        return std::nullopt;
    const QRect port = view->viewport()->rect();
    for (int row = 0; row < rows; ++row) {
        const QRect rect = view->visualRect(model->index(row, column, root));
        if (rect.isValid() && rect.top() >= port.top() && rect.bottom() <= port.bottom())
            return std::nullopt;
    }
    return QStringLiteral("%1 rows in its model; none shows whole in its viewport %2 px high")
        .arg(rows)
        .arg(port.height());
}

// A card taller than its content asks, where nothing in it grows to take the height.
std::optional<QString> stretchedCard(const CardFrame* card)
{
    const QLayout* layout = card->layout();
    if (!layout || (layout->expandingDirections() & Qt::Vertical))
        return std::nullopt;
    const int needed
        = layout->hasHeightForWidth() ? layout->totalHeightForWidth(card->width()) : layout->totalSizeHint().height();
    if (card->height() <= needed)
        return std::nullopt;
    return QStringLiteral("its content asks for %1 px high; it is %2").arg(needed).arg(card->height());
}

// The least size a parent's layout may give a widget, as Qt's layouts work it out (an explicit
// minimum, else by its size policy from its hints), the height at its width for text that wraps.
QSize leastSize(const QWidget* widget)
{
    const QSizePolicy policy = widget->sizePolicy();
    const QSize hint = widget->sizeHint();
    const QSize hintedLeast = widget->minimumSizeHint();
    const auto least = [](QSizePolicy::Policy p, int preferred, int hinted) {
        if (p == QSizePolicy::Ignored)
            return 0;
        return p & QSizePolicy::ShrinkFlag ? hinted : std::max(preferred, hinted);
    };
    int width = least(policy.horizontalPolicy(), hint.width(), hintedLeast.width());
    int height = least(policy.verticalPolicy(), hint.height(), hintedLeast.height());
    const QLayout* layout = widget->layout();
    if (layout && layout->hasHeightForWidth() && policy.verticalPolicy() != QSizePolicy::Ignored)
        height = layout->totalMinimumHeightForWidth(widget->width());
    width = std::min(width, widget->maximumWidth());
    height = std::min(height, widget->maximumHeight());
    if (widget->minimumWidth() > 0)
        width = widget->minimumWidth();
    if (widget->minimumHeight() > 0)
        height = widget->minimumHeight();
    return QSize(width, height);
}

// A widget laid out smaller than its least size: its layout then shrinks what it holds below their
// own least sizes, cutting their text or laying them over one another. (A widget that sets a size
// too small for its content is not laid out smaller than it asks; its cut text shows as such.)
std::optional<QString> squeezed(const QWidget* widget)
{
    if (!widget->layout() || widget->objectName().startsWith(QLatin1String("qt_")))
        return std::nullopt;
    const QSize least = leastSize(widget);
    if (widget->width() >= least.width() && widget->height() >= least.height())
        return std::nullopt;
    return QStringLiteral("it is %1×%2; what it holds needs at least %3×%4")
        .arg(widget->width())
        .arg(widget->height())
        .arg(least.width())
        .arg(least.height());
}

// How far a scroll area's content reaches past its viewport's right edge. Text edits that wrap
// at their width report a few pixels more than their widest line, so their lines are measured.
int sidewaysRoom(const QAbstractScrollArea* area)
{
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(area);
        edit && edit->lineWrapMode() == QPlainTextEdit::WidgetWidth) {
        qreal widest = 0;
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            for (int i = 0; layout && i < layout->lineCount(); ++i)
                widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
        }
        const qreal margins = 2 * edit->document()->documentMargin();
        return std::max(0, int(std::ceil(widest + margins)) - area->viewport()->width());
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(area); edit && edit->lineWrapMode() == QTextEdit::WidgetWidth)
        return std::max(0, int(std::ceil(edit->document()->idealWidth())) - area->viewport()->width());
    const QScrollBar* bar = area->horizontalScrollBar();
    return bar->maximum() - bar->minimum();
}

bool isScrolledContent(const QWidget* widget)
{
    for (const QWidget* a = widget->parentWidget(); a; a = a->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(a->parentWidget());
        if (area && area->viewport() == a)
            return true;
    }
    return false;
}

bool mayScrollSideways(const QWidget* window)
{
    const bool resizable = !(window->windowType() == Qt::Popup) && window->minimumSize() != window->maximumSize();
    return resizable && window->width() < kSidewaysFromWidth;
}

class Checker {
public:
    explicit Checker(const QWidget* root) : m_root(root), m_window(root->window()) {}

    std::vector<LayoutFault> run()
    {
        visit(m_root);
        checkStates();
        return std::move(m_faults);
    }

private:
    void add(LayoutFaultKind kind, const QWidget* widget, const QString& detail)
    {
        m_faults.push_back({kind, describeWidget(widget, m_root), detail});
    }

    void visit(const QWidget* widget)
    {
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (auto cut = cutLabel(label))
                add(LayoutFaultKind::cutText, widget, *cut);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            if (auto cut = cutButton(button))
                add(LayoutFaultKind::cutText, widget, *cut);
        }
        if (widget != m_root && !widget->isWindow() && !isScrolledContent(widget)) {
            const QRect shown = body(widget).translated(widget->parentWidget()->mapTo(m_window, QPoint(0, 0)));
            if (!m_window->rect().contains(shown))
                add(LayoutFaultKind::outsideWindow, widget,
                    QStringLiteral("at %1,%2 %3×%4 in a %5×%6 window")
                        .arg(shown.x())
                        .arg(shown.y())
                        .arg(shown.width())
                        .arg(shown.height())
                        .arg(m_window->width())
                        .arg(m_window->height()));
        }
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
            if (auto hidden = noRowInView(view))
                add(LayoutFaultKind::noRowInView, widget, *hidden);
        }
        if (auto tight = squeezed(widget))
            add(LayoutFaultKind::squeezed, widget, *tight);
        if (const auto* card = qobject_cast<const CardFrame*>(widget)) {
            if (auto stretched = stretchedCard(card))
                add(LayoutFaultKind::stretchedCard, widget, *stretched);
        }
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget)) {
            const int room = sidewaysRoom(area);
            if (room > 0 && !mayScrollSideways(m_window))
                add(LayoutFaultKind::sidewaysScroll, widget,
                    QStringLiteral("scrolls %1 px sideways in a %2 px wide window").arg(room).arg(m_window->width()));
        }
        if (const QVariant state = widget->property(layout_mark::state); state.isValid()) {
            if (widget->width() > 0 && widget->height() > 0)
                (state.toString() == QLatin1String("error") ? m_errors : m_states).push_back(widget);
        }

        std::vector<const QWidget*> children;
        for (const QObject* object : widget->children()) {
            const auto* child = qobject_cast<const QWidget*>(object);
            if (child && !child->isWindow() && shownIn(child, m_root))
                children.push_back(child);
        }
        checkOverlaps(widget, children);
        for (const QWidget* child : children)
            visit(child);
    }

    void checkOverlaps(const QWidget* parent, const std::vector<const QWidget*>& children)
    {
        // Pages of a stacked layout take the same place; one shows at a time.
        if (qobject_cast<const QStackedLayout*>(parent->layout()))
            return;
        std::vector<const QWidget*> placed;
        for (const QWidget* child : children) {
            if (!qobject_cast<const QScrollBar*>(child) && !marked(child, layout_mark::overlay)
                && !body(child).isEmpty())
                placed.push_back(child);
        }
        for (std::size_t i = 0; i < placed.size(); ++i) {
            for (std::size_t j = i + 1; j < placed.size(); ++j) {
                const QRect both = body(placed[i]).intersected(body(placed[j]));
                if (!both.isEmpty())
                    add(LayoutFaultKind::overlap, placed[i],
                        QStringLiteral("covers %1 by %2×%3 at %4,%5")
                            .arg(describeWidget(placed[j], m_root))
                            .arg(both.width())
                            .arg(both.height())
                            .arg(both.x())
                            .arg(both.y()));
            }
        }
    }

    void checkStates()
    {
        if (m_errors.empty() || m_states.empty())
            return;
        QStringList states;
        for (const QWidget* state : m_states)
            states << QStringLiteral("%1 (%2)").arg(describeWidget(state, m_root),
                                                    state->property(layout_mark::state).toString());
        for (const QWidget* error : m_errors)
            add(LayoutFaultKind::stateWithError, error,
                QStringLiteral("shows beside ") + states.join(QLatin1String(", ")));
    }

    const QWidget* m_root;
    const QWidget* m_window;
    std::vector<LayoutFault> m_faults;
    std::vector<const QWidget*> m_errors;
    std::vector<const QWidget*> m_states;
};

} // namespace

QString faultKindName(LayoutFaultKind kind)
{
    switch (kind) {
    case LayoutFaultKind::cutText:
        return QStringLiteral("cut text");
    case LayoutFaultKind::outsideWindow:
        return QStringLiteral("outside the window");
    case LayoutFaultKind::overlap:
        return QStringLiteral("overlap");
    case LayoutFaultKind::sidewaysScroll:
        return QStringLiteral("sideways scroll");
    case LayoutFaultKind::stateWithError:
        return QStringLiteral("state beside an error");
    case LayoutFaultKind::noRowInView:
        return QStringLiteral("no row in view");
    case LayoutFaultKind::stretchedCard:
        return QStringLiteral("stretched card");
    case LayoutFaultKind::squeezed:
        return QStringLiteral("squeezed");
    }
    return {};
}

std::vector<LayoutFault> layoutFaults(const QWidget* root)
{
    return Checker(root).run();
}

QStringList layoutsStillAsking(int turns)
{
    // The objects the application delivers layout requests to in one turn.
    struct Requests : QObject {
        std::vector<QPointer<QObject>> receivers;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::LayoutRequest
                && std::find(receivers.begin(), receivers.end(), watched) == receivers.end())
                receivers.emplace_back(watched);
            return false;
        }
    } requests;
    QCoreApplication::instance()->installEventFilter(&requests);
    // A turn delivers only what was posted before it began: what an event of the turn asks for (an
    // answer from a background read that changes a text, a section shown) waits for the next one,
    // so a turn that delivered no request proves nothing while one waits. Waiting requests are
    // delivered at the end of each turn, and the layouts have settled once none was left.
    bool settled = false;
    for (int turn = 0; turn < turns && !settled; ++turn) {
        requests.receivers.clear();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        settled = requests.receivers.empty();
    }
    QCoreApplication::instance()->removeEventFilter(&requests);
    QStringList asking;
    if (settled)
        return asking;
    for (const QPointer<QObject>& receiver : requests.receivers) {
        if (!receiver) {
            asking << QStringLiteral("(an object deleted since)");
            continue;
        }
        const auto* widget = qobject_cast<const QWidget*>(receiver.data());
        asking << (widget ? describeWidget(widget, widget->window())
                          : QStringLiteral("%1#%2").arg(QLatin1String(receiver->metaObject()->className()),
                                                        receiver->objectName()));
    }
    return asking;
}

void settleLayouts()
{
    if (const QStringList asking = layoutsStillAsking(); !asking.isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("the layouts did not settle in %1 turns of the event loop; still "
                                               "asking for layout: %2")
                                    .arg(kSettleTurns)
                                    .arg(asking.join(QLatin1String(", ")))),
                     __FILE__, __LINE__);
}

QString describe(const LayoutFault& fault)
{
    return QStringLiteral("%1: %2: %3").arg(faultKindName(fault.kind), fault.widget, fault.detail);
}

} // namespace ostrel::app::test
