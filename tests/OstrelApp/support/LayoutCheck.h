#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace ostrel::app::test {

// What a machine can tell is wrong in a widget tree as it is laid out now, without a person
// looking at the picture:
// - cut text: a label whose text needs more room than its contents rectangle (one line: the text's
//   advance and height; word-wrapped: its height for its width, and no word wider than the
//   label), a button narrower than its text needs. Line edits scroll and are left alone; widgets
//   marked as eliding (design/LayoutMarks.h) shorten their text with "…" themselves. Text a widget
//   paints without holding it as a label's or button's text (delegates, charts, custom paint)
//   cannot be measured here.
// - outside the window: a visible widget that reaches beyond its window's rectangle (content
//   scrolled inside a scroll area is clipped by it on purpose and not counted).
// - overlap: two visible siblings whose boxes intersect. A card's box (or that of a widget that
//   only holds a card) leaves out its shadow room, which neighbours may share; scroll bars, pages
//   of a stacked layout and widgets marked as overlays are placed over others on purpose.
// - sideways scroll: a list, table or scroll area whose content is wider than its viewport (a
//   text edit that wraps at its width: its widest line). A window the user can resize may scroll
//   sideways below 1280 wide (the keyword table keeps its keyword column's minimum and scrolls); a
//   fixed-size window (sheets, popups, the settings window) never.
// - a state with an error: a visible error line (marked "error") beside a visible empty or success
//   state (marked "empty" or "success") in the same tree.
// - no row in view: a list, table or tree with rows in its model of which not one shows whole in
//   its viewport (rows it paints only partly, or not at all, read as an empty list).
// - a stretched card: a card (CardFrame, the card look every panel uses) taller than its content
//   asks, unless something in it grows to fill the height (a list, a stretch).
// - squeezed: a widget with a layout laid out smaller than the least it asks for (its explicit
//   minimum, else its minimum size hint or size hint as its size policy says; for text that wraps,
//   the least height at its width), which its layout can only meet by cutting what it holds or
//   laying it over one another: a row of a list laid out lower than its text and padding, a page in
//   a window too small for it. What may shrink on purpose asks for less (a scroll area a little of
//   its content, a widget whose size policy ignores its hints nothing); a widget that sets itself
//   a size too small for its content is not laid out below what it asks (its cut text shows as
//   such). Widgets of Qt's own (their names start with "qt_") are left out.
enum class LayoutFaultKind {
    cutText,
    outsideWindow,
    overlap,
    sidewaysScroll,
    stateWithError,
    noRowInView,
    stretchedCard,
    squeezed
};

QString faultKindName(LayoutFaultKind kind);

struct LayoutFault {
    LayoutFaultKind kind;
    // The widget: its named ancestors below the tree's root, its class, object name and text.
    QString widget;
    // What is wrong, in numbers.
    QString detail;
};

// The faults of `root` and everything visible inside it.
std::vector<LayoutFault> layoutFaults(const QWidget* root);

// Runs the event loop until the layouts of every window have settled. A layout that changes its
// widget's size asks its parent's layout to follow on a later turn of the loop, one level of the
// tree a turn, so a change deep in a window takes as many turns as the window is deep: turns run
// until one of them delivers no layout request and leaves none waiting. A layout that never
// settles fails the running test, naming the widgets still asking after kSettleTurns turns (a
// picture taken then would show whatever state the last turn left).
void settleLayouts();

inline constexpr int kSettleTurns = 100;

// The turns of settleLayouts(), at most `turns` of them. Empty once the layouts have settled; else
// the widgets (or other objects) that asked for layout in the last turn, each once.
QStringList layoutsStillAsking(int turns = kSettleTurns);

// One line: the kind, the widget and the detail.
QString describe(const LayoutFault& fault);

} // namespace ostrel::app::test
