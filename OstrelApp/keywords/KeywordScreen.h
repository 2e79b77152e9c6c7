#pragma once

#include "OstrelApp/keywords/KeywordScreenController.h"
#include "OstrelApp/keywords/KeywordScreenState.h"
#include "OstrelApp/shell/AppContext.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QDialog;
class QVBoxLayout;

namespace ostrel::app {

class ChartSection;
class KeywordAddBar;
class KeywordTable;
class KeywordTableModel;
class KeywordTopBar;
class KpiRow;
class MainWindow;
class MarketBar;
class TranslationBackend;
class VerdictStrip;

// The keyword screen of the selected app: one vertical column of sections over one state
// (controller().state()), top to bottom:
//
//   top bar            KeywordTopBar      (title, failure badges, filter, refresh, sheet buttons)
//   KPI cards          KpiRow
//   verdict strip      VerdictStrip       (own apps with actionable verdicts only)
//   chart card         ChartSection       (or the status cards, or nothing)
//   market bar         MarketBar          (with the storefront picker)
//   keyword list card  KeywordTable
//   add bar            KeywordAddBar
//
// The screen builds every section and binds it: a section is shown the state's values on each
// KeywordScreenController::stateChanged and asks for changes only through the controller's setters
// and actions. A section that has nothing to show hides itself and then takes no room. A widget
// put into a place with setSection() replaces the section there and is placed, not bound.
//
// Sheets: a top-bar button sets the state's flag (controller().setShowingSheet(sheet, true)); the
// screen opens the sheet from the factory set for it and clears the flag when the sheet closes.
// The screen comes with the reviews, gap, metadata and product pages sheets; without a factory
// the flag is cleared at once and the top bar leaves the button out.
class KeywordScreen : public QWidget {
    Q_OBJECT
public:
    enum class Section { topBar, kpiHeader, verdictStrip, chartCard, marketBar };
    // Builds a sheet of the shown app, parented to `parent`, or nothing when the app has none; the
    // screen opens it window-modal unless it is open already.
    using SheetFactory = std::function<QDialog*(QWidget* parent, const KeywordScreenState& state)>;

    explicit KeywordScreen(const AppContext& context, TranslationBackend* translation = nullptr,
                           QWidget* parent = nullptr);
    ~KeywordScreen() override;

    KeywordScreenController& controller() const { return *m_controller; }
    const KeywordScreenState& state() const;
    void setAppID(std::optional<std::int64_t> appID);

    // The screen takes ownership; the section that was in the place is deleted; nullptr empties it.
    void setSection(Section section, QWidget* widget);
    void setTopBar(QWidget* widget) { setSection(Section::topBar, widget); }
    void setKpiHeader(QWidget* widget) { setSection(Section::kpiHeader, widget); }
    void setVerdictStrip(QWidget* widget) { setSection(Section::verdictStrip, widget); }
    void setChartCard(QWidget* widget) { setSection(Section::chartCard, widget); }
    void setMarketBar(QWidget* widget) { setSection(Section::marketBar, widget); }
    QWidget* section(Section section) const;
    // The sections the screen built, while they are in their places.
    KeywordTopBar* topBar() const;
    KpiRow* kpiRow() const;
    VerdictStrip* verdictStrip() const;
    ChartSection* chartSection() const;
    MarketBar* marketBar() const;

    void setSheetFactory(KeywordSheet sheet, SheetFactory factory);
    bool hasSheet(KeywordSheet sheet) const;
    // The open sheet of that kind, if any.
    QDialog* sheet(KeywordSheet sheet) const;

    KeywordTable* table() const { return m_table; }
    KeywordTableModel* model() const { return m_model; }
    KeywordAddBar* addBar() const { return m_addBar; }

    // Puts a new screen into the window's keyword place: it follows the window's selected app,
    // asks the window for the add-app sheet and the settings window.
    static KeywordScreen* install(MainWindow& window, TranslationBackend* translation = nullptr);

signals:
    // Connect revenue, or a sheet's way to the settings: the shell shows the settings window.
    void settingsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void composeSections();
    void installSheets();
    void updateSections(KeywordScreenController::Changes changes);
    void refreshSheetButtons();
    void refreshTable();
    void refreshSheets();

    KeywordScreenController* m_controller;
    QVBoxLayout* m_column;
    std::array<QWidget*, 5> m_places{};
    KeywordTable* m_table;
    KeywordTableModel* m_model;
    KeywordAddBar* m_addBar;
    std::array<SheetFactory, 4> m_factories;
    std::array<QPointer<QDialog>, 4> m_sheets;
};

} // namespace ostrel::app
