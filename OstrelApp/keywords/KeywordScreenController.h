#pragma once

#include "OstrelApp/keywords/KeywordScreenState.h"
#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/analysis/Verdict.h"
#include "OstrelKit/store/TrackedApp.h"
#include "OstrelKit/store/ValueObservation.h"

#include <QFlags>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel::app {

class Engine;
class KeywordTranslator;
class TranslationBackend;

// The keyword screen's one state and everything that changes it: the load of the selected app
// (its record, then two observations: its advisor rows, and its daily series, versions and push
// dates), the user's choices, the connection flags and the actions. Every section of the screen reads
// state() and redraws on stateChanged(); none keeps a copy of its own.
//
// Reads and writes run on the background pool; their answers come back on the GUI thread and are
// applied only while they still belong to the app shown, so a late answer for another app is
// dropped. Writes never wait on the screen: a write started just before the app changes or the
// screen goes still finishes, and its effect arrives through the observation.
class KeywordScreenController : public QObject {
    Q_OBJECT
public:
    // What changed, so a section can skip work that does not concern it.
    enum class Change : unsigned {
        app = 1u << 0, // appID, appName, isMineApp
        rows = 1u << 1, // rows (and their cells)
        market = 1u << 2, // selectedMarket, didInitMarket
        search = 1u << 3,
        verdictFilter = 1u << 4,
        valueSort = 1u << 5,
        newKeywords = 1u << 6,
        addMarket = 1u << 7, // showingAddMarket
        sheets = 1u << 8, // the four showing… flags
        translations = 1u << 9,
        connections = 1u << 10, // asaConnected, rcConnected
        engine = 1u << 11, // the engine published a new state (engine().state())
        chart = 1u << 12, // series, versions, push dates
    };
    Q_DECLARE_FLAGS(Changes, Change)

    // The context must carry the database, the engine and the preferences; the secret store, the
    // events and the clock may be absent (then nothing is connected, no event is heard, and the
    // system clock dates the load). Without a translation backend no glosses appear.
    explicit KeywordScreenController(const AppContext& context, TranslationBackend* translation = nullptr,
                                     QObject* parent = nullptr);
    ~KeywordScreenController() override;

    const KeywordScreenState& state() const { return m_state; }
    const AppContext& context() const { return m_context; }
    Engine& engine() const { return *m_context.engine; }

    // The app shown. A new app restarts the load and clears the verdict filter; the market, the
    // search, the value sort, the translations and the sheet flags stay.
    void setAppID(std::optional<std::int64_t> appID);

    // The bindings of the sections.
    void setSearch(const QString& search);
    void setVerdictFilter(std::optional<std::set<Verdict>> filter);
    void setValueSort(std::optional<bool> valueSort);
    // none → highest value first → lowest value first → none.
    void cycleValueSort();
    void setSelectedMarket(const std::string& market);
    void setNewKeywords(const QString& text);
    void setShowingAddMarket(bool showing);
    void setShowingSheet(KeywordSheet sheet, bool showing);

    // Adds the add bar's keywords to the selected market, clears the field once written and asks
    // for the ranks of every keyword never checked. Nothing happens when no keyword is typed.
    void addKeywords();
    // Copies the selected market's keywords to `code`, then selects it and asks for new ranks.
    void addMarket(const std::string& code);
    // Deletes the keywords (and their rank history) without asking.
    void deleteKeywords(const std::vector<std::int64_t>& ids);
    // Re-checks every keyword of the app in the selected market and collects Search Ads now.
    // Ignored while ranks are being collected, like the refresh button.
    void refresh();
    // Opens the settings window on its RevenueCat tab.
    void connectRevenue();
    // Asks the engine to discover keywords for the app shown (once its record has loaded). The
    // engine searches its own market (KeywordScreenState::discoveryMarket): when that is not the
    // market shown, the screen moves to it as the keywords found arrive, so they are seen where
    // they land rather than missed behind "No keywords in … yet".
    void discoverKeywords();
    // Rates a keyword 1 … 5, or clears the rating.
    void setRelevance(std::int64_t keywordID, std::optional<int> relevance);
    // The add-app button: asks the main window for its add-app sheet (addAppRequested()).
    void requestAddApp() { emit addAppRequested(); }

signals:
    void stateChanged(ostrel::app::KeywordScreenController::Changes changes);
    // The top bar's add-app button: the main window opens its add-app sheet.
    void addAppRequested();
    // Connect revenue: the shell shows the settings window (the tab is already stored).
    void settingsRequested();

private:
    void publish(Changes changes);
    void applyRows(std::uint64_t load, std::shared_ptr<const KeywordRowsData> data);
    void applyChart(std::uint64_t load, std::shared_ptr<const KeywordChartData> data);
    template<class Value>
    void observe(std::uint64_t load, std::function<Value(Database&)> fetch,
                 void (KeywordScreenController::*apply)(std::uint64_t, Value),
                 ObservationHandle KeywordScreenController::*slot);
    void startLoad();
    void dropObservation();
    void readConnections(bool asa, bool revenueCat);
    void updateTranslator();
    void applyTranslations();
    // Runs collectNew(): a missing-only rank run, asked of the engine on the GUI thread.
    static void askForNewRanks(QPointer<Engine> engine);

    AppContext m_context;
    KeywordScreenState m_state;
    std::optional<TrackedApp> m_app; // the record of the app shown, once loaded
    // Two observations, so a write to the keywords (a rating, a rank check) does not read the 30
    // days of Search Ads totals again, nor a Search Ads write the keywords when only totals moved.
    ObservationHandle m_rowsObservation;
    ObservationHandle m_chartObservation;
    std::uint64_t m_load = 0; // numbers the loads; answers of an older one are dropped
    // A discovery asked for here that searches another market than the one shown: the screen
    // follows it there once that market has more keywords than before (unless the user picked a
    // market or another app meanwhile).
    struct DiscoveryFollow {
        std::int64_t appID = 0;
        std::string market;
        int before = 0;
    };
    std::optional<DiscoveryFollow> m_followDiscovery;
    std::uint64_t m_asaRead = 0;
    std::uint64_t m_revenueCatRead = 0;
    std::unique_ptr<TranslationBackend> m_ownBackend;
    KeywordTranslator* m_translator;
};

} // namespace ostrel::app

Q_DECLARE_OPERATORS_FOR_FLAGS(ostrel::app::KeywordScreenController::Changes)
