#include "OstrelKit/analysis/KeywordRow.h"

#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/KeywordPopularity.h"
#include "tests/OstrelKit/analysis/AnalysisTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ostrel;
using ::testing::ElementsAre;

namespace {

const TimePoint t1 = makeUTC(2025, 3, 1, 8);
const TimePoint t2 = makeUTC(2025, 3, 2, 8);
const TimePoint t3 = makeUTC(2025, 3, 3, 8);

// An own app and a competitor checked on the same keywords in two markets, with popularity stored
// on the keyword and for two Search Ads organisations.
class KeywordRowsTest : public ::testing::Test, protected test::AnalysisFixture {
protected:
    std::int64_t mine = app("Mine", true);
    std::int64_t rival = app("Rival", false);

    std::int64_t apple = keyword(mine, "apple", "us");
    std::int64_t apricot = keyword(mine, "Apricot", "gb");
    std::int64_t banana = keyword(mine, "Banana", "us");
    std::int64_t cherry = keyword(mine, "cherry", "gb");
    std::int64_t eclair = keyword(mine, "\u00c9clair", "us"); // É is not folded by NOCASE
    std::int64_t zucchini = keyword(mine, "zucchini", "us");
    std::int64_t rivals = keyword(rival, "apple", "us");

    void SetUp() override
    {
        // apple: three checks, the last two at the same time; the higher id is the newer.
        snapshot(apple, mine, 5, t1);
        snapshot(apple, rival, 1, t1);
        snapshot(apple, mine, 3, t2);
        snapshot(apple, mine, 7, t2);
        snapshot(apple, rival, 2, t3); // the competitor's checks are not the own app's
        // Apricot: newest check unranked, the one before ranked.
        snapshot(apricot, mine, 40, t1);
        snapshot(apricot, mine, std::nullopt, t3);
        // Banana: checked once, unranked. cherry: checked once, ranked. Others: never checked.
        snapshot(banana, mine, std::nullopt, t2);
        snapshot(cherry, mine, 12, t3);
        snapshot(rivals, rival, 9, t3);

        database.write([&](Database& db) {
            db.execute("UPDATE keyword SET popularity = 2, relevance = 5, difficulty = 8 WHERE id = ?", apple);
            db.execute("INSERT INTO cppPage (id, appID, name) VALUES ('page-1', ?, 'Spring')", mine);
            db.execute("UPDATE keyword SET popularity = 3, cppPageID = 'page-1' WHERE id = ?", banana);
            for (auto [org, keywordID, popularity] : {std::tuple{7, apple, 4}, std::tuple{9, apple, 5},
                                                      std::tuple{9, cherry, 1}}) {
                KeywordPopularity row{.orgID = org, .keywordID = keywordID, .popularity = popularity};
                upsert(db, row);
            }
        });
    }

    std::vector<KeywordRow> rows(std::int64_t appID)
    {
        return database.read([&](Database& db) { return keywordRows(db, appID); });
    }

    // The rows of the own app with the popularity column given in order.
    std::vector<KeywordRow> expected(std::optional<int> applePopularity, std::optional<int> bananaPopularity,
                                     std::optional<int> cherryPopularity)
    {
        return {
            {apple, "apple", "us", 8, applePopularity, 5, std::nullopt, 7, 3, t2, 3},
            {apricot, "Apricot", "gb", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 40, t3, 2},
            {banana, "Banana", "us", std::nullopt, bananaPopularity, std::nullopt, "page-1", std::nullopt, std::nullopt,
             t2, 1},
            {cherry, "cherry", "gb", std::nullopt, cherryPopularity, std::nullopt, std::nullopt, 12, std::nullopt, t3, 1},
            {zucchini, "zucchini", "us", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
             std::nullopt, std::nullopt, 0},
            {eclair, "\u00c9clair", "us", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
             std::nullopt, std::nullopt, 0},
        };
    }
};

TEST_F(KeywordRowsTest, WithoutAnOrganisationTheKeywordsOwnPopularityCounts)
{
    const auto result = rows(mine);
    EXPECT_EQ(result, expected(2, 3, std::nullopt));
    EXPECT_DOUBLE_EQ(result[0].valueScore().value_or(0), 1.25); // 2 × 5 ÷ 8
    EXPECT_TRUE(result[3].hasSnapshot());
    EXPECT_FALSE(result[4].hasSnapshot());
}

TEST_F(KeywordRowsTest, WithAnOrganisationOnlyItsPopularityCounts)
{
    database.write([](Database& db) { selectASAOrg(db, 7); });
    const auto result = rows(mine);
    EXPECT_EQ(result, expected(4, std::nullopt, std::nullopt));
    EXPECT_DOUBLE_EQ(result[0].valueScore().value_or(0), 2.5); // 4 × 5 ÷ 8

    database.write([](Database& db) { selectASAOrg(db, 9); });
    EXPECT_EQ(rows(mine), expected(5, std::nullopt, 1));

    database.write([](Database& db) { selectASAOrg(db, 11); }); // an organisation without rows
    EXPECT_EQ(rows(mine), expected(std::nullopt, std::nullopt, std::nullopt));
}

TEST_F(KeywordRowsTest, RanksAndCountsAreTheQueriedAppsOwn)
{
    EXPECT_THAT(rows(rival), ElementsAre(KeywordRow{rivals, "apple", "us", std::nullopt, std::nullopt, std::nullopt,
                                                    std::nullopt, 9, std::nullopt, t3, 1}));
    EXPECT_THAT(rows(rival + 100), ElementsAre());
}

} // namespace
