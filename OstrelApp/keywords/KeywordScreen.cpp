#include "OstrelApp/keywords/KeywordScreen.h"

#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/keywords/KeywordAddBar.h"
#include "OstrelApp/keywords/KeywordColumnHeader.h"
#include "OstrelApp/keywords/KeywordScreenController.h"
#include "OstrelApp/keywords/KeywordTable.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "OstrelApp/mainwindow/MainWindow.h"

#include <QDialog>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel::app {

namespace {

using Change = KeywordScreenController::Change;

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
    connect(m_controller, &KeywordScreenController::stateChanged, this, [this](KeywordScreenController::Changes c) {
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
}

QWidget* KeywordScreen::section(Section section) const
{
    QLayout* layout = m_places[std::size_t(section)]->layout();
    return layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr;
}

void KeywordScreen::setSheetFactory(KeywordSheet sheet, SheetFactory factory)
{
    m_factories[std::size_t(sheet)] = std::move(factory);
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
    for (const KeywordSheet kind :
         {KeywordSheet::gap, KeywordSheet::reviews, KeywordSheet::metadata, KeywordSheet::productPages}) {
        const std::size_t i = std::size_t(kind);
        if (!state().isShowing(kind) || m_sheets[i])
            continue;
        QDialog* dialog = m_factories[i] ? m_factories[i](this, state()) : nullptr;
        if (!dialog) {
            m_controller->setShowingSheet(kind, false);
            continue;
        }
        m_sheets[i] = dialog;
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QDialog::finished, this, [this, kind, dialog] {
            dialog->deleteLater();
            m_controller->setShowingSheet(kind, false);
        });
        dialog->open();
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
    QObject::connect(&screen->controller(), &KeywordScreenController::settingsRequested, &window,
                     &MainWindow::settingsRequested);
    screen->setAppID(window.selectedAppID());
    return screen;
}

} // namespace ostrel::app
