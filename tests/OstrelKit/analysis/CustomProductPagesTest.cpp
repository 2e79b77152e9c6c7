/*
 * Checks the custom product page advice: cppOpportunities picks keywords that could get a page,
 * wastedCPPAssignments finds pages on poorly ranked keywords, and productPages lists one app's
 * stored pages. The first two take plain in-memory rows and are compared by keyword text.
 * productPages is read inside the same in-memory write that inserts the apps and upserts the
 * pages.
 */
#include "OstrelKit/analysis/CustomProductPages.h"

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

// The shape of an advisor row as the page advice reads it.
struct KeywordFields {
    std::string text;
    std::optional<int> popularity;
    std::optional<int> latestRank;
    std::optional<std::string> cppPageID;
};
// The advice reaches each keyword's fields through the .keyword member, so a test row needs only
// that one field.
struct Row {
    KeywordFields keyword;
};

// Reduces results to their keyword texts so each expectation checks both membership and order as
// plain strings.
std::vector<std::string> texts(const std::vector<Row>& rows)
{
    std::vector<std::string> out;
    for (const Row& row : rows)
        out.push_back(row.keyword.text);
    return out;
}

TEST(CPPOpportunities, AreUnassignedPopularKeywordsInTheTopTen)
{
    // Each row but the first breaks one condition: rank past 10, popularity under the floor, no
    // popularity, no rank, or a page already assigned.
    const std::vector<Row> rows{
        {{"qualifies", 3, 10, std::nullopt}},
        {{"rank 11", 3, 11, std::nullopt}},
        {{"popularity 2", 2, 1, std::nullopt}},
        {{"no popularity", std::nullopt, 1, std::nullopt}},
        {{"unranked", 5, std::nullopt, std::nullopt}},
        {{"has a page", 5, 1, "p1"}},
    };
    EXPECT_EQ(texts(cppOpportunities(rows, 3)), std::vector<std::string>{"qualifies"});
    // With a floor of 0, both popularity 2 and a missing popularity pass. Rank and page still
    // exclude the other rows.
    EXPECT_EQ(texts(cppOpportunities(rows, 0)),
              (std::vector<std::string>{"qualifies", "popularity 2", "no popularity"}));
}

TEST(CPPOpportunities, SortByPopularityThenText)
{
    const std::vector<Row> rows{
        {{"zeta", 5, 1, std::nullopt}},
        {{"beta", std::nullopt, 2, std::nullopt}},
        {{"alpha", 5, 3, std::nullopt}},
        {{"Zulu", 4, 4, std::nullopt}},
        {{"Yankee", 4, 5, std::nullopt}},
    };
    // Popularity descends and a missing one comes last. Ties break on text in ordinal order, so
    // "Yankee" precedes "Zulu" and "alpha" precedes "zeta".
    EXPECT_EQ(texts(cppOpportunities(rows, 0)), (std::vector<std::string>{"alpha", "zeta", "Yankee", "Zulu", "beta"}));
    EXPECT_TRUE(cppOpportunities(std::vector<Row>{}, 3).empty());
}

TEST(WastedCPPAssignments, ArePagesOnKeywordsRanked51OrWorseOrUnranked)
{
    const std::vector<Row> rows{
        {{"unranked", 5, std::nullopt, "p1"}},
        {{"rank 50", 5, 50, "p1"}},
        {{"rank 51", 5, 51, "p2"}},
        {{"no page", 5, std::nullopt, std::nullopt}},
        {{"rank 120", 1, 120, "p1"}},
    };
    // Rank 50 is not wasted, and a row without a page never is. The result keeps the rows' input
    // order here.
    EXPECT_EQ(texts(wastedCPPAssignments(rows)), (std::vector<std::string>{"unranked", "rank 51", "rank 120"}));
}

TEST(ProductPages, ListTheAppsPagesByNameInBinaryOrder)
{
    AppDatabase database = AppDatabase::inMemory();
    const auto pages = database.write([&](Database& db) {
        std::vector<std::int64_t> apps;
        for (std::int64_t appStoreID : {1, 2}) {
            TrackedApp app{.appStoreID = appStoreID, .name = "App"};
            insert(db, app);
            apps.push_back(*app.id);
        }
        upsert(db, CPPPage{"p1", apps[0], "alpha", true, std::nullopt});
        upsert(db, CPPPage{"p2", apps[0], "Beta", false, "https://example.test/b"});
        upsert(db, CPPPage{"p3", apps[1], "Aardvark", true, std::nullopt});
        upsert(db, CPPPage{"p4", apps[0], "\u00C4pfel", true, std::nullopt});
        return productPages(db, apps[0]);
    });
    ASSERT_EQ(pages.size(), 3u);
    // appID is taken from the result because the app ids exist only inside the write lambda.
    EXPECT_EQ(pages[0], (CPPPage{"p2", pages[0].appID, "Beta", false, "https://example.test/b"}));
    EXPECT_EQ(pages[1].name, "alpha");
    EXPECT_EQ(pages[2].name, "\u00C4pfel");
}

} // namespace
