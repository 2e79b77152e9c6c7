/*
 * A dialog that searches the App Store as the user types and adds the chosen result to the
 * database as a tracked app. Each edit of the text goes through queryChanged to an AppStoreSearch.
 * Its resultsChanged and searchingChanged signals rebuild the row list and toggle the spinner, and
 * refreshHint then picks either the list page or a hint page. Clicking a row runs add, which
 * writes in the background and then either accepts the dialog or shows the failure above the list.
 * The "This is my app" switch sets m_isMine, and add reads it at the moment of the click.
 */
#include "OstrelApp/mainwindow/AddAppSheet.h"

#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/design/ElidedLabel.h"
#include "OstrelApp/design/FieldFocus.h"
#include "OstrelApp/design/FilledBox.h"
#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/HoverRow.h"
#include "OstrelApp/design/ImageLoader.h"
#include "OstrelApp/design/ScrollArea.h"
#include "OstrelApp/design/SearchResultIcon.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/ToggleSwitch.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelApp/sheets/SheetHeader.h"
#include "OstrelApp/sheets/SheetParts.h"
#include "OstrelApp/shell/AppStoreSearch.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelKit/appstore/ITunesClient.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <charconv>
#include <exception>

namespace ostrel::app {

namespace {

constexpr qreal kRowIcon = 28;
constexpr qreal kRowIconRadius = 7;
constexpr qreal kRowRadius = 8;
constexpr qreal kFieldRadius = 8;
// Passed as the second Tint value of the well's outline, both at rest and in outlineWhileFocused,
// so the focused and unfocused outlines share it.
constexpr qreal kFieldStroke = 0.08;

} // namespace

// One match: icon, name and id, and a plus that lights up under the pointer or with the focus. A
// click adds it, and so do Return and Space once the keyboard has reached it.
class AddAppSheet::ResultRow : public HoverRow {
public:
    ResultRow(const SearchResult& result, ImageLoader* images, QWidget* parent) : HoverRow(kRowRadius, parent)
    {
        setObjectName(QStringLiteral("result"));
        // The track id is kept as a qint64 property, so the row can be matched to its result
        // without keeping the result itself.
        setProperty("trackId", QVariant::fromValue<qint64>(result.trackId));
        setText(QString::fromStdString(result.trackName));
        setAccessibleName(text());

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(10);
        auto* icon = new SearchResultIcon(result, images, kRowIcon, kRowIconRadius, this);
        icon->setPlaceholderSymbol(QStringLiteral("app"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_name = new ElidedLabel(QString::fromStdString(result.trackName), this);
        m_name->setObjectName(QStringLiteral("resultName"));
        m_name->setFont(uiFont(13, FontWeight::Medium));
        texts->addWidget(m_name);
        m_id = new QLabel(QString::number(result.trackId), this);
        m_id->setObjectName(QStringLiteral("resultId"));
        m_id->setTextFormat(Qt::PlainText);
        m_id->setFont(uiFont(10.5, FontWeight::Regular, FontDesign::Monospaced));
        texts->addWidget(m_id);
        row->addLayout(texts, 1);
        m_plus = new SymbolLabel(QStringLiteral("plus.circle.fill"), 16, Theme::Role::Secondary, this);
        row->addWidget(m_plus, 0, Qt::AlignVCenter);
        // The name and id labels let mouse events pass through, so presses on the text reach the
        // row button underneath.
        for (QWidget* child : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_id)})
            child->setAttribute(Qt::WA_TransparentForMouseEvents);

        applyColors();
        // setTextColor sets fixed colours, so they are reapplied whenever the colour scheme
        // changes.
        connect(&Theme::instance(), &Theme::schemeChanged, this, [this] { applyColors(); });
    }

protected:
    // Fires when the hover or focus state flips, so the plus changes between lit and unlit.
    void litChanged() override { applyColors(); }

private:
    void applyColors()
    {
        const Theme& theme = Theme::instance();
        setTextColor(m_name, theme.color(Theme::Role::Primary));
        setTextColor(m_id, theme.color(Theme::Role::Tertiary));
        // Lit, the plus takes the accent colour; unlit, it is the secondary colour at 0.4.
        if (isLit())
            m_plus->setColor(Theme::Role::Accent);
        else
            m_plus->setColor(Theme::Role::Secondary, 0.4);
    }

    ElidedLabel* m_name;
    QLabel* m_id;
    SymbolLabel* m_plus;
};

// m_isMine starts as the opposite of startAsCompetitor, and the switch is set from it below, so
// the two agree at the start.
AddAppSheet::AddAppSheet(const AppContext& context, bool startAsCompetitor, QWidget* parent)
    : QDialog(parent), m_context(context), m_isMine(!startAsCompetitor)
{
    setObjectName(QStringLiteral("addAppSheet"));
    setUpSheet(this, QStringLiteral("Add App"));
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(new SheetHeader(QStringLiteral("plus.app.fill"), Theme::Role::Accent, QStringLiteral("Add App"),
                                      QStringLiteral("Search the App Store by name, or paste an App Store ID."),
                                      this));

    // The search field, inset 20 from the sides and 10 below the header.
    auto* fieldBand = new QWidget(this);
    auto* fieldBandLayout = new QHBoxLayout(fieldBand);
    fieldBandLayout->setContentsMargins(20, 10, 20, 0);
    // The rounded, outlined well the search row sits in.
    auto* well = new FilledBox(Tint{Theme::Role::ControlBackground}, Tint{Theme::Role::Primary, kFieldStroke},
                               fieldBand, kFieldRadius);
    well->setObjectName(QStringLiteral("searchWell"));
    auto* fieldRow = new QHBoxLayout(well);
    fieldRow->setContentsMargins(10, 8, 10, 8);
    fieldRow->setSpacing(8);
    fieldRow->addWidget(new SymbolLabel(QStringLiteral("magnifyingglass"), 14, Theme::Role::Tertiary, well), 0,
                        Qt::AlignVCenter);
    m_field = new QLineEdit(well);
    m_field->setObjectName(QStringLiteral("search"));
    m_field->setAccessibleName(QStringLiteral("Search apps\u2026"));
    m_field->setPlaceholderText(QStringLiteral("e.g. Habit Tracker or 1234567890"));
    m_field->setFrame(false);
    m_field->setFont(uiFont(13));
    // The well draws the field's frame; the line edit itself is bare.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; }"));
    fieldRow->addWidget(m_field, 1);
    outlineWhileFocused(well, m_field, Tint{Theme::Role::Primary, kFieldStroke});
    // Tracks the result rows for the field; showResults clears it and adds each new row in list
    // order.
    m_walk = new RowWalk(m_field, this);
    m_spinner = new Spinner(Spinner::Size::Regular, well);
    m_spinner->setObjectName(QStringLiteral("searchSpinner"));
    m_spinner->hide();
    fieldRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    fieldBandLayout->addWidget(well);
    column->addWidget(fieldBand);

    // A failed add shows here, above the list it came from, whatever the list holds.
    m_errorText = new ErrorText(std::nullopt, this);
    m_errorText->setObjectName(QStringLiteral("addError"));
    m_errorText->setContentsMargins(20, 8, 20, 0);
    column->addWidget(m_errorText);

    // Page 0 is the scrolling list and page 1 is the hint page. refreshHint switches by index, so
    // the order of the addWidget calls below matters.
    m_area = new QStackedWidget(this);
    m_area->setObjectName(QStringLiteral("resultsArea"));
    // Because of the fixed height, results coming and going never resize the sheet; only the
    // add-error line changes its height.
    m_area->setFixedHeight(kResultsHeight);
    auto* scroll = makeScrollArea(m_area);
    scroll->setObjectName(QStringLiteral("results"));
    // The rows take the keyboard and have the list scroll to them; the list itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    m_list = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(12, 8, 12, 8);
    m_listLayout->setSpacing(2);
    // The trailing stretch keeps the rows at the top. showResults removes every item but this last
    // one and inserts the new rows before it.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_list);
    m_list->setAutoFillBackground(false);
    m_area->addWidget(scroll);
    auto* hintPage = new QWidget(m_area);
    auto* hintLayout = new QVBoxLayout(hintPage);
    m_hint = new QLabel(hintPage);
    m_hint->setObjectName(QStringLiteral("resultsHint"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setFont(uiFont(12));
    hintLayout->setContentsMargins(20, 0, 20, 0);
    hintLayout->addStretch(1);
    hintLayout->addWidget(m_hint, 0, Qt::AlignHCenter);
    // The search error sits on the hint page, because refreshHint shows that page whenever there
    // are no results.
    m_searchError = new ErrorText(std::nullopt, hintPage);
    m_searchError->setObjectName(QStringLiteral("searchError"));
    hintLayout->addLayout(centredBand(m_searchError));
    hintLayout->addStretch(1);
    m_area->addWidget(hintPage);
    column->addWidget(m_area);

    column->addWidget(new Hairline(Qt::Horizontal, 0.1, this));

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 12, 20, 12);
    footerRow->setSpacing(8);
    m_mineLabel = new QLabel(QStringLiteral("This is my app"), footer);
    m_mineLabel->setTextFormat(Qt::PlainText);
    m_mineLabel->setFont(uiFont(13));
    footerRow->addWidget(m_mineLabel, 0, Qt::AlignVCenter);
    m_mineSwitch = new ToggleSwitch(ToggleSwitch::Size::Small, footer);
    m_mineSwitch->setObjectName(QStringLiteral("isMine"));
    m_mineSwitch->setAccessibleName(QStringLiteral("This is my app"));
    m_mineSwitch->setChecked(m_isMine);
    // clicked fires only on user toggles. The value is read when a row is added, not here, so a
    // late change still applies.
    connect(m_mineSwitch, &QAbstractButton::clicked, this, [this](bool on) { m_isMine = on; });
    footerRow->addWidget(m_mineSwitch, 0, Qt::AlignVCenter);
    footerRow->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    cancel->setObjectName(QStringLiteral("cancel"));
    // With autoDefault off, pressing Return in the search field does not press Cancel.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footerRow->addWidget(cancel);
    column->addWidget(footer);

    // Without an http factory, fetch stays empty, and AppStoreSearch receives it as it is.
    AppStoreSearch::Fetch fetch;
    if (m_context.http) {
        // Copies of the http factory and the base URL are captured, so the fetch never touches the
        // sheet, and the stop token lets a superseded search end early.
        fetch = [http = m_context.http, base = m_context.endpoints.appStore](const std::string& term,
                                                                             std::stop_token stop) {
            const ITunesClient client(http(), base);
            // A purely numeric term is looked up by id in the "us" storefront, giving at most one
            // result. Any other term is a name search in the same storefront, capped at
            // kSearchLimit.
            if (const auto id = appStoreID(term)) {
                if (auto found = client.lookup(*id, "us", stop))
                    return std::vector<SearchResult>{std::move(*found)};
                return std::vector<SearchResult>{};
            }
            return client.search(term, "us", kSearchLimit, stop);
        };
    }
    m_search = new AppStoreSearch(std::move(fetch), this);
    connect(m_search, &AppStoreSearch::resultsChanged, this, &AddAppSheet::showResults);
    connect(m_search, &AppStoreSearch::searchingChanged, this, &AddAppSheet::showSearching);
    connect(m_field, &QLineEdit::textChanged, this, &AddAppSheet::queryChanged);

    refreshHint();
    applyColors();
    connect(&Theme::instance(), &Theme::schemeChanged, this, &AddAppSheet::applyColors);
    setFixedHeight(heightForWidth(kWidth) > 0 ? heightForWidth(kWidth) : sizeHint().height());
}

AddAppSheet::~AddAppSheet() = default;

// Accepts only an optional sign followed by ASCII digits. For example, "+123" gives 123, "-5"
// gives -5, and "12a", "+", "", " 12" and "99999999999999999999" (out of int64 range) give
// nullopt.
std::optional<std::int64_t> AddAppSheet::appStoreID(std::string_view term)
{
    std::string_view digits = term;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // from_chars takes a leading "-" but not a "+"; it also reports a number out of range.
    std::string_view number = term.front() == '+' ? term.substr(1) : term;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Rejects a range error as well as a parse that stops before the end.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

QString AddAppSheet::query() const
{
    return m_field->text();
}

void AddAppSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus goes to the field each time the sheet is shown, so the user can type at once.
    m_field->setFocus(Qt::OtherFocusReason);
}

const std::vector<SearchResult>& AddAppSheet::results() const
{
    return m_search->results();
}

bool AddAppSheet::isSearching() const
{
    return m_search->isSearching();
}

const std::optional<QString>& AddAppSheet::searchError() const
{
    return m_search->error();
}

void AddAppSheet::queryChanged(const QString& text)
{
    // Editing the query clears any earlier add failure before the new search starts.
    setError(std::nullopt);
    m_search->setQuery(text);
    refreshHint();
}

void AddAppSheet::showResults()
{
    // The walk is cleared first, since it holds the rows that are about to be deleted.
    m_walk->clear();
    // Stops at one item, so the trailing stretch stays.
    while (m_listLayout->count() > 1) {
        QLayoutItem* item = m_listLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    int index = 0;
    for (const SearchResult& result : m_search->results()) {
        auto* row = new ResultRow(result, m_context.images, m_list);
        // The result is captured by value, so the handler still holds its data after the search
        // replaces its results.
        connect(row, &QAbstractButton::clicked, this, [this, result] { add(result); });
        // Inserting at a rising index puts the rows in result order, each ahead of the stretch.
        m_listLayout->insertWidget(index++, row);
        m_walk->add(row);
    }
    refreshHint();
}

void AddAppSheet::showSearching(bool searching)
{
    m_spinner->setVisible(searching);
    // The hint is refreshed here so that "Searching…" appears or goes away with the spinner.
    refreshHint();
}

void AddAppSheet::setError(std::optional<QString> error)
{
    // An unchanged error returns early and skips recomputing the fixed height.
    if (error == m_error)
        return;
    m_error = std::move(error);
    m_errorText->setMessage(m_error);
    // The line takes room only while shown; the sheet grows and shrinks with it.
    setFixedHeight(heightForWidth(kWidth) > 0 ? heightForWidth(kWidth) : sizeHint().height());
}

void AddAppSheet::refreshHint()
{
    // Any result at all shows the list page, whatever the error state.
    if (!m_search->results().empty()) {
        m_area->setCurrentIndex(0);
        return;
    }
    // A failed search is no "No results.": its reason takes the hint's place.
    m_searchError->setMessage(m_search->error());
    // While a search error is shown, the plain hint is hidden, so only the reason appears.
    m_hint->setVisible(!m_search->error());
    // The checks run in order: empty text wins even while a search is running, then an active
    // search, and only after that "No results.".
    if (m_field->text().isEmpty())
        m_hint->setText(QStringLiteral("Start typing to search the App Store."));
    else if (m_search->isSearching())
        m_hint->setText(QStringLiteral("Searching\u2026"));
    else
        m_hint->setText(QStringLiteral("No results."));
    m_area->setCurrentIndex(1);
}

void AddAppSheet::add(const SearchResult& result)
{
    // The app is built with m_isMine as it is at the click; toggling the switch afterwards does
    // not change this write.
    TrackedApp app = trackedApp(result, m_isMine);
    // The write finishes even when the sheet is closed meanwhile.
    runInBackground(
        this,
        [db = m_context.db, app]() mutable -> std::optional<QString> {
            try {
                db.write([&](Database& d) { insert(d, app); });
                return std::nullopt;
            } catch (const DatabaseError& failure) {
                // The App Store id is unique: say so plainly rather than name the constraint.
                if (failure.isUniqueViolation())
                    return QStringLiteral("This app is already tracked.");
                return QString::fromUtf8(failure.what());
            } catch (const std::exception& failure) {
                return QString::fromUtf8(failure.what());
            }
        },
        [this](std::optional<QString> failure) {
            // On success the dialog is accepted; any failure stays open with the reason prefixed
            // by "Couldn't add: ".
            if (!failure) {
                accept();
                return;
            }
            setError(QStringLiteral("Couldn't add: ") + *failure);
        });
}

void AddAppSheet::applyColors()
{
    const Theme& theme = Theme::instance();
    setTextColor(m_hint, theme.color(Theme::Role::Tertiary));
    setTextColor(m_mineLabel, theme.color(Theme::Role::Primary));
}

} // namespace ostrel::app
