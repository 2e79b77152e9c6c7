#pragma once

#include "OstrelApp/keywords/KeywordScreenController.h"
#include "OstrelApp/keywords/KeywordScreenState.h"
#include "OstrelApp/shell/AppContext.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QDialog;
class QVBoxLayout;

namespace ostrel::app {

class ChartSection;
class KeywordAddBar;
class KeywordListPlaceholder;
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
//   keyword list card  KeywordTable       (or KeywordListPlaceholder: why it lists nothing)
//   add bar            KeywordAddBar
//
// The screen builds every section and binds it: a section is shown the state's values on each
// KeywordScreenController::stateChanged and asks for changes only through the controller's setters
// and actions. A section that has nothing to show hides itself and then takes no room.
//
// Sheets: a top-bar button sets the state's flag (controller().setShowingSheet(sheet, true)); the
// screen opens the reviews, gap, metadata or product pages sheet of the shown app and clears the
// flag when it closes. A competitor has only its reviews: any other flag is cleared at once.
class KeywordScreen : public QWidget {
    Q_OBJECT
public:
    // The list shows at least this many rows where the window allows: a short window takes the
    // height from the chart first (down to its minimum).
    static constexpr int kRowsInView = 6;
    // Where even the lowest chart, or the status cards, would leave fewer rows than this, they
    // give way altogether (the cards from the last).
    static constexpr int kRowsBesideChart = 4;

    explicit KeywordScreen(const AppContext& context, TranslationBackend* translation = nullptr,
                           QWidget* parent = nullptr);
    ~KeywordScreen() override;

    KeywordScreenController& controller() const { return *m_controller; }
    const KeywordScreenState& state() const;
    void setAppID(std::optional<std::int64_t> appID);

    KeywordTopBar* topBar() const { return m_topBar; }
    KpiRow* kpiRow() const { return m_kpiRow; }
    VerdictStrip* verdictStrip() const { return m_verdictStrip; }
    ChartSection* chartSection() const { return m_chartSection; }
    MarketBar* marketBar() const { return m_marketBar; }

    // The open sheet of that kind, if any.
    QDialog* sheet(KeywordSheet sheet) const;

    KeywordTable* table() const { return m_table; }
    KeywordListPlaceholder* placeholder() const { return m_placeholder; }
    KeywordTableModel* model() const { return m_model; }
    KeywordAddBar* addBar() const { return m_addBar; }

    // Puts a new screen into the window's keyword place: it follows the window's selected app,
    // asks the window for the add-app sheet and the settings window.
    static KeywordScreen* install(MainWindow& window, TranslationBackend* translation = nullptr);

signals:
    // Connect revenue, or a sheet's way to the settings: the shell shows the settings window.
    void settingsRequested();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void composeSections();
    void fitSections();
    void updateSections(KeywordScreenController::Changes changes);
    QDialog* makeSheet(KeywordSheet kind);
    void refreshTable();
    void refreshPlaceholder();
    void refreshSheets();

    KeywordScreenController* m_controller;
    QVBoxLayout* m_column;
    KeywordTopBar* m_topBar;
    KpiRow* m_kpiRow;
    VerdictStrip* m_verdictStrip;
    ChartSection* m_chartSection;
    MarketBar* m_marketBar;
    QWidget* m_listCard;
    KeywordTable* m_table;
    KeywordListPlaceholder* m_placeholder;
    KeywordTableModel* m_model;
    KeywordAddBar* m_addBar;
    std::array<QPointer<QDialog>, 4> m_sheets;
};

} // namespace ostrel::app
