#include "OstrelKit/analysis/AdvisorRow.h"
#include "OstrelKit/analysis/DailyTotals.h"
#include "OstrelKit/analysis/SearchTermSuggestion.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/RevenueDay.h"
#include "OstrelKit/store/SearchTermDay.h"
#include "tests/OstrelKit/analysis/AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace ostrel;

namespace {

const std::string kDay = "2024-05-10";
const TimePoint kNow = makeUTC(2024, 5, 10, 12);

// Where the amount under test is stored; every other amount is "1".
enum class Column { adsSpend, trackedTermSpend, untrackedTermSpend, revenue };

// An own app with two tracked keywords on one day: "photo" with Search Ads rows, "video" with a
// search term only (which stands in for its ads rows), an untracked search term and the revenue.
class StoredAmounts : public test::AnalysisFixture {
public:
    std::int64_t mine = app("Notes", true);

    void store(Column column, const std::string& amount)
    {
        const auto text = [&](Column at) { return at == column ? amount : std::string("1"); };
        keyword(mine, "photo");
        keyword(mine, "video");
        database.write([&](Database& db) {
            KeywordMetricDay ads{.appID = mine, .campaignID = 1, .keywordText = "photo", .storefront = "us",
                                 .day = kDay, .spend = text(Column::adsSpend), .taps = 2, .installs = 1,
                                 .matchType = "EXACT", .activeAd = true, .orgID = 1};
            upsert(db, ads);
            for (const auto& [term, at] : {std::pair{"video", Column::trackedTermSpend},
                                           std::pair{"blur", Column::untrackedTermSpend}}) {
                SearchTermDay row{.appID = mine, .campaignID = 1, .text = term, .storefront = "us", .day = kDay,
                                  .taps = 1, .installs = 1, .spend = text(at), .orgID = 1};
                insert(db, row);
            }
            RevenueDay revenue{std::nullopt, mine, kDay, text(Column::revenue), 1};
            upsert(db, revenue);
        });
    }
};

struct Reader {
    const char* name;
    Column column; // the amount it reads
    std::function<void(Database&, std::int64_t appID)> read;
};

// Every reader of a stored amount: one that does not read is a damaged row, reported, never a
// silent zero (a sum of 0 where there was money, a day of revenue gone).
TEST(StoredAmountTest, EveryReaderReportsAnAmountThatDoesNotRead)
{
    const auto advisor = [](Database& db, std::int64_t appID) {
        advisorRows(db, appID, VerdictConfig::defaults(), kNow);
    };
    const auto today = [](Database& db, std::int64_t) { todayTotals(db, kDay); };
    const auto series = [](Database& db, std::int64_t appID) { dailySeries(db, appID, 7, kNow); };
    const Reader readers[] = {
        {"the row's spend", Column::adsSpend,
         [](Database& db, std::int64_t) { fetchAll<KeywordMetricDay>(db).at(0).spendDecimal(); }},
        {"today's spend", Column::adsSpend, today},
        {"the spend series", Column::adsSpend, series},
        {"the advisor's ads spend", Column::adsSpend, advisor},
        {"the advisor's search-term spend", Column::trackedTermSpend, advisor},
        {"the search-term suggestions", Column::untrackedTermSpend,
         [](Database& db, std::int64_t appID) { searchTermSuggestions(db, appID, kNow, 10); }},
        {"the row's revenue", Column::revenue,
         [](Database& db, std::int64_t) { fetchAll<RevenueDay>(db).at(0).revenueDecimal(); }},
        {"today's revenue", Column::revenue, today},
        {"the revenue series", Column::revenue, series},
        {"the advisor's revenue", Column::revenue, advisor},
    };
    const std::string unreadable[] = {
        "",
        "n/a",
        "1,5",
        "$3",
        "1e",
        "18" + std::string(100, '0'), // 1.8 × 10^101, the sum of two amounts at the bound
        "0." + std::string(100, '0') + "1",
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        {
            StoredAmounts readable;
            readable.store(reader.column, "2.5");
            EXPECT_NO_THROW(readable.database.read([&](Database& db) { reader.read(db, readable.mine); }));
        }
        for (const std::string& amount : unreadable) {
            SCOPED_TRACE(amount);
            StoredAmounts damaged;
            damaged.store(reader.column, amount);
            EXPECT_THROW(damaged.database.read([&](Database& db) { reader.read(db, damaged.mine); }), DecodingError);
        }
    }
}

} // namespace
