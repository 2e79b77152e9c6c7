/*
 * Builds the keyword screen: it stacks the sections in one vertical layout, wires each one's
 * signals to the controller, and reacts to each stateChanged by updating only the sections, table
 * model, placeholder and sheets that the change mask touches. The controller is created before any
 * section so that composeSections and the constructor can connect to it. The constructor ends with
 * updateSections(kEverything), which fills every section from the initial state. fitSections works
 * out how much height the chart gets from the screen height and the other sections' size hints; it
 * runs on resize, on each layout request and after every update. Sheets are opened lazily from the
 * state's flags, kept in a four-slot QPointer array, and their flag is cleared when they close or
 * cannot be made.
 */
#include "OstrelApp/keywords/KeywordScreen.h"

#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/keywords/BarButton.h"
#include "OstrelApp/keywords/ChartSection.h"
#include "OstrelApp/keywords/KeywordAddBar.h"
#include "OstrelApp/keywords/KeywordColumnHeader.h"
#include "OstrelApp/keywords/KeywordListPlaceholder.h"
#include "OstrelApp/keywords/KeywordTable.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "OstrelApp/keywords/KeywordTopBar.h"
#include "OstrelApp/keywords/KpiRow.h"
#include "OstrelApp/keywords/MarketBar.h"
#include "OstrelApp/keywords/StorefrontPicker.h"
#include "OstrelApp/keywords/VerdictStrip.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/metadata/MetadataEditorSheet.h"
#include "OstrelApp/sheets/GapSheet.h"
#include "OstrelApp/sheets/ProductPagesSheet.h"
#include "OstrelApp/sheets/ReviewsSheet.h"
#include "OstrelApp/shell/Engine.h"

#include <QDialog>
#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel::app {

namespace {

using Change = KeywordScreenController::Change;
using Changes = KeywordScreenController::Changes;

// Every Change bit. The constructor passes this mask once so that every branch of updateSections
// runs before any real change arrives. A bit missing here would leave its section unfilled until
// that change first fires.
constexpr Changes kEverything = Change::app | Change::rows | Change::market | Change::search | Change::verdictFilter
    | Change::valueSort | Change::newKeywords | Change::addMarket | Change::sheets | Change::translations
    | Change::connections | Change::engine | Change::chart;

// The order refreshSheets visits the kinds in. Each kind is also used as an index into the
// four-slot m_sheets, so these enumerators must convert to 0…3.
constexpr KeywordSheet kSheets[]
    = {KeywordSheet::gap, KeywordSheet::reviews, KeywordSheet::metadata, KeywordSheet::productPages};

// The record the reviews and product pages sheets are built from: what the screen knows of the app.
TrackedApp shownApp(const KeywordScreenState& state)
{
    // Only id, name and isMine are filled; every other TrackedApp field keeps its default.
    TrackedApp app;
    app.id = state.appID;
    app.name = state.appName.toStdString();
    app.isMine = state.isMineApp;
    return app;
}

constexpr int kCardOuterH = 16;
constexpr int kCardOuterBottom = 12;

// The row around the keyword list card. It asks for no more height than its least: the list takes
// whatever the other sections leave (it alone stretches), which the fit of the chart counts on.
class ListCardRow : public QWidget {
public:
    using QWidget::QWidget;

    // Keeps the default width but reports only the minimum height, so the layout's extra height
    // reaches this row only through its stretch factor.
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), minimumSizeHint().height()}; }
};

} // namespace

KeywordScreen::KeywordScreen(const AppContext& context, TranslationBackend* translation, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("keywordScreen"));
    // Created before the sections: composeSections and the connections below need it.
    m_controller = new KeywordScreenController(context, translation, this);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    composeSections();

    // The keyword list card: header, divider and rows inside the card look.
    auto* cardRow = new ListCardRow(this);
    m_listCard = cardRow;
    cardRow->setObjectName(QStringLiteral("keywordListCard"));
    auto* cardLayout = new QVBoxLayout(cardRow);
    const QMargins shadow = CardFrame::shadowMargins();
    // The card's shadow already takes up part of the outer margin, so the shadow is subtracted and
    // the result clamped at zero. With a shadow left margin of 6, the layout margin is 10 and the
    // visible edge still sits 16 in.
    cardLayout->setContentsMargins(std::max(0, kCardOuterH - shadow.left()), 0,
                                   std::max(0, kCardOuterH - shadow.right()),
                                   std::max(0, kCardOuterBottom - shadow.bottom()));
    auto* card = new CardFrame(cardRow);
    auto* inCard = new QVBoxLayout(card);
    inCard->setSpacing(0);
    m_table = new KeywordTable(card);
    // Parented to the screen, not the table; the table only receives the pointer.
    m_model = new KeywordTableModel(context.db, this);
    m_table->setKeywordModel(m_model);
    m_placeholder = new KeywordListPlaceholder;
    m_table->setPlaceholder(m_placeholder);
    inCard->addWidget(m_table);
    cardLayout->addWidget(card);
    // Stretch 1 makes this the only stretched item, so all spare column height goes to the list.
    m_column->addWidget(cardRow, 1);

    // Added after the card, so the add bar stays below the list.
    m_addBar = new KeywordAddBar(*m_controller, this);
    m_column->addWidget(m_addBar);

    connect(m_table->columnHeader(), &KeywordColumnHeader::valueSortClicked, m_controller,
            &KeywordScreenController::cycleValueSort);
    connect(m_table, &KeywordTable::relevanceChosen, m_controller,
            [this](qint64 id, std::optional<int> relevance) { m_controller->setRelevance(id, relevance); });
    connect(m_table, &KeywordTable::deleteRequested, m_controller,
            [this](qint64 id) { m_controller->deleteKeywords({id}); });
    connect(m_controller, &KeywordScreenController::settingsRequested, this, &KeywordScreen::settingsRequested);
    connect(m_placeholder, &KeywordListPlaceholder::clearSearchRequested, m_controller,
            [this] { m_controller->setSearch(QString()); });
    connect(m_placeholder, &KeywordListPlaceholder::clearVerdictFilterRequested, m_controller,
            [this] { m_controller->setVerdictFilter(std::nullopt); });
    connect(m_placeholder, &KeywordListPlaceholder::discoverRequested, m_controller,
            &KeywordScreenController::discoverKeywords);
    // updateSections runs first. refreshPlaceholder must come after refreshTable because it reads
    // m_model->rowCount(), which setRows has just updated.
    connect(m_controller, &KeywordScreenController::stateChanged, this, [this](KeywordScreenController::Changes c) {
        updateSections(c);
        if (c & Change::app)
            m_model->setShowVerdict(state().isMineApp);
        if (c & Change::translations)
            m_model->setTranslations(state().translations);
        if (c & Change::valueSort)
            m_table->columnHeader()->setValueSort(state().valueSort);
        if (c & Change::chart)
            m_model->setChart(state().chartData);
        // A sort change is included because it reorders the rows the model is given.
        if (c & (Change::rows | Change::market | Change::search | Change::verdictFilter | Change::valueSort))
            refreshTable();
        if (c & (Change::app | Change::rows | Change::market | Change::search | Change::verdictFilter | Change::engine))
            refreshPlaceholder();
        if (c & Change::sheets)
            refreshSheets();
    });

    updateSections(kEverything);
}

KeywordScreen::~KeywordScreen() = default;

const KeywordScreenState& KeywordScreen::state() const
{
    return m_controller->state();
}

void KeywordScreen::setAppID(std::optional<std::int64_t> appID)
{
    m_controller->setAppID(appID);
}

void KeywordScreen::refreshTable()
{
    // The model gets both the full rows and the filtered selection of them.
    m_model->setRows(state().rowsData, state().filtered());
}

void KeywordScreen::refreshPlaceholder()
{
    const KeywordScreenState& s = state();
    // True only when an app is shown and the engine's discovery set holds its id.
    const bool discovering = s.appID && m_controller->engine().state().discovery.contains(*s.appID);
    // The gap is judged from the state and the row count the model now has; with zero rows, the
    // placeholder explains why.
    m_placeholder->setGap(keywordListGap(s, std::size_t(m_model->rowCount())), s, discovering);
}

void KeywordScreen::composeSections()
{
    KeywordScreenController* c = m_controller;

    m_topBar = new KeywordTopBar(this);
    connect(m_topBar, &KeywordTopBar::searchChanged, c, &KeywordScreenController::setSearch);
    connect(m_topBar, &KeywordTopBar::refreshRequested, c, &KeywordScreenController::refresh);
    // Only sets the flag; the dialog itself is opened by refreshSheets when a stateChanged carries
    // Change::sheets.
    connect(m_topBar, &KeywordTopBar::sheetRequested, c, [c](KeywordSheet sheet) { c->setShowingSheet(sheet, true); });
    connect(m_topBar, &KeywordTopBar::addAppRequested, c, &KeywordScreenController::requestAddApp);
    m_column->addWidget(m_topBar);

    m_kpiRow = new KpiRow(this);
    connect(m_kpiRow, &KpiRow::connectRevenueRequested, c, &KeywordScreenController::connectRevenue);
    m_column->addWidget(m_kpiRow);

    m_verdictStrip = new VerdictStrip(this);
    connect(m_verdictStrip, &VerdictStrip::filterChosen, c, &KeywordScreenController::setVerdictFilter);
    m_column->addWidget(m_verdictStrip);

    m_chartSection = new ChartSection(this);
    connect(m_chartSection, &ChartSection::connectRevenueRequested, c, &KeywordScreenController::connectRevenue);
    m_column->addWidget(m_chartSection);

    m_marketBar = new MarketBar(this);
    connect(m_marketBar, &MarketBar::marketChosen, c,
            [c](const QString& code) { c->setSelectedMarket(code.toStdString()); });
    connect(m_marketBar, &MarketBar::addMarketChosen, c,
            [c](const QString& code) { c->addMarket(code.toStdString()); });
    // The picker is the add-market popover: the state's flag follows it both ways.
    connect(m_marketBar->addButton(), &QAbstractButton::clicked, c, [c] { c->setShowingAddMarket(true); });
    // The picker's Hide events reach eventFilter, which clears the add-market flag when the picker
    // closes on its own.
    m_marketBar->picker()->installEventFilter(this);
    m_column->addWidget(m_marketBar);
}

QDialog* KeywordScreen::makeSheet(KeywordSheet kind)
{
    const KeywordScreenState& s = state();
    // With no app shown there is no sheet; refreshSheets then clears the flag.
    if (!s.appID)
        return nullptr;
    const AppContext& context = m_controller->context();
    switch (kind) {
    case KeywordSheet::reviews:
        return new ReviewsSheet(context, shownApp(s), this);
    case KeywordSheet::gap:
        // Gap, metadata and product pages exist only for own apps. Returning nullptr for a
        // competitor makes refreshSheets clear the flag at once.
        return s.isMineApp ? GapSheet::present(this, context, *s.appID) : nullptr;
    case KeywordSheet::metadata: {
        if (!s.isMineApp)
            return nullptr;
        auto* sheet = MetadataEditorSheet::present(this, context, *s.appID, s.selectedMarket);
        connect(sheet, &MetadataEditorSheet::settingsRequested, this, &KeywordScreen::settingsRequested);
        return sheet;
    }
    case KeywordSheet::productPages: {
        if (!s.isMineApp)
            return nullptr;
        auto* sheet = new ProductPagesSheet(context, shownApp(s), this);
        connect(sheet, &ProductPagesSheet::settingsRequested, this, &KeywordScreen::settingsRequested);
        return sheet;
    }
    }
    // Reached only for a kind outside the four cases.
    return nullptr;
}

void KeywordScreen::updateSections(Changes c)
{
    const KeywordScreenState& s = state();
    const EngineState& engine = m_controller->engine().state();

    if (c & Change::app) {
        m_topBar->setApp(s.appName, s.isMineApp);
        m_topBar->setAppShown(s.appID.has_value());
    }
    if (c & (Change::rows | Change::market)) {
        const auto counts = s.marketCounts();
        const auto selected = counts.find(s.selectedMarket);
        // A selected market that has no entry in the counts is shown with 0.
        m_topBar->setMarket(s.selectedMarket, selected == counts.end() ? 0 : selected->second);
        m_marketBar->setMarkets(counts, s.selectedMarket);
    }
    if (c & Change::search)
        m_topBar->setSearch(s.search);
    if (c & Change::engine)
        m_topBar->setEngineState(engine);

    if (c & (Change::app | Change::rows | Change::chart | Change::connections)) {
        const KpiInput input{s.totalSpend(), s.totalRevenue(), s.totalInstalls(), s.isMineApp, s.rcConnected};
        // Passed on only when it differs from what the row already holds, so an unrelated change
        // does not reset the KPI cards.
        if (!(input == m_kpiRow->input()))
            m_kpiRow->setInput(input);
    }

    if (c & Change::rows) {
        // One verdict per row, in the state's row order.
        std::vector<Verdict> verdicts;
        verdicts.reserve(s.rows().size());
        for (const AdvisorRow& row : s.rows())
            verdicts.push_back(row.verdict);
        m_verdictStrip->setVerdicts(std::move(verdicts));
    }
    if (c & Change::app)
        m_verdictStrip->setMineApp(s.isMineApp);
    if (c & Change::verdictFilter)
        m_verdictStrip->setFilter(s.verdictFilter);

    if (c & (Change::app | Change::chart | Change::connections | Change::engine)) {
        SpendRevenueInput input{s.series(),     s.versions(),  s.pushDates(),       s.isMineApp,
                                s.asaConnected, s.rcConnected, engine.lastASAError, engine.lastRevenueError};
        if (!(input == m_chartSection->input()))
            m_chartSection->setInput(std::move(input));
    }

    // Only closes the picker: it does so when the flag has been cleared while the picker is still
    // open. Opening goes through the add button's click, not through here.
    if ((c & Change::addMarket) && !s.showingAddMarket && m_marketBar->isPickerOpen())
        m_marketBar->closePicker();
    // Runs after every update, because a section may have shown, hidden or changed height.
    fitSections();
}

void KeywordScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitSections();
}

bool KeywordScreen::event(QEvent* event)
{
    // The base class handles the event first, so the layout has done its own work before the fit
    // is recomputed.
    const bool handled = QWidget::event(event);
    // The column was laid out anew: a section's height may have changed with its content.
    if (event->type() == QEvent::LayoutRequest)
        fitSections();
    return handled;
}

void KeywordScreen::fitSections()
{
    // Worked out from the screen's height and the sections' own heights only, never from where the
    // layout last put them (which lags behind a change), so the screen settles the same way
    // whatever order its changes come in.
    int fixed = 0;
    for (const QWidget* section :
         {static_cast<QWidget*>(m_topBar), static_cast<QWidget*>(m_kpiRow), static_cast<QWidget*>(m_verdictStrip),
          static_cast<QWidget*>(m_marketBar), static_cast<QWidget*>(m_addBar)}) {
        // Hidden sections take no room. The chart is left out because its height is the one being
        // fitted.
        if (!section->isHidden())
            fixed += section->sizeHint().height();
    }
    // What the list card needs around its rows: its margins, the card's, the column header and the
    // sideways scroll bar, counted whether or not the list scrolls sideways at this width.
    const auto vertical = [](const QMargins& m) { return m.top() + m.bottom(); };
    const QWidget* card = m_table->parentWidget();
    // Counts the scroll bar's height even when the list does not scroll sideways, so the result
    // does not change with the content's width.
    const int chrome = vertical(m_listCard->layout()->contentsMargins()) + vertical(card->contentsMargins())
        + vertical(card->layout()->contentsMargins()) + m_table->columnHeader()->sizeHint().height()
        + m_table->horizontalScrollBar()->sizeHint().height();
    // For example, a height of 800, fixed sections of 300 and chrome of 80 leave 420. The chart is
    // then offered 420 minus six row heights to keep six rows in view, and 420 minus four row
    // heights as the point below which it gives way.
    const int rowsRoom = height() - fixed - chrome;
    const auto roomLeaving = [&](int rows) { return rowsRoom - rows * int(kKeywordRowHeight); };
    m_chartSection->fitInto(roomLeaving(kRowsInView), roomLeaving(kRowsBesideChart), width());
}

bool KeywordScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The picker closes itself (a pick, Escape, a click outside): the popover is no longer shown.
    if (event->type() == QEvent::Hide && watched == m_marketBar->picker())
        m_controller->setShowingAddMarket(false);
    // The Hide is not consumed; the picker still gets it.
    return QWidget::eventFilter(watched, event);
}

QDialog* KeywordScreen::sheet(KeywordSheet sheet) const
{
    // The QPointer turns null once the dialog has been deleted, so a closed sheet reads as none.
    return m_sheets[std::size_t(sheet)];
}

void KeywordScreen::refreshSheets()
{
    for (const KeywordSheet kind : kSheets) {
        const std::size_t i = std::size_t(kind);
        // Skipped when its flag is off or when a dialog of that kind still exists. After
        // deleteLater has run, the null pointer lets the sheet be built anew.
        if (!state().isShowing(kind) || m_sheets[i])
            continue;
        QDialog* dialog = makeSheet(kind);
        if (!dialog) {
            // The sheet could not be made (no app, or a competitor), so the flag is cleared
            // instead of being left set.
            m_controller->setShowingSheet(kind, false);
            continue;
        }
        m_sheets[i] = dialog;
        // deleteLater rather than delete, because this runs inside the dialog's own finished
        // signal.
        connect(dialog, &QDialog::finished, this, [this, kind, dialog] {
            dialog->deleteLater();
            m_controller->setShowingSheet(kind, false);
        });
        // A sheet that presents itself is open already.
        if (!dialog->isVisible()) {
            // Modal to the screen's window only, and opened without blocking.
            dialog->setWindowModality(Qt::WindowModal);
            dialog->open();
        }
    }
}

KeywordScreen* KeywordScreen::install(MainWindow& window, TranslationBackend* translation)
{
    // Created without a parent; setKeywordScreen places it in the window.
    auto* screen = new KeywordScreen(window.context(), translation);
    window.setKeywordScreen(screen);
    QObject::connect(&window, &MainWindow::selectedAppChanged, screen,
                     [screen, w = &window] { screen->setAppID(w->selectedAppID()); });
    QObject::connect(&screen->controller(), &KeywordScreenController::addAppRequested, &window,
                     &MainWindow::openAddApp);
    QObject::connect(screen, &KeywordScreen::settingsRequested, &window, &MainWindow::settingsRequested);
    // Takes the window's current selection, since the connection above only sees later changes.
    screen->setAppID(window.selectedAppID());
    return screen;
}

} // namespace ostrel::app
