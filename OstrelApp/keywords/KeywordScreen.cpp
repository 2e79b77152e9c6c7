#include "OstrelApp/keywords/KeywordScreen.h"

#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/keywords/BarButton.h"
#include "OstrelApp/keywords/ChartSection.h"
#include "OstrelApp/keywords/KeywordAddBar.h"
#include "OstrelApp/keywords/KeywordColumnHeader.h"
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
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel::app {

namespace {

using Change = KeywordScreenController::Change;
using Changes = KeywordScreenController::Changes;

constexpr Changes kEverything = Change::app | Change::rows | Change::market | Change::search | Change::verdictFilter
    | Change::valueSort | Change::newKeywords | Change::addMarket | Change::sheets | Change::translations
    | Change::connections | Change::engine | Change::chart;

constexpr KeywordSheet kSheets[] = {KeywordSheet::gap, KeywordSheet::reviews, KeywordSheet::metadata,
                                    KeywordSheet::productPages};

// The record the reviews and product pages sheets are built from: what the screen knows of the app.
TrackedApp shownApp(const KeywordScreenState& state)
{
    TrackedApp app;
    app.id = state.appID;
    app.name = state.appName.toStdString();
    app.isMine = state.isMineApp;
    return app;
}

constexpr int kCardOuterH = 16;
constexpr int kCardOuterBottom = 12;

const char* placeName(KeywordScreen::Section section)
{
    switch (section) {
    case KeywordScreen::Section::topBar:
        return "topBar";
    case KeywordScreen::Section::kpiHeader:
        return "kpiHeader";
    case KeywordScreen::Section::verdictStrip:
        return "verdictStrip";
    case KeywordScreen::Section::chartCard:
        return "chartCard";
    case KeywordScreen::Section::marketBar:
        return "marketBar";
    }
    return "";
}

} // namespace

KeywordScreen::KeywordScreen(const AppContext& context, TranslationBackend* translation, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("keywordScreen"));
    m_controller = new KeywordScreenController(context, translation, this);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        // A place holds one section, or nothing and takes no room.
        auto* place = new QWidget(this);
        place->setObjectName(QString::fromLatin1(placeName(Section(i))));
        auto* layout = new QVBoxLayout(place);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        place->hide();
        m_places[i] = place;
        m_column->addWidget(place);
    }

    // The keyword list card: header, divider and rows inside the card look.
    auto* cardRow = new QWidget(this);
    cardRow->setObjectName(QStringLiteral("keywordListCard"));
    auto* cardLayout = new QVBoxLayout(cardRow);
    const QMargins shadow = CardFrame::shadowMargins();
    cardLayout->setContentsMargins(std::max(0, kCardOuterH - shadow.left()), 0,
                                   std::max(0, kCardOuterH - shadow.right()),
                                   std::max(0, kCardOuterBottom - shadow.bottom()));
    auto* card = new CardFrame(cardRow);
    auto* inCard = new QVBoxLayout(card);
    inCard->setSpacing(0);
    m_table = new KeywordTable(card);
    m_model = new KeywordTableModel(context.db, this);
    m_table->setKeywordModel(m_model);
    inCard->addWidget(m_table);
    cardLayout->addWidget(card);
    m_column->addWidget(cardRow, 1);

    m_addBar = new KeywordAddBar(*m_controller, this);
    m_column->addWidget(m_addBar);

    connect(m_table->columnHeader(), &KeywordColumnHeader::valueSortClicked, m_controller,
            &KeywordScreenController::cycleValueSort);
    connect(m_table, &KeywordTable::relevanceChosen, m_controller,
            [this](qint64 id, std::optional<int> relevance) { m_controller->setRelevance(id, relevance); });
    connect(m_table, &KeywordTable::deleteRequested, m_controller,
            [this](qint64 id) { m_controller->deleteKeywords({id}); });
    connect(m_controller, &KeywordScreenController::settingsRequested, this, &KeywordScreen::settingsRequested);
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
        if (c & (Change::rows | Change::market | Change::search | Change::verdictFilter | Change::valueSort))
            refreshTable();
        if (c & Change::sheets)
            refreshSheets();
    });

    composeSections();
    installSheets();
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
    m_model->setRows(state().rowsData, state().filtered());
}

void KeywordScreen::setSection(Section section, QWidget* widget)
{
    QWidget* place = m_places[std::size_t(section)];
    QLayout* layout = place->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (widget)
        layout->addWidget(widget);
    place->setVisible(widget != nullptr);
    if (section == Section::topBar)
        refreshSheetButtons();
}

KeywordTopBar* KeywordScreen::topBar() const
{
    return qobject_cast<KeywordTopBar*>(section(Section::topBar));
}

KpiRow* KeywordScreen::kpiRow() const
{
    return qobject_cast<KpiRow*>(section(Section::kpiHeader));
}

VerdictStrip* KeywordScreen::verdictStrip() const
{
    return qobject_cast<VerdictStrip*>(section(Section::verdictStrip));
}

ChartSection* KeywordScreen::chartSection() const
{
    return qobject_cast<ChartSection*>(section(Section::chartCard));
}

MarketBar* KeywordScreen::marketBar() const
{
    return qobject_cast<MarketBar*>(section(Section::marketBar));
}

void KeywordScreen::composeSections()
{
    KeywordScreenController* c = m_controller;

    auto* top = new KeywordTopBar;
    connect(top, &KeywordTopBar::searchChanged, c, &KeywordScreenController::setSearch);
    connect(top, &KeywordTopBar::refreshRequested, c, &KeywordScreenController::refresh);
    connect(top, &KeywordTopBar::sheetRequested, c, [c](KeywordSheet sheet) { c->setShowingSheet(sheet, true); });
    connect(top, &KeywordTopBar::addAppRequested, c, &KeywordScreenController::requestAddApp);
    setTopBar(top);

    auto* kpi = new KpiRow;
    connect(kpi, &KpiRow::connectRevenueRequested, c, &KeywordScreenController::connectRevenue);
    setKpiHeader(kpi);

    auto* strip = new VerdictStrip;
    connect(strip, &VerdictStrip::filterChosen, c, &KeywordScreenController::setVerdictFilter);
    setVerdictStrip(strip);

    auto* chart = new ChartSection;
    connect(chart, &ChartSection::connectRevenueRequested, c, &KeywordScreenController::connectRevenue);
    setChartCard(chart);

    auto* markets = new MarketBar;
    connect(markets, &MarketBar::marketChosen, c,
            [c](const QString& code) { c->setSelectedMarket(code.toStdString()); });
    connect(markets, &MarketBar::addMarketChosen, c, [c](const QString& code) { c->addMarket(code.toStdString()); });
    // The picker is the add-market popover: the state's flag follows it both ways.
    connect(markets->addButton(), &QAbstractButton::clicked, c, [c] { c->setShowingAddMarket(true); });
    markets->picker()->installEventFilter(this);
    setMarketBar(markets);

    updateSections(kEverything);
}

void KeywordScreen::installSheets()
{
    // Reviews for every app; the others only for own apps, as the top bar offers them.
    setSheetFactory(KeywordSheet::reviews, [this](QWidget* parent, const KeywordScreenState& s) -> QDialog* {
        return s.appID ? new ReviewsSheet(m_controller->context(), shownApp(s), parent) : nullptr;
    });
    setSheetFactory(KeywordSheet::gap, [this](QWidget* parent, const KeywordScreenState& s) -> QDialog* {
        return s.appID && s.isMineApp ? GapSheet::present(parent, m_controller->context(), *s.appID) : nullptr;
    });
    setSheetFactory(KeywordSheet::metadata, [this](QWidget* parent, const KeywordScreenState& s) -> QDialog* {
        if (!s.appID || !s.isMineApp)
            return nullptr;
        return MetadataEditorSheet::present(parent, m_controller->context(), *s.appID, s.selectedMarket);
    });
    setSheetFactory(KeywordSheet::productPages, [this](QWidget* parent, const KeywordScreenState& s) -> QDialog* {
        if (!s.appID || !s.isMineApp)
            return nullptr;
        auto* sheet = new ProductPagesSheet(m_controller->context(), shownApp(s), parent);
        connect(sheet, &ProductPagesSheet::settingsRequested, this, &KeywordScreen::settingsRequested);
        return sheet;
    });
}

void KeywordScreen::updateSections(Changes c)
{
    const KeywordScreenState& s = state();
    const EngineState& engine = m_controller->engine().state();

    if (KeywordTopBar* top = topBar()) {
        if (c & Change::app)
            top->setApp(s.appName, s.isMineApp);
        if (c & (Change::rows | Change::market)) {
            const auto counts = s.marketCounts();
            const auto selected = counts.find(s.selectedMarket);
            top->setMarket(s.selectedMarket, selected == counts.end() ? 0 : selected->second);
        }
        if (c & Change::search)
            top->setSearch(s.search);
        if (c & Change::engine)
            top->setEngineState(engine);
    }

    if (KpiRow* kpi = kpiRow(); kpi && (c & (Change::app | Change::rows | Change::chart | Change::connections))) {
        const KpiInput input{s.totalSpend(), s.totalRevenue(), s.totalInstalls(), s.isMineApp, s.rcConnected};
        if (!(input == kpi->input()))
            kpi->setInput(input);
    }

    if (VerdictStrip* strip = verdictStrip()) {
        if (c & Change::rows) {
            std::vector<Verdict> verdicts;
            verdicts.reserve(s.rows().size());
            for (const AdvisorRow& row : s.rows())
                verdicts.push_back(row.verdict);
            strip->setVerdicts(std::move(verdicts));
        }
        if (c & Change::app)
            strip->setMineApp(s.isMineApp);
        if (c & Change::verdictFilter)
            strip->setFilter(s.verdictFilter);
    }

    if (ChartSection* chart = chartSection();
        chart && (c & (Change::app | Change::chart | Change::connections | Change::engine))) {
        SpendRevenueInput input{s.series(),      s.versions(),      s.pushDates(),        s.isMineApp,
                                s.asaConnected, s.rcConnected,     engine.lastASAError, engine.lastRevenueError};
        if (!(input == chart->input()))
            chart->setInput(std::move(input));
    }

    if (MarketBar* markets = marketBar()) {
        if (c & (Change::rows | Change::market))
            markets->setMarkets(s.marketCounts(), s.selectedMarket);
        if ((c & Change::addMarket) && !s.showingAddMarket && markets->isPickerOpen())
            markets->closePicker();
    }
}

bool KeywordScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The picker closes itself (a pick, Escape, a click outside): the popover is no longer shown.
    if (event->type() == QEvent::Hide) {
        const MarketBar* markets = marketBar();
        if (markets && watched == markets->picker())
            m_controller->setShowingAddMarket(false);
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* KeywordScreen::section(Section section) const
{
    QLayout* layout = m_places[std::size_t(section)]->layout();
    return layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr;
}

void KeywordScreen::setSheetFactory(KeywordSheet sheet, SheetFactory factory)
{
    m_factories[std::size_t(sheet)] = std::move(factory);
    refreshSheetButtons();
}

void KeywordScreen::refreshSheetButtons()
{
    // A button is offered only for a sheet that can be opened.
    if (KeywordTopBar* top = topBar()) {
        for (const KeywordSheet kind : kSheets)
            top->setSheetAvailable(kind, hasSheet(kind));
    }
}

bool KeywordScreen::hasSheet(KeywordSheet sheet) const
{
    return bool(m_factories[std::size_t(sheet)]);
}

QDialog* KeywordScreen::sheet(KeywordSheet sheet) const
{
    return m_sheets[std::size_t(sheet)];
}

void KeywordScreen::refreshSheets()
{
    for (const KeywordSheet kind : kSheets) {
        const std::size_t i = std::size_t(kind);
        if (!state().isShowing(kind) || m_sheets[i])
            continue;
        QDialog* dialog = m_factories[i] ? m_factories[i](this, state()) : nullptr;
        if (!dialog) {
            m_controller->setShowingSheet(kind, false);
            continue;
        }
        m_sheets[i] = dialog;
        connect(dialog, &QDialog::finished, this, [this, kind, dialog] {
            dialog->deleteLater();
            m_controller->setShowingSheet(kind, false);
        });
        // A sheet that presents itself is open already.
        if (!dialog->isVisible()) {
            dialog->setWindowModality(Qt::WindowModal);
            dialog->open();
        }
    }
}

KeywordScreen* KeywordScreen::install(MainWindow& window, TranslationBackend* translation)
{
    auto* screen = new KeywordScreen(window.context(), translation);
    window.setKeywordScreen(screen);
    QObject::connect(&window, &MainWindow::selectedAppChanged, screen,
                     [screen, w = &window] { screen->setAppID(w->selectedAppID()); });
    QObject::connect(&screen->controller(), &KeywordScreenController::addAppRequested, &window,
                     &MainWindow::openAddApp);
    QObject::connect(screen, &KeywordScreen::settingsRequested, &window, &MainWindow::settingsRequested);
    screen->setAppID(window.selectedAppID());
    return screen;
}

} // namespace ostrel::app
