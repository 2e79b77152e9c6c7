/*
 * Builds a search well (magnifier, bare line edit, spinner) over two backdrops, one for match rows
 * and one for a search error, and wires them to an AppStoreSearch. Each edit feeds setQuery;
 * resultsChanged rebuilds the rows through showResults, and searchingChanged shows or hides the
 * spinner. Each row is a HoverRow whose click emits chosen with its own copy of the match, and a
 * RowWalk links the field and the rows for keyboard travel. addOwnApp, also here, writes a chosen
 * match to the database in a background run and passes on the stored record.
 */
#include "OstrelApp/onboarding/AppSearchPanel.h"

#include "OstrelApp/design/ElidedLabel.h"
#include "OstrelApp/design/FieldFocus.h"
#include "OstrelApp/design/FilledBox.h"
#include "OstrelApp/design/HoverRow.h"
#include "OstrelApp/design/SearchResultIcon.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/onboarding/OnboardingParts.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelApp/shell/AppStoreSearch.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelKit/store/Record.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace ostrel::app {

namespace {

// Opacity of the primary colour for the well's resting outline, also passed as the tint when the
// style asks for a focus outline.
constexpr qreal kFieldStroke = 0.09;
// Opacity of the accent in the pill's capsule while its row is not lit.
constexpr qreal kPillFill = 0.12;
// Passed to RowList as the number of matches kept whole before the list starts to scroll.
constexpr int kLeastMatchesInView = 3;

// "This is my app": accent on a faint accent capsule, white on a solid one under the pointer.
class Pill : public QLabel {
public:
    Pill(int padding, QWidget* parent) : QLabel(QStringLiteral("This is my app"), parent)
    {
        setObjectName(QStringLiteral("thisIsMyApp"));
        setTextFormat(Qt::PlainText);
        setFont(uiFont(11, FontWeight::Semibold));
        setContentsMargins(padding, 4, padding, 4);
        setAlignment(Qt::AlignCenter);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Mouse events pass through the pill, so the row beneath stays the one click and hover
        // target.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        applyColors();
        connect(&Theme::instance(), &Theme::schemeChanged, this, [this] { applyColors(); });
    }

    void setHover(bool hover)
    {
        m_hover = hover;
        setProperty("solid", hover);
        applyColors();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QColor accent = Theme::instance().color(Theme::Role::Accent);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Lit: the full accent; otherwise the accent at 12% opacity, which is why applyColors
        // switches the text between white and accent.
        p.setBrush(m_hover ? accent : Theme::withOpacity(accent, kPillFill));
        const QRectF box(rect());
        // Radii of half the height make both ends full semicircles, e.g. a 22-pt tall pill gets
        // 11-pt radii.
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.end();
        // The painter is ended before QLabel paints its text over the capsule, so two painters are
        // never active on the widget at once.
        QLabel::paintEvent(event);
    }

private:
    void applyColors()
    {
        setTextColor(this, m_hover ? QColor(Qt::white) : Theme::instance().color(Theme::Role::Accent));
        update();
    }

    bool m_hover = false;
};

} // namespace

// One match: icon, name and the pill; the whole row takes the click, or Return or Space once the
// keyboard has reached it. Lit (under the pointer or focused), its pill turns solid.
class AppSearchPanel::Row : public HoverRow {
public:
    Row(const SearchResult& result, const Style& style, ImageLoader* images, QWidget* parent)
        : HoverRow(style.rowRadius, parent)
    {
        setObjectName(QStringLiteral("result"));
        // Keeps the match's store id on the row as a qint64 property, apart from the name it
        // shows.
        setProperty("trackId", QVariant::fromValue<qint64>(result.trackId));
        setText(QString::fromStdString(result.trackName));
        // The button text is not painted directly; it feeds the accessible name and the elided
        // name label below.
        setAccessibleName(text());

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(style.rowPadding);
        row->setSpacing(style.rowSpacing);
        m_icon = new SearchResultIcon(result, images, style.iconSize, style.iconRadius, this);
        m_icon->setObjectName(QStringLiteral("resultIcon"));
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        m_name = new ElidedLabel(text(), this);
        m_name->setObjectName(QStringLiteral("resultName"));
        m_name->setFont(uiFont(style.nameSize, FontWeight::Medium));
        // Like the pill, the name passes mouse events to the row, so a click anywhere on the row
        // lands on the button.
        m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_name, 1, Qt::AlignVCenter);
        m_pill = new Pill(style.pillPadding, this);
        row->addWidget(m_pill, 0, Qt::AlignVCenter);

        applyColors();
        connect(&Theme::instance(), &Theme::schemeChanged, this, [this] { applyColors(); });
    }

protected:
    // Runs when pointer or focus lights or unlights the row; the pill follows, turning solid only
    // while lit.
    void litChanged() override { m_pill->setHover(isLit()); }

private:
    void applyColors() { setTextColor(m_name, Theme::instance().color(Theme::Role::Primary)); }

    SearchResultIcon* m_icon;
    ElidedLabel* m_name;
    Pill* m_pill;
};

AppSearchPanel::Style AppSearchPanel::Style::addAppStep()
{
    Style style;
    style.width = 460;
    style.fieldPadding = QMargins(13, 11, 13, 11);
    style.fieldRadius = 11;
    style.fieldFont = 14;
    style.focusRing = true;
    style.placeholder = QStringLiteral("Search by name\u2026");
    // With kSearchLimit 8, at most six of the eight matches asked for are listed here.
    style.visibleRows = 6;
    style.listRadius = 13;
    // The thin material of the flow, without blur: a light veil of the control background.
    style.listFill = 0.5;
    style.iconSize = 34;
    // Icon corners at 23% of the side: 34 × 0.23 ≈ 7.8 pt.
    style.iconRadius = 34 * 0.23;
    style.nameSize = 13.5;
    style.rowSpacing = 11;
    style.rowPadding = QMargins(9, 6, 9, 6);
    style.rowRadius = 9;
    style.pillPadding = 10;
    return style;
}

AppSearchPanel::Style AppSearchPanel::Style::welcomePane()
{
    Style style;
    style.width = 440;
    style.fieldPadding = QMargins(12, 10, 12, 10);
    style.fieldRadius = 10;
    // No focus outline in this style; the well keeps its resting stroke whatever has the focus.
    style.focusRing = false;
    style.placeholder = QStringLiteral("Search the App Store for your app\u2026");
    style.visibleRows = 5;
    style.listRadius = 12;
    style.listFill = 0.6;
    style.iconSize = 30;
    style.iconRadius = 7;
    style.nameSize = 13;
    style.rowSpacing = 10;
    style.rowPadding = QMargins(8, 5, 8, 5);
    style.rowRadius = 8;
    style.pillPadding = 9;
    return style;
}

AppSearchPanel::AppSearchPanel(const AppContext& context, Style style, QWidget* parent)
    : QWidget(parent), m_context(context), m_style(std::move(style))
{
    // The well and both backdrops below fill exactly this width.
    setFixedWidth(m_style.width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_well = new FilledBox(Tint{Theme::Role::ControlBackground}, Tint{Theme::Role::Primary, kFieldStroke}, this,
                           m_style.fieldRadius);
    m_well->setObjectName(QStringLiteral("searchWell"));
    auto* fieldRow = new QHBoxLayout(m_well);
    fieldRow->setContentsMargins(m_style.fieldPadding);
    fieldRow->setSpacing(8);
    // The magnifier and the text share one size; the welcome style leaves fieldFont unset, so both
    // get 13.
    const qreal fontSize = m_style.fieldFont.value_or(13);
    fieldRow->addWidget(new SymbolLabel(QStringLiteral("magnifyingglass"), fontSize, Theme::Role::Tertiary, m_well), 0,
                        Qt::AlignVCenter);
    m_field = new QLineEdit(m_well);
    m_field->setObjectName(QStringLiteral("search"));
    m_field->setPlaceholderText(m_style.placeholder);
    m_field->setAccessibleName(m_style.placeholder);
    m_field->setFrame(false);
    m_field->setFont(uiFont(fontSize));
    // The well draws the field's frame; the line edit itself is bare.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; }"));
    if (m_style.focusRing)
        outlineWhileFocused(m_well, m_field, Tint{Theme::Role::Primary, kFieldStroke});
    // The walk is given the field first; showResults appends each row after it in list order on
    // every rebuild.
    m_walk = new RowWalk(m_field, this);
    fieldRow->addWidget(m_field, 1);
    m_spinner = new Spinner(Spinner::Size::Regular, m_well);
    m_spinner->setObjectName(QStringLiteral("searchSpinner"));
    // Hidden at start; from then on the searchingChanged connection below alone decides its
    // visibility.
    m_spinner->hide();
    fieldRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    column->addWidget(m_well);

    // The list's rounded backdrop, around the matches.
    m_list
        = new FilledBox(Tint{Theme::Role::ControlBackground, m_style.listFill}, std::nullopt, this, m_style.listRadius);
    m_list->setObjectName(QStringLiteral("results"));
    auto* backdrop = new QVBoxLayout(m_list);
    backdrop->setContentsMargins(6, 6, 6, 6);
    // However short the window, the first few matches show whole; the rest scroll.
    m_matches = new RowList(2, kLeastMatchesInView, m_list);
    m_matches->setObjectName(QStringLiteral("matches"));
    backdrop->addWidget(m_matches);
    // Rows go into the RowList's own layout, kept here so showResults can empty and refill it.
    m_rows = m_matches->rows();
    m_list->hide();
    column->addWidget(m_list);

    // A failed search: its reason on the list's backdrop, where the matches would be.
    m_errorBox
        = new FilledBox(Tint{Theme::Role::ControlBackground, m_style.listFill}, std::nullopt, this, m_style.listRadius);
    auto* errorLayout = new QVBoxLayout(m_errorBox);
    // Lines the error text up with the row contents: the backdrop's 6-pt inset plus the row
    // padding, e.g. 9 + 6 = 15 in the add-app style.
    errorLayout->setContentsMargins(m_style.rowPadding.left() + 6, 10, m_style.rowPadding.right() + 6, 10);
    m_error = new ErrorText(std::nullopt, m_errorBox);
    m_error->setObjectName(QStringLiteral("searchError"));
    errorLayout->addWidget(m_error);
    m_errorBox->hide();
    column->addWidget(m_errorBox);

    // The search asks for kSearchLimit matches; showResults lists only the first visibleRows of
    // them.
    m_search = new AppStoreSearch(AppStoreSearch::storeSearch(m_context, kSearchLimit), this);
    connect(m_search, &AppStoreSearch::resultsChanged, this, &AppSearchPanel::showResults);
    connect(m_search, &AppStoreSearch::searchingChanged, m_spinner, &QWidget::setVisible);
    // Every edit becomes the search's new query at once, including an empty one.
    connect(m_field, &QLineEdit::textChanged, m_search, &AppStoreSearch::setQuery);
}

const std::vector<SearchResult>& AppSearchPanel::results() const
{
    return m_search->results();
}

const std::optional<QString>& AppSearchPanel::error() const
{
    return m_search->error();
}

bool AppSearchPanel::isSearching() const
{
    return m_search->isSearching();
}

void AppSearchPanel::focusField()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void AppSearchPanel::reset()
{
    m_field->clear();
    // Clearing the field sends an empty query through textChanged only if it held text; the search
    // is cleared directly as well, so this holds either way.
    m_search->clear();
}

void AppSearchPanel::showResults()
{
    // The walk drops the old rows before they are deleted below, so it never points at a deleted
    // row.
    m_walk->clear();
    // takeAt returns null once the layout is empty; each item and its row widget are deleted on
    // the way.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<SearchResult>& results = m_search->results();
    // A negative visibleRows counts as zero; e.g. 8 results with 6 visible rows build 6 rows, 2
    // results build 2.
    const std::size_t shown = std::min(results.size(), std::size_t(std::max(m_style.visibleRows, 0)));
    for (std::size_t i = 0; i < shown; ++i) {
        auto* row = new Row(results[i], m_style, m_context.images, m_matches->widget());
        // The lambda holds its own copy of the match, so a click still reports it after a later
        // search replaces the results vector.
        connect(row, &QAbstractButton::clicked, this, [this, result = results[i]] { emit chosen(result); });
        m_rows->addWidget(row);
        m_walk->add(row);
    }
    // With no rows the backdrop hides entirely rather than showing an empty rounded box.
    m_list->setVisible(shown > 0);
    m_error->setMessage(m_search->error());
    // The error box follows the search's error alone, independent of whether rows are shown.
    m_errorBox->setVisible(m_search->error().has_value());
}

void addOwnApp(QObject* context, const AppDatabase& db, const SearchResult& result,
               std::function<void(const TrackedApp&)> added)
{
    runInBackground(
        context,
        [db, app = trackedApp(result, true)]() mutable -> std::optional<TrackedApp> {
            try {
                db.write([&](Database& d) { insert(d, app); });
                return app;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        [added = std::move(added)](std::optional<TrackedApp> app) {
            // Only a stored record reaches the callback; an empty result ends without a word.
            if (app)
                added(*app);
        });
}

} // namespace ostrel::app
