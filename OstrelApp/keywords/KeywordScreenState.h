#pragma once

#include "OstrelApp/keywords/KeywordCells.h"
#include "OstrelApp/keywords/KeywordSheet.h"
#include "OstrelKit/analysis/AdvisorRow.h"
#include "OstrelKit/analysis/DailyTotals.h"
#include "OstrelKit/analysis/Verdict.h"
#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/base/Decimal.h"
#include "OstrelKit/store/AppVersion.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel::app {

// The keyword rows of an app as one load reads them: one per keyword in every market (keyword text
// order), with the cell texts built from each.
struct KeywordRowsData {
    std::int64_t appID = 0;
    std::vector<AdvisorRow> rows;
    std::vector<KeywordCells> cells; // cells[i] belongs to rows[i]

    // The advisor rows (inside the caller's read) and their cell texts.
    static KeywordRowsData fetch(Database& db, std::int64_t appID, TimePoint now);
    static KeywordRowsData make(std::int64_t appID, std::vector<AdvisorRow> rows);
};

// What the chart and the trend marks show of an app: 30 days of spend and revenue, the versions and
// the metadata push dates.
struct KeywordChartData {
    std::int64_t appID = 0;
    std::vector<DayPoint> series; // 30 days, oldest first
    std::vector<AppVersion> versions;
    std::vector<TimePoint> pushDates;

    // The three reads, inside the caller's read.
    static KeywordChartData fetch(Database& db, std::int64_t appID, TimePoint now);
};

// Everything the keyword screen shows, in one value: what the load brought, what the user chose,
// and the connection flags. Every section reads it; only KeywordScreenController changes it.
struct KeywordScreenState {
    // The app shown; absent until the main window selects one.
    std::optional<std::int64_t> appID;
    QString appName;
    bool isMineApp = false;

    // The latest loaded values; each stays until the next app's first value of it arrives.
    std::shared_ptr<const KeywordRowsData> rowsData = std::make_shared<const KeywordRowsData>();
    std::shared_ptr<const KeywordChartData> chartData = std::make_shared<const KeywordChartData>();

    QString newKeywords;
    std::string selectedMarket = "us";
    bool didInitMarket = false;
    bool showingAddMarket = false;
    QString search;
    std::optional<std::set<Verdict>> verdictFilter; // absent: every verdict
    std::optional<bool> valueSort; // true: highest value first; false: lowest first
    QHash<QString, QString> translations; // keyword text → English gloss
    bool asaConnected = false;
    bool rcConnected = false;
    bool showingGap = false;
    bool showingReviews = false;
    bool showingMetadata = false;
    bool showingProductPages = false;

    const std::vector<AdvisorRow>& rows() const { return rowsData->rows; }
    const std::vector<DayPoint>& series() const { return chartData->series; }
    const std::vector<AppVersion>& versions() const { return chartData->versions; }
    const std::vector<TimePoint>& pushDates() const { return chartData->pushDates; }
    bool isShowing(KeywordSheet sheet) const;

    // Derived values, recomputed on every call.

    // Rows per market code, every market.
    std::map<std::string, int> marketCounts() const;
    // The markets with rows, plus the selected one: by count descending, then code ascending.
    std::vector<std::string> trackedMarkets() const;
    // Indices into rows() of the selected market's rows, in row order.
    std::vector<std::size_t> marketRows() const;
    // The market a keyword discovery for the app searches, as the engine picks it: the one holding
    // most of the app's keywords (the lower code on equal counts), "us" while it has none.
    std::string discoveryMarket() const;
    // Indices into rows() of the rows the table lists: the selected market, the verdict filter, the
    // search text (letter case ignored), then the value sort.
    std::vector<std::size_t> filtered() const;
    // 30-day totals of the whole app, whatever is selected or filtered: spend and installs from the
    // daily series, revenue from the rows.
    Decimal totalSpend() const;
    Decimal totalRevenue() const;
    std::int64_t totalInstalls() const;
};

// The markets of `counts` that have keywords, plus the selected one even without any: most keywords
// first, equal counts by code. The market bar's chips follow this order.
std::vector<std::string> marketChipOrder(const std::map<std::string, int>& counts, const std::string& selectedMarket);

// The market with the most rows, the lower code on equal counts; absent without rows.
std::optional<std::string> firstMarketChoice(const std::vector<AdvisorRow>& rows);

// The sort key of the value sort: the keyword value, or minus infinity when it has none.
double valueSortKey(const KeywordRow& row);

} // namespace ostrel::app
