#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/analysis/KeywordRow.h"
#include "OstrelKit/engine/EngineState.h"
#include "OstrelKit/store/TrackedApp.h"
#include "OstrelKit/store/ValueObservation.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;

namespace ostrel::app {

class ProminentButton;
class RowList;
class SymbolLabel;

// The first run's third page: keyword discovery for the app just added, live. It starts nothing:
// it follows the engine's published progress for the app (discovery runs exactly while the
// engine holds an entry for it) and observes the app's keyword rows, listing the ones whose
// newest check found the app in the top 200, best rank first (the first seven, scrolling when the
// window is too short for them). "Continue" appears once discovery has ended.
class DiscoveringStep : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListedRows = 7;

    DiscoveringStep(const AppContext& context, const TrackedApp& app, QWidget* parent = nullptr);
    ~DiscoveringStep() override;

    // The engine's entry for the app while its discovery is requested or running.
    std::optional<DiscoveryProgress> progress() const;
    bool isDiscovering() const { return progress().has_value(); }
    // The bar: value of total (0 of 1, empty, until the number of candidates is known).
    int barValue() const;
    int barTotal() const;
    // The ranked rows, best rank first (ties in the read's order).
    const std::vector<KeywordRow>& found() const { return m_found; }

    // The texts the page shows for a state.
    static QString progressLine(const DiscoveryProgress& progress);
    static QString outcomeLine(std::size_t found);
    // "+ n more" under the first seven; absent for seven or fewer.
    static std::optional<QString> moreLine(std::size_t found);
    // The rows with a newest rank, ordered by it; rows of equal rank keep their order.
    static std::vector<KeywordRow> rankedRows(std::vector<KeywordRow> rows);

signals:
    // "Continue".
    void continueRequested();

private:
    class Bar;

    void startObserving();
    void setFound(std::vector<KeywordRow> rows);
    void refreshStatus();
    void refreshList();

    AppContext m_context;
    TrackedApp m_app;
    std::int64_t m_key;
    std::vector<KeywordRow> m_found;
    ObservationHandle m_observation;
    bool m_observationFailed = false;

    QWidget* m_running;
    Bar* m_bar;
    QLabel* m_progressLine;
    QWidget* m_outcome;
    SymbolLabel* m_outcomeSymbol;
    QLabel* m_outcomeLine;
    QWidget* m_list;
    RowList* m_rows;
    QLabel* m_more;
    ProminentButton* m_continue;
};

} // namespace ostrel::app
