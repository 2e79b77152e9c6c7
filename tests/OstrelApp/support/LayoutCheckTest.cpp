// The gallery's layout check on small widget trees: each kind of fault planted once, found with the
// widget's name or text; beside it the same tree done right, or left as it is on purpose, passes.
#include "tests/OstrelApp/support/LayoutCheck.h"
#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/design/ElidedLabel.h"
#include "OstrelApp/design/LayoutMarks.h"
#include "OstrelApp/design/PlainButton.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/settings/StatusLabel.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelApp/sheets/SheetParts.h"
#include "tests/OstrelApp/support/GalleryExpectedFaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

using namespace ostrel::app;
using namespace ostrel::app::test;

namespace {

// Long enough that the 120 and 260 px widths below cannot hold it on one line; doubled, it makes a
// list row wider than any window here.
const QString kLong = QStringLiteral("Couldn't connect: Apple Ads rejected the client secret for this organisation.");

// A shown window of `size` (fixed unless `resizable`) with a column layout, filled by `fill`.
std::unique_ptr<QWidget> window(QSize size, const std::function<void(QWidget*, QVBoxLayout*)>& fill,
                                bool resizable = false)
{
    // The unique_ptr owns the window; every widget fill creates is parented to it, so dropping the
    // pointer at the end of a case deletes the whole tree.
    auto root = std::make_unique<QWidget>();
    // The column is installed before fill runs, so fill can add to it, or ignore it and place
    // children by hand, as the outside-window and row cases do.
    auto* column = new QVBoxLayout(root.get());
    // 8 px on every side leaves the content 16 px less than the window in each direction, e.g. 284
    // px wide in a 300 px window.
    column->setContentsMargins(8, 8, 8, 8);
    // Filling before sizing and showing means the first layout pass already sees the finished
    // tree.
    fill(root.get(), column);
    // resize() only sets a starting size the user may change; setFixedSize() pins minimum and
    // maximum, which the check reads as a fixed-size window that must never scroll sideways.
    if (resizable)
        root->resize(size);
    else
        root->setFixedSize(size);
    // Layouts run only for a visible window, so it is shown before anything is measured.
    root->show();
    // If the window system never exposes the window, root is destroyed here and nullptr is
    // returned; the caller's QVERIFY2 then fails naming the case. This helper does not call
    // settleLayouts() itself.
    if (!QTest::qWaitForWindowExposed(root.get()))
        return nullptr;
    return root;
}

// The object name becomes the "#name" part of a fault's widget description, which the cases match,
// e.g. "QLabel#title".
QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// A list with one row far wider than the list.
QListWidget* wideList(QWidget* parent)
{
    // A fixed 300 px width keeps the list narrower than its row whatever the window's width, so
    // only the window's kind and width decide whether the sideways scroll counts.
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("wideList"));
    list->addItem(kLong + kLong);
    list->setFixedWidth(300);
    return list;
}

// A list of `rows` rows, `height` px high (free when 0).
QListWidget* rowsList(QWidget* parent, int rows, int height)
{
    // Rows read "keyword 0", "keyword 1" and so on, all short, so only the list's height decides
    // how many show.
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("rows"));
    for (int i = 0; i < rows; ++i)
        list->addItem(QStringLiteral("keyword %1").arg(i));
    // With height 0 the list keeps its own hints and the column may stretch it; 14 px is lower
    // than one row, so no row shows whole.
    if (height > 0)
        list->setFixedHeight(height);
    return list;
}

// A card holding a title line.
CardFrame* labelCard(QWidget* parent)
{
    // In a tall column with nothing else, the card is handed the spare height while its one label
    // asks for a single line, which is what the stretched-card cases rely on.
    auto* card = new CardFrame(parent);
    card->setObjectName(QStringLiteral("chartCard"));
    auto* inside = new QVBoxLayout(card);
    inside->addWidget(label(QStringLiteral("Last 30 days"), "chartTitle", card));
    return card;
}

// A row of a result list: a 34-pt icon padded 9 h / 6 v, laid out by hand at `height`.
QWidget* iconRow(int height, QWidget* parent)
{
    // The row is placed by hand and never added to the window's layout, so it keeps exactly the
    // height given. The least height its layout asks for is 6 + 34 + 6 = 46: at 40 it is 6 px
    // short and squeezed; at 46 it just fits.
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("resultRow"));
    auto* line = new QHBoxLayout(row);
    // Horizontally the row needs 9 + 34 + 9 = 52 px, far less than its 280, so only the height can
    // squeeze it.
    line->setContentsMargins(9, 6, 9, 6);
    auto* icon = new QWidget(row);
    icon->setFixedSize(34, 34);
    line->addWidget(icon);
    // The stretch takes the rest of the width, so the fixed-size icon stays at the left.
    line->addStretch(1);
    // At x 8 and 280 wide the row ends at 288 inside the 300 px window, so only the squeeze can be
    // found, never an outside-window fault.
    row->setGeometry(8, 8, 280, height);
    return row;
}

// Asks for layout once shown, and again each time it is laid out, as a widget whose size hint
// follows its own size can.
class Restless : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Show and every LayoutRequest each post a fresh LayoutRequest, so every turn of the loop
    // delivers one and leaves another waiting. The stop rule of settleLayouts(), a turn that
    // delivers none and leaves none waiting, is therefore never met.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        // Passing the event on keeps QWidget's own show and layout handling; only the extra posted
        // request is added.
        return QWidget::event(event);
    }
};

// One planted tree with what the check must say about it; cases without a fault are the twins that
// must pass.
struct Case {
    const char* name;
    // Called once per case inside the test loop; it returns nullptr when the window is never
    // exposed.
    std::function<std::unique_ptr<QWidget>()> build;
    // The one fault expected and a part of its widget description; none when the tree is fine.
    std::optional<LayoutFaultKind> fault;
    // A substring the listed faults must contain; left empty and never checked when no fault is
    // expected.
    QString widget;
};

// Built anew on each call; each case owns its tree only while the loop is checking it.
std::vector<Case> cases()
{
    using Kind = LayoutFaultKind;
    return {
        // Cut text.
        {"one line narrower than its text",
         [] {
             // findChild finds the one label just added; a fixed 120 px width lets no layout widen
             // it beyond what its single line needs.
             return window({300, 60}, [](QWidget* w, QVBoxLayout* c) {
                 c->addWidget(label(kLong, "title", w));
                 w->findChild<QLabel*>()->setFixedWidth(120);
             });
         },
         Kind::cutText, QStringLiteral("QLabel#title")},
        {"one line with room",
         [] {
             // The same label in a 700 px window, whose 684 px of content width is expected to
             // hold the text on one line.
             return window({700, 60}, [](QWidget* w, QVBoxLayout* c) { c->addWidget(label(kLong, "title", w)); });
         },
         std::nullopt,
         {}},
        {"one line that elides",
         [] {
             return window({300, 60}, [](QWidget* w, QVBoxLayout* c) {
                 // Same text and width as the first case, but the elided label is expected to pass
                 // because it shortens its text itself.
                 auto* elided = new ElidedLabel(kLong, w);
                 elided->setFixedWidth(120);
                 c->addWidget(elided);
             });
         },
         std::nullopt,
         {}},
        {"one line lower than its text",
         [] {
             return window({700, 60}, [](QWidget* w, QVBoxLayout* c) {
                 c->addWidget(label(QStringLiteral("Spend"), "caption", w));
                 // 6 px is lower than a line of text, so the text is cut by height while its width
                 // has room.
                 w->findChild<QLabel*>()->setFixedHeight(6);
             });
         },
         Kind::cutText, QStringLiteral("QLabel#caption")},
        // The settings footer's error line with a fixed height: its second line is cut off.
        {"wrapped error in a footer too low",
         [] {
             return window({260, 60}, [](QWidget* w, QVBoxLayout* c) {
                 // The expected description pairs the object name statusText with the start of the
                 // text, so the fault is reported on the widget that holds it.
                 auto* error = StatusLabel::error(w);
                 error->setText(kLong);
                 // A fixed height stops the layout from giving the wrapped text the extra lines it
                 // needs at 260 px wide.
                 error->setFixedHeight(18);
                 c->addWidget(error);
             });
         },
         Kind::cutText, QStringLiteral("statusText \"Couldn't connect")},
        {"wrapped error with its height",
         [] {
             // At 120 px high, with no fixed height, the label gets its height for its width, and
             // the stretch below takes whatever height is left.
             return window({260, 120}, [](QWidget* w, QVBoxLayout* c) {
                 auto* error = StatusLabel::error(w);
                 error->setText(kLong);
                 c->addWidget(error);
                 c->addStretch(1);
             });
         },
         std::nullopt,
         {}},
        {"wrapped word wider than the label",
         [] {
             return window({200, 80}, [](QWidget* w, QVBoxLayout* c) {
                 // The dotted identifier has no space, so word wrap cannot break it, and at 200 px
                 // wide it is wider than the label; the expected description quotes the word
                 // itself.
                 QLabel* l = label(QStringLiteral("see com.example.sleepsounds.whitenoise.rain"), "bundle", w);
                 l->setWordWrap(true);
                 c->addWidget(l);
             });
         },
         Kind::cutText, QStringLiteral("the word \"com.example")},
        {"push button narrower than its text",
         [] {
             return window({300, 60}, [](QWidget* w, QVBoxLayout* c) {
                 auto* button = new QPushButton(QStringLiteral("Restore last push"), w);
                 // A fixed 60 px is too narrow for the button's text, and the layout cannot widen
                 // it.
                 button->setFixedWidth(60);
                 c->addWidget(button);
             });
         },
         Kind::cutText, QStringLiteral("QPushButton \"Restore last push\"")},
        {"push button as wide as it asks",
         [] {
             return window({300, 60}, [](QWidget* w, QVBoxLayout* c) {
                 // AlignLeft keeps the button at its size hint instead of the column's full width,
                 // so it is exactly as wide as it asks.
                 c->addWidget(new QPushButton(QStringLiteral("Restore last push"), w), 0, Qt::AlignLeft);
             });
         },
         std::nullopt,
         {}},
        {"painted button narrower than its text",
         [] {
             return window({300, 60}, [](QWidget* w, QVBoxLayout* c) {
                 // This button paints its own text, yet it is still expected to be measured and
                 // reported by its class and object name.
                 auto* button = new PlainButton(QStringLiteral("Add All (12)"), uiFont(12), w);
                 button->setObjectName(QStringLiteral("addAll"));
                 button->setFixedWidth(30);
                 c->addWidget(button);
             });
         },
         Kind::cutText, QStringLiteral("PlainButton#addAll")},
        {"line edit narrower than its text",
         [] {
             // The 120 px window is far narrower than the text, but a line edit scrolls its text,
             // so no fault is expected.
             return window({120, 60}, [](QWidget* w, QVBoxLayout* c) { c->addWidget(new QLineEdit(kLong, w)); });
         },
         std::nullopt,
         {}},

        // Outside the window.
        {"child placed past the window's edge",
         [] {
             // The column is ignored: the badge is placed by hand at x 190 and 30 wide, so it ends
             // at 220, 20 px past the 200 px window.
             return window({200, 80}, [](QWidget* w, QVBoxLayout*) {
                 QLabel* badge = label(QStringLiteral("3"), "badge", w);
                 badge->setGeometry(190, 10, 30, 20);
             });
         },
         Kind::outsideWindow, QStringLiteral("QLabel#badge")},
        {"content below the fold of a scroll area",
         [] {
             return window({200, 120}, [](QWidget* w, QVBoxLayout* c) {
                 // Thirty rows are far taller than the 120 px window; the content below the
                 // viewport is clipped by the scroll area and must not count as outside the
                 // window.
                 auto* area = new QScrollArea(w);
                 auto* content = new QWidget;
                 auto* rows = new QVBoxLayout(content);
                 for (int i = 0; i < 30; ++i)
                     rows->addWidget(new QLabel(QStringLiteral("row %1").arg(i), content));
                 area->setWidget(content);
                 // A resizable scroll area widget follows the viewport's width, so the rows add no
                 // sideways scroll either.
                 area->setWidgetResizable(true);
                 c->addWidget(area);
             });
         },
         std::nullopt,
         {}},

        // Overlap.
        {"siblings put in one cell",
         [] {
             return window({300, 60}, [](QWidget* w, QVBoxLayout* c) {
                 // Both labels in cell (0, 0) get the same rectangle; the pair is expected as one
                 // fault, named by the first label.
                 auto* grid = new QGridLayout;
                 grid->addWidget(label(QStringLiteral("Spend"), "spend", w), 0, 0);
                 grid->addWidget(label(QStringLiteral("Revenue"), "revenue", w), 0, 0);
                 c->addLayout(grid);
             });
         },
         Kind::overlap, QStringLiteral("QLabel#spend")},
        {"pages of a stacked layout",
         [] {
             return window({300, 60}, [](QWidget* w, QVBoxLayout* c) {
                 auto* stack = new QWidget(w);
                 auto* pages = new QStackedLayout(stack);
                 // StackAll keeps every page visible in the same rectangle; the default mode would
                 // show only the current page, leaving nothing to overlap.
                 pages->setStackingMode(QStackedLayout::StackAll);
                 pages->addWidget(label(QStringLiteral("Loading"), "loading", stack));
                 pages->addWidget(label(QStringLiteral("List"), "list", stack));
                 c->addWidget(stack);
             });
         },
         std::nullopt,
         {}},
        {"an overlay marked as one",
         [] {
             return window({300, 60}, [](QWidget* w, QVBoxLayout* c) {
                 c->addWidget(label(QStringLiteral("Content"), "content", w));
                 // The veil sits outside the layout and covers the whole 300 by 60 window, label
                 // included; its rectangle equals the window's, so only the overlay mark keeps it
                 // from counting as an overlap.
                 auto* veil = new QWidget(w);
                 veil->setGeometry(0, 0, 300, 60);
                 markOverlay(veil);
             });
         },
         std::nullopt,
         {}},
        // Cards stand 10 apart, their shadows' room shared; cards alone, then each in a widget of its
        // own, as a row built around a card is.
        {"cards whose shadows meet",
         [] {
             return window({400, 400}, [](QWidget* w, QVBoxLayout* c) {
                 // Spacing between widgets plus the bottom shadow of the upper card and the top
                 // shadow of the lower one is 10 - top - bottom + bottom + top = 10, so the card
                 // bodies stand 10 apart while their shadow room meets or overlaps.
                 const QMargins shadow = CardFrame::shadowMargins();
                 c->setSpacing(0);
                 // Two bare cards, then two held ones, so the pairs tried are bare beside bare,
                 // bare beside held, and held beside held.
                 for (const bool held : {false, false, true, true}) {
                     // No spacing before the first card; count() is 0 only then.
                     if (c->count() > 0)
                         c->addSpacing(10 - shadow.top() - shadow.bottom());
                     auto* card = new CardFrame(w);
                     card->setFixedHeight(60);
                     if (!held) {
                         c->addWidget(card);
                         continue;
                     }
                     // The holder, not the card, becomes the column's child, so the siblings
                     // compared are holders, each a widget that only holds a card.
                     auto* holder = new QWidget(w);
                     auto* inside = new QVBoxLayout(holder);
                     // Zero margins make the holder's box the card's box, shadow room included.
                     inside->setContentsMargins(0, 0, 0, 0);
                     // The card was created under w; moving it under the holder keeps it out of
                     // the window's direct children, where it would be compared with the holders.
                     card->setParent(holder);
                     inside->addWidget(card);
                     c->addWidget(holder);
                 }
                 // The stretch takes the spare height, so four 60 px cards are not spread over the
                 // 384 px of content height.
                 c->addStretch(1);
             });
         },
         std::nullopt,
         {}},

        // Sideways scroll.
        {"list in a fixed-size sheet scrolls sideways",
         [] {
             // A fixed 320 by 200 window counts as a sheet, so the list's sideways scroll is a
             // fault.
             return window({320, 200}, [](QWidget* w, QVBoxLayout* c) { c->addWidget(wideList(w)); });
         },
         Kind::sidewaysScroll, QStringLiteral("QListWidget#wideList")},
        {"list in a 1280 wide window scrolls sideways",
         [] {
             // Resizable but exactly 1280 wide, not below it, so the sideways scroll still counts.
             return window(
                 {1280, 200}, [](QWidget* w, QVBoxLayout* c) { c->addWidget(wideList(w)); }, true);
         },
         Kind::sidewaysScroll, QStringLiteral("QListWidget#wideList")},
        {"text edit with a line longer than it",
         [] {
             // Without wrapping, the long line runs past the edit's 320 px width, so the text edit
             // scrolls sideways by its widest line.
             return window({320, 120}, [](QWidget* w, QVBoxLayout* c) {
                 auto* edit = new QPlainTextEdit(kLong, w);
                 edit->setObjectName(QStringLiteral("keywordField"));
                 edit->setLineWrapMode(QPlainTextEdit::NoWrap);
                 c->addWidget(edit);
             });
         },
         Kind::sidewaysScroll, QStringLiteral("QPlainTextEdit#keywordField")},
        {"list in a narrower window the user can widen",
         [] {
             // Resizable and 1100 wide, below 1280, so the same list is allowed to scroll
             // sideways.
             return window(
                 {1100, 200}, [](QWidget* w, QVBoxLayout* c) { c->addWidget(wideList(w)); }, true);
         },
         std::nullopt,
         {}},

        // No row in view: a list whose rows slid under the sections above it reads as an empty one.
        {"list with rows and no room for one",
         [] {
             // A title above and a 14 px list of twelve rows: none shows whole, so the list reads
             // as empty; the stretch takes the rest of the height.
             return window({300, 200}, [](QWidget* w, QVBoxLayout* c) {
                 c->addWidget(label(QStringLiteral("Keywords"), "title", w));
                 c->addWidget(rowsList(w, 12, 14));
                 c->addStretch(1);
             });
         },
         Kind::noRowInView, QStringLiteral("QListWidget#rows")},
        {"list with room for a few of its rows",
         [] {
             // 100 px shows several whole rows out of twelve, so the list passes.
             return window({300, 200}, [](QWidget* w, QVBoxLayout* c) { c->addWidget(rowsList(w, 12, 100)); });
         },
         std::nullopt,
         {}},
        {"empty list with no room",
         [] {
             return window({300, 200}, [](QWidget* w, QVBoxLayout* c) {
                 // With no rows in its model, an empty viewport shows exactly what the list holds,
                 // so the rule does not apply.
                 c->addWidget(rowsList(w, 0, 14));
                 c->addStretch(1);
             });
         },
         std::nullopt,
         {}},

        // A stretched card: a chart's card given the height its neighbour needed.
        {"card taller than its content",
         [] {
             // The card is the column's only item and is given all 384 px of content height, far
             // more than its one label asks for.
             return window({300, 400}, [](QWidget* w, QVBoxLayout* c) { c->addWidget(labelCard(w)); });
         },
         Kind::stretchedCard, QStringLiteral("CardFrame#chartCard")},
        {"card as tall as its content",
         [] {
             return window({300, 400}, [](QWidget* w, QVBoxLayout* c) {
                 c->addWidget(labelCard(w));
                 // The stretch takes the spare height, so the card keeps the height its content
                 // asks for.
                 c->addStretch(1);
             });
         },
         std::nullopt,
         {}},
        {"card holding a list that fills it",
         [] {
             return window({300, 400}, [](QWidget* w, QVBoxLayout* c) {
                 // A list of three rows with no fixed height grows with the card, so the card's
                 // extra height is filled on purpose.
                 auto* card = new CardFrame(w);
                 auto* inside = new QVBoxLayout(card);
                 inside->addWidget(rowsList(card, 3, 0));
                 c->addWidget(card);
             });
         },
         std::nullopt,
         {}},

        // Squeezed: a row laid out lower than its content and padding clips its icon.
        {"row lower than its icon and padding",
         [] {
             // The column is unused; the row is placed by hand at 40 px, six short of the 46 it
             // asks for.
             return window({300, 120}, [](QWidget* w, QVBoxLayout*) { iconRow(40, w); });
         },
         Kind::squeezed, QStringLiteral("QWidget#resultRow")},
        {"row as high as its icon and padding",
         [] {
             // 46 px is exactly 6 + 34 + 6, so the row is not squeezed.
             return window({300, 120}, [](QWidget* w, QVBoxLayout*) { iconRow(46, w); });
         },
         std::nullopt,
         {}},
        // A list that scrolls may be lower than its rows: it asks for a little of them.
        {"rows in a scroll area lower than them",
         [] {
             return window({300, 120}, [](QWidget* w, QVBoxLayout* c) {
                 // Eight rows with 6 px of padding above and below each label are taller than the
                 // 120 px window; the scroll area asks for only a little of its content, so it is
                 // not squeezed and the rows keep their own heights inside it.
                 auto* area = new QScrollArea(w);
                 area->setWidgetResizable(true);
                 auto* content = new QWidget;
                 auto* rows = new QVBoxLayout(content);
                 for (int i = 0; i < 8; ++i) {
                     auto* row = new QWidget(content);
                     auto* line = new QHBoxLayout(row);
                     line->setContentsMargins(12, 6, 12, 6);
                     line->addWidget(new QLabel(QStringLiteral("keyword %1").arg(i), row));
                     rows->addWidget(row);
                 }
                 area->setWidget(content);
                 c->addWidget(area);
             });
         },
         std::nullopt,
         {}},
        // Wrapped text needs its height at the width it has, not at the narrowest it could be.
        {"wrapped text as high as its lines at its width",
         [] {
             return window({700, 120}, [](QWidget* w, QVBoxLayout* c) {
                 // The box has a layout, so it is checked for squeezing; zero margins give the
                 // label the box's full width.
                 auto* box = new QWidget(w);
                 auto* inside = new QVBoxLayout(box);
                 inside->setContentsMargins(0, 0, 0, 0);
                 // Doubled, the text wraps into several lines at 684 px but into many more at its
                 // narrowest, so measuring at the narrowest width would wrongly report the box as
                 // squeezed.
                 QLabel* text = label(kLong + QLatin1Char(' ') + kLong, "explanation", box);
                 text->setWordWrap(true);
                 inside->addWidget(text);
                 c->addWidget(box);
                 c->addStretch(1);
             });
         },
         std::nullopt,
         {}},

        // A state beside an error.
        {"empty line with a load error",
         [] {
             return window({420, 240}, [](QWidget* w, QVBoxLayout* c) {
                 // A plain label becomes an empty state only through markState, with no special
                 // class needed.
                 auto* empty = new QLabel(QStringLiteral("No gap."), w);
                 markState(empty, ShownState::empty);
                 // The fault is expected on the error, named by its object name, not on the empty
                 // line.
                 auto* error = new ErrorText(QStringLiteral("Couldn't load: disk I/O error"), w);
                 error->setObjectName(QStringLiteral("loadError"));
                 c->addWidget(empty);
                 c->addWidget(error);
             });
         },
         Kind::stateWithError, QStringLiteral("ErrorText#loadError")},
        {"empty state holding a load error",
         [] {
             return window({420, 240}, [](QWidget* w, QVBoxLayout* c) {
                 // The same empty line and error, but held in one EmptyState through setError, are
                 // expected to pass.
                 auto* empty = new EmptyState(QStringLiteral("checkmark.circle"), 24, Theme::Role::Win, 6, w);
                 empty->addLine(QStringLiteral("No gap."), uiFont(12), Theme::Role::Secondary);
                 empty->setError(QStringLiteral("Couldn't load: disk I/O error"));
                 c->addWidget(empty);
             });
         },
         std::nullopt,
         {}},
        {"success line with an error line",
         [] {
             return window({420, 120}, [](QWidget* w, QVBoxLayout* c) {
                 // A StatusLabel built this way is expected to read as a success line, so the
                 // error beside it is a fault, reported on the error's object name.
                 auto* saved = new StatusLabel(QStringLiteral("checkmark.circle.fill"), Theme::Role::Win, w);
                 saved->setText(QStringLiteral("Saved"));
                 auto* error = StatusLabel::error(w);
                 error->setObjectName(QStringLiteral("formError"));
                 error->setText(QStringLiteral("Couldn't save"));
                 c->addWidget(saved);
                 c->addWidget(error);
             });
         },
         Kind::stateWithError, QStringLiteral("StatusLabel#formError")},
        {"empty state alone",
         [] {
             return window({420, 240}, [](QWidget* w, QVBoxLayout* c) {
                 // The same EmptyState with no error and nothing beside it, as the clean twin.
                 auto* empty = new EmptyState(QStringLiteral("checkmark.circle"), 24, Theme::Role::Win, 6, w);
                 empty->addLine(QStringLiteral("No gap."), uiFont(12), Theme::Role::Secondary);
                 c->addWidget(empty);
             });
         },
         std::nullopt,
         {}},
        {"error beside a hidden empty page",
         [] {
             return window({420, 240}, [](QWidget* w, QVBoxLayout* c) {
                 auto* stack = new QWidget(w);
                 // In the default one-page mode, setCurrentIndex(1) shows the error and hides the
                 // empty page; only visible widgets are paired, so no fault is expected.
                 auto* pages = new QStackedLayout(stack);
                 auto* empty = new EmptyState(QStringLiteral("checkmark.circle"), 24, Theme::Role::Win, 6, stack);
                 empty->addLine(QStringLiteral("No gap."), uiFont(12), Theme::Role::Secondary);
                 pages->addWidget(empty);
                 pages->addWidget(new ErrorText(QStringLiteral("Couldn't load: disk I/O error"), stack));
                 pages->setCurrentIndex(1);
                 c->addWidget(stack);
             });
         },
         std::nullopt,
         {}},
    };
}

// One describe() line per fault joined by newlines, empty when there are none; used as the failure
// message and searched for the expected widget.
QString listed(const std::vector<LayoutFault>& faults)
{
    QStringList lines;
    for (const LayoutFault& fault : faults)
        lines << describe(fault);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class LayoutCheckTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Fixing the appearance to "light" keeps the theme from following the system during the
        // tests; cleanupTestCase hands back an empty source.
        Theme::instance().setAppearanceSource([] { return QStringLiteral("light"); });
    }
    void cleanupTestCase() { Theme::instance().setAppearanceSource({}); }

    void findsPlantedFaultsAndPassesTheirTwins()
    {
        // Each case builds its tree, is checked, and its tree is freed at the end of the
        // iteration. A failing QVERIFY2 returns from this function, so the cases after a failure
        // do not run.
        for (const Case& c : cases()) {
            const std::unique_ptr<QWidget> root = c.build();
            QVERIFY2(root, c.name);
            const std::vector<LayoutFault> faults = layoutFaults(root.get());
            const QString found = listed(faults);
            if (!c.fault) {
                // A twin must be clean: any fault fails, with every found fault in the message.
                QVERIFY2(faults.empty(), qPrintable(QStringLiteral("%1:\n%2").arg(QLatin1String(c.name), found)));
                continue;
            }
            // Exactly one fault: a planted fault that also sets off a second kind fails here.
            QVERIFY2(faults.size() == 1, qPrintable(QStringLiteral("%1:\n%2").arg(QLatin1String(c.name), found)));
            QVERIFY2(faults.front().kind == *c.fault,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), found)));
            // The substring is searched in the whole listed text, which after the size check is
            // that one fault's line.
            QVERIFY2(found.contains(c.widget), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), found)));
        }
    }

    // Qt's plain-text layout makes a text edit that wraps at its width a few pixels wider than its
    // widest line, so its scroll bar has a range; its lines fit, so it does not scroll sideways.
    void aWrappingTextEditIsMeasuredByItsLines()
    {
        // Captured by reference so the test can reach the edit after window() returns.
        QPlainTextEdit* edit = nullptr;
        const auto root = window({320, 120}, [&](QWidget* w, QVBoxLayout* c) {
            // Narrow letters fill each line to within a few pixels of the edge.
            edit = new QPlainTextEdit(QString(300, QLatin1Char('i')), w);
            edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            // As the metadata sheets' text fields are.
            edit->document()->setDocumentMargin(0);
            c->addWidget(edit);
        });
        QVERIFY(root);
        // This checks the premise: if the edit gets no scroll range, the test fails here instead
        // of passing without having tested anything.
        QVERIFY(edit->horizontalScrollBar()->maximum() > 0);
        QVERIFY2(layoutFaults(root.get()).empty(), qPrintable(listed(layoutFaults(root.get()))));
    }

    // A text that grows deep in a window is laid out anew one level of the tree a turn of the
    // event loop; the wait before a check lets every level follow.
    void layoutsSettleFromDeepInAWindow()
    {
        QLabel* line = nullptr;
        const auto root = window(
            {600, 200},
            [&](QWidget* w, QVBoxLayout* c) {
                // Six nested boxes, each added centred so it stays as wide as its content; the
                // label's growth must climb six levels before the outer boxes widen.
                QWidget* parent = w;
                QBoxLayout* layout = c;
                for (int level = 0; level < 6; ++level) {
                    auto* box = new QWidget(parent);
                    auto* row = new QHBoxLayout(box);
                    row->setContentsMargins(0, 0, 0, 0);
                    layout->addWidget(box, 0, Qt::AlignHCenter);
                    parent = box;
                    layout = row;
                }
                line = label(QStringLiteral("Found 9"), "line", parent);
                layout->addWidget(line);
            },
            true);
        QVERIFY(root);
        // The first wait settles the layout after showing, so the second one measures only the
        // change in text.
        settleLayouts();
        line->setText(QStringLiteral("Found 13 keywords you rank for"));
        // Had the wait stopped early, the label would stay at its old width and be reported as cut
        // text.
        settleLayouts();
        QVERIFY2(layoutFaults(root.get()).empty(), qPrintable(listed(layoutFaults(root.get()))));
    }

    // An answer from a background read that lands during the wait changes a text in the turn it is
    // delivered; the layouts follow only from the next turn on, and the wait waits for them.
    void layoutsSettleAfterALateAnswer()
    {
        QLabel* line = nullptr;
        const auto root = window(
            {600, 200},
            [&](QWidget* w, QVBoxLayout* c) {
                auto* box = new QWidget(w);
                auto* row = new QHBoxLayout(box);
                row->setContentsMargins(0, 0, 0, 0);
                c->addWidget(box, 0, Qt::AlignHCenter);
                line = label(QStringLiteral("Found 9"), "line", box);
                row->addWidget(line);
            },
            true);
        QVERIFY(root);
        settleLayouts();
        // Queued, the new text is set only when the loop delivers the call inside the next wait;
        // that turn may deliver no layout request and leave one waiting, which the wait must still
        // see.
        QMetaObject::invokeMethod(
            line, [line] { line->setText(QStringLiteral("Found 13 keywords you rank for")); }, Qt::QueuedConnection);
        settleLayouts();
        // This confirms the queued call ran during the wait and not after it.
        QCOMPARE(line->text(), QStringLiteral("Found 13 keywords you rank for"));
        QVERIFY2(layoutFaults(root.get()).empty(), qPrintable(listed(layoutFaults(root.get()))));
    }

    // A layout that asks again at every turn never settles: the wait gives up, names the widget and
    // fails the test instead of letting a check measure whatever the last turn left.
    void aLayoutThatNeverSettlesFailsNamingTheWidget()
    {
        const auto root = window(
            {300, 100},
            [](QWidget* w, QVBoxLayout* c) {
                auto* restless = new Restless(w);
                restless->setObjectName(QStringLiteral("restless"));
                c->addWidget(restless);
            },
            true);
        QVERIFY(root);
        // Restless has no Q_OBJECT, so its class is named as QWidget; the one entry expected is
        // it, found by its object name.
        const QStringList asking = layoutsStillAsking();
        QVERIFY2(asking.size() == 1 && asking.front().contains(QLatin1String("QWidget#restless")),
                 qPrintable(asking.join(QLatin1String(", "))));

        // The empty data tag applies to this test; with Continue, the failure settleLayouts()
        // reports is recorded as expected and the test goes on.
        QEXPECT_FAIL("", "the planted widget asks for layout at every turn", Continue);
        settleLayouts();
        // A check that passes while a failure is still expected fails the test: reached that way only
        // when the wait let the restless layout pass.
        QVERIFY(root);
    }

    // A picture fails with its name for a fault nobody expects, and for an expected fault that is
    // gone; an expected fault passes, but only in the pictures it is listed for.
    void picturesFailOnFaultsNobodyExpects()
    {
        // The widget string starts with a named ancestor, "kpiRow / ", as fault descriptions do.
        const LayoutFault cut{LayoutFaultKind::cutText, QStringLiteral("kpiRow / QLabel#caption \"Spend\""),
                              QStringLiteral("its text needs 40 px wide; it has 20")};
        // The picture name may hold a "*"; the fourth field is repeated in the message when the
        // expected fault no longer shows.
        const std::vector<ExpectedLayoutFault> expected = {
            {"keywords-screen-*", LayoutFaultKind::cutText, "QLabel#caption", "#37"},
        };

        // The picture matches the pattern and the fault matches kind and widget, so nothing is
        // reported.
        QCOMPARE(galleryProblems(QStringLiteral("keywords-screen-dark"), {cut}, expected), QString());

        // A picture outside the pattern reports the same fault as unexpected: a line with the
        // picture's name, then each fault indented by four spaces in describe()'s form.
        QCOMPARE(
            galleryProblems(QStringLiteral("settings-community-dark"), {cut}, expected),
            QStringLiteral("settings-community-dark:\n"
                           "    cut text: kpiRow / QLabel#caption \"Spend\": its text needs 40 px wide; it has 20"));

        // Same widget, other kind, so it does not meet the expectation for cut text.
        const LayoutFault other{LayoutFaultKind::overlap, cut.widget, QStringLiteral("covers x")};
        const QStringList gone
            = galleryProblems(QStringLiteral("keywords-screen-light"), {other}, expected).split(QLatin1Char('\n'));
        // Three lines: the picture's name, the unexpected overlap, and the expected cut text that
        // is gone.
        QCOMPARE(gone.size(), 3);
        QCOMPARE(gone.at(0), QStringLiteral("keywords-screen-light:"));
        QVERIFY2(gone.at(1).startsWith(QLatin1String("    overlap: kpiRow")), qPrintable(gone.at(1)));
        QVERIFY2(gone.at(2).contains(QLatin1String("no longer shows")) && gone.at(2).contains(QLatin1String("#37")),
                 qPrintable(gone.at(2)));
    }
};

// QTEST_MAIN creates the application object the widgets need and runs the private slots in order,
// initTestCase first and cleanupTestCase last.
QTEST_MAIN(LayoutCheckTest)
#include "LayoutCheckTest.moc"
