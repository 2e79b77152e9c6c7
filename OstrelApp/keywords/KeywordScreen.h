#pragma once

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

class KeywordAddBar;
class KeywordScreenController;
class KeywordTable;
class KeywordTableModel;
class MainWindow;
class TranslationBackend;

// The keyword screen of the selected app: one vertical column of sections over one state
// (controller().state()). This widget owns the state, the keyword list card and the add bar; the
// other sections are built apart and put into their places, where they bind to the same state:
//
//   top bar            setTopBar()        (title, failure badges, filter, refresh, sheet buttons)
//   KPI cards          setKpiHeader()
//   verdict strip      setVerdictStrip()
//   chart card         setChartCard()     (or the status cards)
//   market bar         setMarketBar()
//   keyword list card  (here)
//   add bar            (here)
//
// A section reads controller().state(), listens to KeywordScreenController::stateChanged and
// changes the state only through the controller's setters and actions. A section that has nothing
// to show hides itself and then takes no room. Sheets: a top-bar button calls
// controller().setShowingSheet(sheet, true); the screen opens the sheet from the factory set for
// it and clears the flag when the sheet closes (without a factory the flag is cleared at once, and
// hasSheet() tells a bar whether to offer the button at all).
class KeywordScreen : public QWidget {
    Q_OBJECT
public:
    enum class Section { topBar, kpiHeader, verdictStrip, chartCard, marketBar };
    // Builds a sheet of the shown app, parented to `parent`; the screen opens it window-modal.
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

private:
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
