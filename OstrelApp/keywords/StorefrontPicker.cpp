/*
 * A popup for choosing an App Store market: a search field over a scrolling list of rows, one per
 * entry of Storefronts::all(). Typing filters the rows through storefrontMatches, Return emits
 * picked for the first match, and a click on a row emits picked with that row's code. The rows are
 * built only on the first opening, so until then setCurrent just stores the code and the list
 * holds only the hidden "No match" box and a stretch. applyQuery walks the matches and the rows
 * side by side, so both must keep the table's order.
 */
#include "OstrelApp/keywords/StorefrontPicker.h"

#include "OstrelApp/design/ElidedLabel.h"
#include "OstrelApp/design/FieldFocus.h"
#include "OstrelApp/design/FilledBox.h"
#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/PopupCorners.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel::app {

namespace {

constexpr qreal kRadius = 10;
constexpr qreal kRowRadius = 6;
constexpr qreal kRowHoverFill = 0.06;
constexpr int kGapBelowAnchor = 4;
// The search row's padding around its symbol and text, and the field's focus outline inside it:
// this far out from them, with the corners of a framed field.
constexpr QMargins kSearchPadding(11, 9, 11, 9);
constexpr QMargins kOutlineAround(7, 4, 7, 4);
constexpr qreal kOutlineRadius = 7;

} // namespace

// Builds a fresh vector on every call; an empty query returns a copy of the whole table.
std::vector<Storefront> storefrontMatches(const QString& query)
{
    const std::vector<Storefront>& all = Storefronts::all();
    if (query.isEmpty())
        return all;
    std::vector<Storefront> matches;
    for (const Storefront& sf : all) {
        // Name and code are converted and tested on each call, so a query matches if it appears
        // anywhere in either, in any letter case.
        if (QString::fromStdString(sf.name).contains(query, Qt::CaseInsensitive)
            || QString::fromStdString(sf.code).contains(query, Qt::CaseInsensitive))
            matches.push_back(sf);
    }
    return matches;
}

// One market: flag, name, code and, for the current market, a check mark; a light fill under the
// pointer.
class StorefrontPicker::Row : public QAbstractButton {
public:
    // The object name is "storefront-" followed by the market code, so each row's name is unique
    // as long as the codes are.
    Row(const Storefront& sf, QWidget* parent) : QAbstractButton(parent), m_sf(sf)
    {
        setObjectName(QStringLiteral("storefront-") + QString::fromStdString(sf.code));
        setText(QString::fromStdString(sf.name));
        // A click on a row leaves the keyboard focus in the search field.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Makes Qt send the hover events that enterEvent and leaveEvent use to turn the fill on
        // and off.
        setAttribute(Qt::WA_Hover);

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 5, 8, 5);
        row->setSpacing(8);
        auto* flag = new QLabel(QString::fromStdString(sf.flag), this);
        flag->setTextFormat(Qt::PlainText);
        flag->setFont(uiFont(13));
        row->addWidget(flag, 0, Qt::AlignVCenter);
        m_name = new ElidedLabel(QString::fromStdString(sf.name), this);
        m_name->setFont(uiFont(12.5));
        row->addWidget(m_name, 1, Qt::AlignVCenter);
        row->addSpacing(4);
        m_code = new QLabel(QString::fromStdString(sf.code).toUpper(), this);
        m_code->setTextFormat(Qt::PlainText);
        m_code->setFont(uiFont(10.5, FontWeight::Regular, FontDesign::Monospaced));
        row->addWidget(m_code, 0, Qt::AlignVCenter);
        m_check = new SymbolLabel(QStringLiteral("checkmark"), 10, Theme::Role::Accent, this);
        m_check->setObjectName(QStringLiteral("checkmark"));
        m_check->hide();
        row->addWidget(m_check, 0, Qt::AlignVCenter);
        // The labels let mouse events through, so the button itself gets the clicks and the enter
        // and leave events over its whole area.
        for (QWidget* child :
             {static_cast<QWidget*>(flag), static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_code)})
            child->setAttribute(Qt::WA_TransparentForMouseEvents);

        applyColors();
        connect(&Theme::instance(), &Theme::schemeChanged, this, [this] { applyColors(); });
    }

    const Storefront& storefront() const { return m_sf; }
    // isVisibleTo(this) follows setSelected even while the row or the popup is hidden, which
    // isVisible() would not.
    bool isChecked() const { return m_check->isVisibleTo(this); }
    bool isHovered() const { return m_hover; }
    void setSelected(bool selected) { m_check->setVisible(selected); }

protected:
    // Paints only the hover fill; the flag, name, code and check mark are child widgets that draw
    // themselves on top.
    void paintEvent(QPaintEvent*) override
    {
        if (!m_hover)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::instance().primaryFill(kRowHoverFill));
        p.drawRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
    }

    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        m_hover = true;
        update();
    }

    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        m_hover = false;
        update();
    }

private:
    // Runs once when the row is built and again on every scheme change.
    void applyColors()
    {
        const Theme& theme = Theme::instance();
        setTextColor(m_name, theme.color(Theme::Role::Primary));
        setTextColor(m_code, theme.color(Theme::Role::Tertiary));
    }

    Storefront m_sf;
    bool m_hover = false;
    ElidedLabel* m_name;
    QLabel* m_code;
    SymbolLabel* m_check;
};

// As a Qt::Popup it closes when the user clicks outside it.
StorefrontPicker::StorefrontPicker(QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("storefrontPicker"));
    // Set here so cornerRadius has a value before the first opening; popup asks again each time it
    // opens.
    m_radius = preparePopupCorners(this, kRadius);
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The search field is bare: around it, inside the row's padding, lies the outline a framed
    // field shows while it holds the focus.
    auto* searchRow = new QHBoxLayout;
    // The row's margins are the padding minus the outline's own margins, (11, 9) minus (7, 4)
    // giving (4, 5). The outline then adds (7, 4), so the symbol and text still sit 11 by 9 from
    // the row's edges.
    searchRow->setContentsMargins(kSearchPadding - kOutlineAround);
    auto* outline = new FilledBox(std::nullopt, std::nullopt, this, kOutlineRadius);
    outline->setObjectName(QStringLiteral("searchOutline"));
    auto* searchLine = new QHBoxLayout(outline);
    searchLine->setContentsMargins(kOutlineAround);
    searchLine->setSpacing(6);
    searchLine->addWidget(new SymbolLabel(QStringLiteral("magnifyingglass"), 11, Theme::Role::Tertiary, outline), 0,
                          Qt::AlignVCenter);
    m_search = new QLineEdit(outline);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Search countries\u2026"));
    m_search->setAccessibleName(QStringLiteral("Search countries"));
    m_search->setFrame(false);
    m_search->setFont(uiFont(13));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; }"));
    searchLine->addWidget(m_search, 1);
    outlineWhileFocused(outline, m_search, std::nullopt);
    searchRow->addWidget(outline);
    column->addLayout(searchRow);
    column->addWidget(new Hairline(Qt::Horizontal, 0.1, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("storefronts"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The list keeps one fixed height however many rows match, so the popup's height never changes
    // while the user types.
    m_scroll->setFixedHeight(kListHeight);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget(m_scroll);
    auto* rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(0);
    // The rows come with the first opening (buildRows): every screen has this popup, few open it,
    // and laying out its rows took the program's start 30–40 ms at once.
    // The padding sits in a box: the style sheet resets a label's own contents margins.
    m_noMatchBox = new QWidget(m_list);
    auto* noMatchLayout = new QVBoxLayout(m_noMatchBox);
    noMatchLayout->setContentsMargins(0, 16, 0, 16);
    m_noMatch = new QLabel(QStringLiteral("No match"), m_noMatchBox);
    m_noMatch->setObjectName(QStringLiteral("noMatch"));
    m_noMatch->setTextFormat(Qt::PlainText);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setFont(uiFont(11));
    noMatchLayout->addWidget(m_noMatch);
    m_noMatchBox->hide();
    // The "No match" box and the stretch are the layout's last two items, and buildRows inserts
    // the rows in front of them.
    rows->addWidget(m_noMatchBox);
    rows->addStretch(1);
    m_scroll->setWidget(m_list);
    // setWidget() turns the list's own background on; the popup paints the one behind it.
    m_list->setAutoFillBackground(false);
    column->addWidget(m_scroll);

    // textChanged also fires when showEvent clears a field that had text, so each change of the
    // query goes through applyQuery.
    connect(m_search, &QLineEdit::textChanged, this, &StorefrontPicker::applyQuery);
    connect(m_search, &QLineEdit::returnPressed, this, &StorefrontPicker::pickFirst);

    applyColors();
    connect(&Theme::instance(), &Theme::schemeChanged, this, [this] {
        applyColors();
        update();
    });
    // No rows exist yet, so this only fills m_matches with the whole table and keeps "No match"
    // hidden.
    applyQuery(QString());
}

void StorefrontPicker::buildRows()
{
    // Runs from both popup and showEvent; the check makes every call after the first do nothing.
    if (!m_rows.empty())
        return;
    auto* rows = static_cast<QVBoxLayout*>(m_list->layout());
    int index = 0;
    for (const Storefront& sf : Storefronts::all()) {
        auto* row = new Row(sf, m_list);
        // Applies a code given to setCurrent before the rows existed.
        row->setSelected(m_current && sf.code == *m_current);
        // Inserting at index 0, 1, 2, … keeps the rows in table order above the "No match" box and
        // the stretch.
        rows->insertWidget(index++, row);
        const QString code = QString::fromStdString(sf.code);
        // The code is captured by value, so the lambda does not depend on the Row or the
        // Storefront it came from.
        connect(row, &QAbstractButton::clicked, this, [this, code] { emit picked(code); });
        m_rows.push_back(row);
    }
}

void StorefrontPicker::setCurrent(std::optional<std::string> code)
{
    m_current = std::move(code);
    // Before the first opening there are no rows, and the code only waits in m_current for
    // buildRows.
    for (Row* row : m_rows)
        row->setSelected(m_current && row->storefront().code == *m_current);
}

void StorefrontPicker::popup(QWidget* anchor)
{
    // Asked again on each opening; the header's comment ties the corners to whether the desktop
    // composites.
    m_radius = preparePopupCorners(this, kRadius);
    buildRows();
    // Lays the popup out first, so width() and height() below are its real size and not a stale
    // one.
    adjustSize();
    // Centres the popup under the anchor: with an anchor 100 wide and the popup 240, x is 50 − 120
    // = −70 in the anchor's coordinates, mapped to global ones.
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + kGapBelowAnchor));
    // Without a screen the position is left unclamped.
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // std::max keeps the upper bound at or above the lower one, which std::clamp needs, on a
        // screen narrower or shorter than the popup; the popup then sits at the left or top edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(at);
    show();
}

QString StorefrontPicker::query() const
{
    return m_search->text();
}

QWidget* StorefrontPicker::row(const std::string& code) const
{
    // Returns nullptr before the first opening and for a code that is not in the table.
    for (Row* row : m_rows)
        if (row->storefront().code == code)
            return row;
    return nullptr;
}

void StorefrontPicker::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Also covers a plain show() that does not go through popup.
    buildRows();
    // Every opening starts afresh. The hidden "No match" line loses its colour when the bar that
    // owns this popup moves to another parent, so it is set again here.
    applyColors();
    // clear() emits textChanged only when the field had text, so the empty query is applied
    // explicitly on the next line as well.
    m_search->clear();
    applyQuery(QString());
    // Scrolls back to the top of the list.
    m_scroll->ensureVisible(0, 0);
    m_search->setFocus(Qt::PopupFocusReason);
}

void StorefrontPicker::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the edges in by half a pixel puts the 1-pixel pen wholly inside the widget, so no
    // side of the border is cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme.color(Theme::Role::Separator), 1));
    p.setBrush(theme.color(Theme::Role::ControlBackground));
    p.drawRoundedRect(box, m_radius, m_radius);
}

void StorefrontPicker::applyColors()
{
    setTextColor(m_noMatch, Theme::instance().color(Theme::Role::Tertiary));
}

// Shows a row only when it is the next match not yet reached. With matches [A, C] and rows [A, B,
// C]: A is shown and next becomes 1, B differs from C and is hidden, C is shown. This works only
// because both lists follow the table's order.
void StorefrontPicker::applyQuery(const QString& query)
{
    m_matches = storefrontMatches(query);
    std::size_t next = 0;
    for (Row* row : m_rows) {
        const bool shown = next < m_matches.size() && m_matches[next].code == row->storefront().code;
        if (shown)
            ++next;
        row->setVisible(shown);
    }
    // Before the rows exist only m_matches and this box change.
    m_noMatchBox->setVisible(m_matches.empty());
}

void StorefrontPicker::pickFirst()
{
    // With no match, Return does nothing.
    if (!m_matches.empty())
        emit picked(QString::fromStdString(m_matches.front().code));
}

} // namespace ostrel::app
