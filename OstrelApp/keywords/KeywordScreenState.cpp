/*
 * Builds the data the keyword screen shows and derives views of it for the sections.
 * KeywordRowsData pairs each advisor row with its precomputed cells at the same index.
 * KeywordChartData gathers 30 days of daily series, the app versions and the metadata push dates.
 * KeywordScreenState answers the sections' questions from the data it holds: rows of the selected
 * market, filtered and sorted indices, per-market counts and totals. Lookups return indices into
 * rows(), so rows()[i] and cells[i] must stay aligned, which make() keeps by building cells in row
 * order.
 */
#include "OstrelApp/keywords/KeywordScreenState.h"

#include "OstrelKit/analysis/MetadataExperiments.h"
#include "OstrelKit/collect/AppVersions.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ostrel::app {

KeywordRowsData KeywordRowsData::fetch(Database& db, std::int64_t appID, TimePoint now)
{
    return make(appID, advisorRows(db, appID, VerdictConfig::defaults(), now));
}

KeywordRowsData KeywordRowsData::make(std::int64_t appID, std::vector<AdvisorRow> rows)
{
    KeywordRowsData data;
    data.appID = appID;
    // The cells are built before the rows are moved in, one per row in the same order.
    data.cells.reserve(rows.size());
    for (const AdvisorRow& row : rows)
        data.cells.push_back(KeywordCells::of(row));
    data.rows = std::move(rows);
    return data;
}

KeywordChartData KeywordChartData::fetch(Database& db, std::int64_t appID, TimePoint now)
{
    KeywordChartData data;
    data.appID = appID;
    // The series covers the 30 days up to now.
    data.series = dailySeries(db, appID, 30, now);
    data.versions = appVersions(db, appID);
    data.pushDates = metadataPushDates(db, appID);
    return data;
}

bool KeywordScreenState::isShowing(KeywordSheet sheet) const
{
    switch (sheet) {
    case KeywordSheet::gap:
        return showingGap;
    case KeywordSheet::reviews:
        return showingReviews;
    case KeywordSheet::metadata:
        return showingMetadata;
    case KeywordSheet::productPages:
        return showingProductPages;
    }
    // Reached only for a value outside the four sheets.
    return false;
}

std::map<std::string, int> KeywordScreenState::marketCounts() const
{
    std::map<std::string, int> counts;
    for (const AdvisorRow& row : rows())
        ++counts[row.keyword.storefront];
    return counts;
}

std::vector<std::string> KeywordScreenState::trackedMarkets() const
{
    return marketChipOrder(marketCounts(), selectedMarket);
}

std::vector<std::size_t> KeywordScreenState::marketRows() const
{
    std::vector<std::size_t> indices;
    const auto& all = rows();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].keyword.storefront == selectedMarket)
            indices.push_back(i);
    }
    return indices;
}

std::vector<std::size_t> KeywordScreenState::filtered() const
{
    const auto& all = rows();
    const auto& cells = rowsData->cells;
    std::vector<std::size_t> indices;
    for (std::size_t i : marketRows()) {
        if (verdictFilter && !verdictFilter->contains(all[i].verdict))
            continue;
        if (!search.isEmpty()) {
            // An index past the cells falls back to the row's raw keyword text.
            const QString text = i < cells.size() ? cells[i][KeywordColumn::keyword].text
                                                  : QString::fromStdString(all[i].keyword.text);
            if (!text.contains(search, Qt::CaseInsensitive))
                continue;
        }
        indices.push_back(i);
    }
    if (valueSort) {
        const bool descending = *valueSort;
        // A stable sort keeps market order among equal values. Rows without a value score sort as
        // minus infinity, so they come last when descending and first when ascending.
        std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
            const double va = valueSortKey(all[a].keyword);
            const double vb = valueSortKey(all[b].keyword);
            return descending ? va > vb : va < vb;
        });
    }
    return indices;
}

Decimal KeywordScreenState::totalSpend() const
{
    Decimal sum;
    for (const DayPoint& day : series())
        sum = sum + day.spend;
    return sum;
}

Decimal KeywordScreenState::totalRevenue() const
{
    Decimal sum;
    for (const AdvisorRow& row : rows())
        sum = sum + row.revenue30d;
    return sum;
}

std::int64_t KeywordScreenState::totalInstalls() const
{
    std::int64_t sum = 0;
    for (const DayPoint& day : series())
        sum += day.installs;
    return sum;
}

std::vector<std::string> marketChipOrder(const std::map<std::string, int>& counts, const std::string& selectedMarket)
{
    std::vector<std::string> order;
    for (const auto& [code, count] : counts)
        if (count > 0)
            order.push_back(code);
    // The selected market always gets a chip, even with no keywords.
    if (std::find(order.begin(), order.end(), selectedMarket) == order.end())
        order.push_back(selectedMarket);
    const auto countOf = [&](const std::string& code) {
        const auto it = counts.find(code);
        return it == counts.end() ? 0 : it->second;
    };
    // Sorted by count descending, then by code: counts {de:2, fr:2, us:5} with jp selected give
    // us, de, fr, jp.
    std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
        const int ca = countOf(a), cb = countOf(b);
        return ca != cb ? ca > cb : a < b;
    });
    return order;
}

std::string KeywordScreenState::discoveryMarket() const
{
    // With no rows there is no first choice, so us is used.
    return firstMarketChoice(rows()).value_or("us");
}

std::optional<std::string> firstMarketChoice(const std::vector<AdvisorRow>& rows)
{
    std::map<std::string, int> counts;
    for (const AdvisorRow& row : rows)
        ++counts[row.keyword.storefront];
    std::optional<std::string> best;
    int bestCount = 0;
    // Codes come in ascending order, so only a strictly larger count replaces the choice.
    for (const auto& [code, count] : counts) {
        // With {de:3, fr:3, us:1}, de is taken first and fr's equal count does not replace it.
        if (!best || count > bestCount) {
            best = code;
            bestCount = count;
        }
    }
    return best;
}

double valueSortKey(const KeywordRow& row)
{
    return row.valueScore().value_or(-std::numeric_limits<double>::infinity());
}

} // namespace ostrel::app
