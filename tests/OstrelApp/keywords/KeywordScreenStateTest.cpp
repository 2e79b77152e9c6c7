/*
 * Checks the pure logic of KeywordScreenState: which markets are offered and in what order, how
 * search, market and verdict filters narrow the rows, how the value sort orders them and what the
 * totals add up. Each test builds a state with stateWith, which turns short Sketch values into
 * AdvisorRow records with ids counting from 1 and wraps them in one shared KeywordRowsData.
 * filtered() returns positions into rows(), and texts maps them back to keyword text so whole
 * results compare as one list.
 */
#include "OstrelApp/keywords/KeywordScreenState.h"

#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::app;

namespace {

// One row in brief: the defaults give a "us" keyword with an ok verdict, no scores and zero
// revenue, so a test spells out only what it checks; revenue is text because it goes through
// Decimal::parse.
struct Sketch {
    std::string text;
    std::string market = "us";
    Verdict verdict = Verdict::ok;
    std::optional<int> popularity{}, relevance{}, difficulty{};
    const char* revenue = "0";
};

// Ids follow the order of the sketches, so rows() keeps that order and expected lists read top to
// bottom. The parse result is dereferenced unchecked, so every revenue text must be a valid
// decimal.
KeywordScreenState stateWith(const std::vector<Sketch>& sketches)
{
    std::vector<AdvisorRow> rows;
    std::int64_t id = 1;
    for (const Sketch& s : sketches) {
        AdvisorRow r;
        r.keyword.id = id++;
        r.keyword.text = s.text;
        r.keyword.storefront = s.market;
        r.keyword.popularity = s.popularity;
        r.keyword.relevance = s.relevance;
        r.keyword.difficulty = s.difficulty;
        r.verdict = s.verdict;
        r.revenue30d = *Decimal::parse(s.revenue);
        rows.push_back(std::move(r));
    }
    KeywordScreenState state;
    state.rowsData = std::make_shared<const KeywordRowsData>(KeywordRowsData::make(1, std::move(rows)));
    return state;
}

// Indices are positions in state.rows(), as filtered() returns them; an index out of range is not
// checked here.
std::vector<std::string> texts(const KeywordScreenState& state, const std::vector<std::size_t>& indices)
{
    std::vector<std::string> out;
    for (const std::size_t i : indices)
        out.push_back(state.rows()[i].keyword.text);
    return out;
}

using Texts = std::vector<std::string>;

} // namespace

class KeywordScreenStateTest : public QObject {
    Q_OBJECT
private slots:
    // Counts are at 3 (b, e, f), de 3 (a, d, g) and us 1: at and de tie and the code breaks the
    // tie, so at comes before de and is also the first choice.
    void marketsByCountThenCode()
    {
        KeywordScreenState state
            = stateWith({{"a", "de"}, {"b", "at"}, {"c", "us"}, {"d", "de"}, {"e", "at"}, {"f", "at"}, {"g", "de"}});
        QCOMPARE(firstMarketChoice(state.rows()), std::optional<std::string>("at"));
        QCOMPARE(state.trackedMarkets(), (Texts{"at", "de", "us"}));
        state.selectedMarket = "fr"; // selected without rows: last, with no rows listed
        QCOMPARE(state.trackedMarkets(), (Texts{"at", "de", "us", "fr"}));
        QVERIFY(state.filtered().empty());

        // With no rows there is no first choice, yet the tracked list still offers "us".
        const KeywordScreenState empty = stateWith({});
        QCOMPARE(firstMarketChoice(empty.rows()), std::nullopt);
        QCOMPARE(empty.trackedMarkets(), (Texts{"us"}));
    }

    void searchIgnoresLetterCaseOnly()
    {
        // The second "cat food" is in "de", so it is not listed next to the "us" rows.
        KeywordScreenState state = stateWith({{"cat food"}, {"catnip"}, {"dog"}, {"café"}, {"cat food", "de"}});
        state.search = "CAT";
        QCOMPARE(texts(state, state.filtered()), (Texts{"cat food", "catnip"}));
        // Only "cat food" holds a space, so a lone blank keeps just that row; the search text is
        // not trimmed.
        state.search = " "; // used as typed: one blank keeps the texts holding a blank
        QCOMPARE(texts(state, state.filtered()), (Texts{"cat food"}));
        state.search = "cafe"; // diacritics count
        QVERIFY(state.filtered().empty());
    }

    void filtersCombine()
    {
        KeywordScreenState state = stateWith({
            {"pit one", "us", Verdict::moneyPit},
            {"pit two", "us", Verdict::losingMoney},
            {"overpay", "us", Verdict::overpaying},
            {"fine pit", "us", Verdict::ok},
            {"pit de", "de", Verdict::moneyPit},
        });
        // The three money-losing verdicts keep the first three rows; "fine pit" is ok and "pit de"
        // sits in another market.
        state.verdictFilter = std::set{Verdict::losingMoney, Verdict::moneyPit, Verdict::overpaying};
        QCOMPARE(texts(state, state.filtered()), (Texts{"pit one", "pit two", "overpay"}));
        state.search = "pit";
        QCOMPARE(texts(state, state.filtered()), (Texts{"pit one", "pit two"}));
        state.selectedMarket = "de";
        QCOMPARE(texts(state, state.filtered()), (Texts{"pit de"}));
        // An empty set is not the same as no filter: nullopt lists every verdict, an empty set
        // lists none.
        state.verdictFilter = std::set<Verdict>{}; // present but empty keeps nothing
        QVERIFY(state.filtered().empty());
    }

    void valueSortIsStableWithUnscoredAtTheEnd()
    {
        // Values 2.5, none, 5, none (difficulty 0 has no value either).
        KeywordScreenState state = stateWith({
            {"A", "us", Verdict::ok, 5, 1, 2},
            {"B", "us", Verdict::ok, 5, std::nullopt, 2},
            {"C", "us", Verdict::ok, 5, 2, 2},
            {"D", "us", Verdict::ok, 5, 3, 0},
        });
        // Without a sort the rows keep their order.
        QCOMPARE(texts(state, state.filtered()), (Texts{"A", "B", "C", "D"}));
        state.valueSort = true;
        // Descending: C (5), then A (2.5), then the unscored B and D in row order.
        QCOMPARE(texts(state, state.filtered()), (Texts{"C", "A", "B", "D"}));
        state.valueSort = false;
        // Ascending puts the unscored rows first, still in row order (B, D), then A (2.5) and C
        // (5), so it is not the exact reverse of the descending order.
        QCOMPARE(texts(state, state.filtered()), (Texts{"B", "D", "A", "C"}));
    }

    // Revenue comes from the rows: 10.5 + 4.25 = 14.75 across both markets even though the search
    // hides them all. Spend and installs come from the chart series: 3 + 1.5 = 4.5 and 2 + 5 = 7.
    void totalsCoverTheWholeApp()
    {
        KeywordScreenState state
            = stateWith({{"a", "us", Verdict::ok, {}, {}, {}, "10.5"}, {"b", "de", Verdict::ok, {}, {}, {}, "4.25"}});
        auto chart = std::make_shared<KeywordChartData>();
        chart->series
            = {{"2025-06-01", Decimal(3), Decimal(100), 2}, {"2025-06-02", *Decimal::parse("1.5"), Decimal(), 5}};
        state.chartData = chart;
        state.search = "nothing matches";
        QCOMPARE(state.totalRevenue(), *Decimal::parse("14.75")); // every market, not the series'
        QCOMPARE(state.totalSpend(), *Decimal::parse("4.5"));
        QCOMPARE(state.totalInstalls(), std::int64_t(7));
    }
};

// The state needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(KeywordScreenStateTest)
#include "KeywordScreenStateTest.moc"
