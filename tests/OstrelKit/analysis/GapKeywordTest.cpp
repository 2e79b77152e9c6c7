#include "OstrelKit/analysis/GapKeyword.h"

#include "tests/OstrelKit/analysis/AnalysisTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace ostrel {
void PrintTo(const GapKeyword& gap, std::ostream* out)
{
    *out << gap.text << "|" << gap.storefront << " " << gap.competitorName << " #"
         << (gap.competitorRank ? std::to_string(*gap.competitorRank) : "-");
}
} // namespace ostrel

namespace {

const TimePoint t1 = makeUTC(2025, 2, 1);
const TimePoint t2 = makeUTC(2025, 2, 2);

class KeywordGapTest : public ::testing::Test, protected test::AnalysisFixture {
protected:
    std::int64_t mine = app("Mine", true);
    std::int64_t a = app("A", false);
    std::int64_t mine2 = app("Mine 2", true);
    std::int64_t b = app("B", false);
    std::int64_t c = app("C", false);

    // A competitor's keyword whose newest check gives `rank`.
    void tracks(std::int64_t competitor, std::string text, std::optional<int> rank, std::string storefront = "us")
    {
        const std::int64_t id = keyword(competitor, std::move(text), std::move(storefront));
        snapshot(id, competitor, 1, t1); // an older check that must not count
        snapshot(id, competitor, rank, t2);
    }

    std::vector<GapKeyword> gap()
    {
        return database.read([&](Database& db) { return keywordGap(db, mine); });
    }
};

TEST_F(KeywordGapTest, BestRankedCompetitorPerKeywordRankedFirst)
{
    keyword(mine, "Maps");
    keyword(mine, "weather");
    keyword(mine, "caf\u00e9");
    keyword(mine2, "timer");

    tracks(a, "maps", 12);              // the own app tracks "Maps": case counts
    tracks(a, "weather", 5, "gb");      // the own app tracks it in us only
    tracks(a, "weather", 3);            // tracked by the own app
    tracks(a, "cafe\u0301", 1);         // the same text as café, decomposed
    tracks(a, "todo", std::nullopt);
    tracks(a, "zen", std::nullopt);
    tracks(a, "habit", 20);
    tracks(mine2, "focus", 2);          // another own app is no competitor
    keyword(b, "never checked");
    tracks(b, "maps", 7);               // better than A
    tracks(b, "todo", 30);              // a rank replaces an unranked entry
    tracks(b, "zen", std::nullopt);     // unranked again: A stays
    tracks(b, "habit", 20);             // a tie keeps the first
    tracks(c, "maps", 7);               // a tie keeps B
    tracks(c, "habit", std::nullopt);
    tracks(c, "alpha", 7);
    tracks(c, "Zoo", 20);               // capitals sort before lower case

    EXPECT_THAT(gap(), ElementsAre(GapKeyword{"weather", "gb", "A", 5}, GapKeyword{"alpha", "us", "C", 7},
                                   GapKeyword{"maps", "us", "B", 7}, GapKeyword{"Zoo", "us", "C", 20},
                                   GapKeyword{"habit", "us", "A", 20}, GapKeyword{"todo", "us", "B", 30},
                                   GapKeyword{"never checked", "us", "B", std::nullopt},
                                   GapKeyword{"zen", "us", "A", std::nullopt}));
}

TEST_F(KeywordGapTest, NoCompetitorKeywordsNoGap)
{
    keyword(mine, "maps");
    tracks(mine2, "focus", 2);
    EXPECT_THAT(gap(), ElementsAre());
}

} // namespace
