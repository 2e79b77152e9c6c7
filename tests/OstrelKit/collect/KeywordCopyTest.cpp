/*
 * Checks copying one app's keywords to another storefront and to another app. Only texts missing
 * at the destination are inserted, and the copies are appended in source row order with just app,
 * text and storefront. Rank snapshots stay behind, and the caller's write transaction stays usable
 * afterwards. The fixture saves two tracked apps first, so every test can dereference their ids.
 */
#include "OstrelKit/collect/KeywordCopy.h"

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ostrel {
namespace {

using testing::ElementsAre;

using Row = std::pair<std::string, std::string>; // text, storefront

class CopyKeywordsTest : public testing::Test {
protected:
    CopyKeywordsTest()
    {
        // Inserting here sets the ids that every test reads through `*source.id` and `*target.id`.
        db.write([&](Database& d) {
            insert(d, source);
            insert(d, target);
        });
    }

    // Writes one keyword in its own transaction and returns it with the id the insert set on it.
    Keyword add(std::int64_t appID, const std::string& text, const std::string& storefront)
    {
        Keyword keyword{.appID = appID, .text = text, .storefront = storefront};
        db.write([&](Database& d) { insert(d, keyword); });
        return keyword;
    }

    // (text, storefront) of the app's keywords, in row order.
    std::vector<Row> keywordsOf(std::int64_t appID)
    {
        std::vector<Row> out;
        // Reads every keyword row and filters by app here, so the order checked is the order
        // fetchAll returns.
        for (const Keyword& keyword : db.read([](Database& d) { return fetchAll<Keyword>(d); }))
            if (keyword.appID == appID)
                out.emplace_back(keyword.text, keyword.storefront);
        return out;
    }

    AppDatabase db = AppDatabase::inMemory();
    TrackedApp source{.appStoreID = 1, .name = "Source"};
    TrackedApp target{.appStoreID = 2, .name = "Target"};
};

TEST_F(CopyKeywordsTest, SameStorefrontTouchesNothing)
{
    add(*source.id, "alpha", "us");
    db.write([&](Database& d) {
        // Without the table any read would fail.
        d.execute("DROP TABLE keyword");
        // The same-storefront call must return 0 without touching the database. The call to
        // another storefront throws, which shows the dropped table does break reads.
        EXPECT_EQ(copyKeywordsToStorefront(d, *source.id, "us", "us"), 0);
        EXPECT_THROW(copyKeywordsToStorefront(d, *source.id, "us", "gb"), DatabaseError);
    });
}

TEST_F(CopyKeywordsTest, ToStorefrontSkipsTextsAlreadyThereAndKeepsTheTransactionUsable)
{
    // The copy must carry none of these scores and not the snapshot below, only app, text and
    // storefront.
    Keyword alpha{.appID = *source.id, .text = "alpha", .storefront = "us", .difficulty = 4, .lastVerdict = "ok",
                  .popularity = 3, .relevance = 5};
    db.write([&](Database& d) {
        insert(d, alpha);
        RankSnapshot snapshot{.keywordID = *alpha.id, .appID = *source.id, .rank = 2, .fetchedAt = makeUTC(2024, 1, 1)};
        insert(d, snapshot);
    });
    add(*source.id, "bravo", "us");
    add(*source.id, "charlie", "us");
    add(*source.id, "bravo", "gb");

    int inserted = -1;
    db.write([&](Database& d) {
        // The copy runs between two other inserts of one transaction. The row "after" landing last
        // shows the transaction still works after the copy.
        Keyword before{.appID = *source.id, .text = "before", .storefront = "de"};
        insert(d, before);
        inserted = copyKeywordsToStorefront(d, *source.id, "us", "gb");
        Keyword after{.appID = *source.id, .text = "after", .storefront = "de"};
        insert(d, after);
    });

    // bravo already exists in gb, so only alpha and charlie are new: 2.
    EXPECT_EQ(inserted, 2);
    EXPECT_THAT(keywordsOf(*source.id),
                ElementsAre(Row{"alpha", "us"}, Row{"bravo", "us"}, Row{"charlie", "us"},
                            Row{"bravo", "gb"}, Row{"before", "de"}, Row{"alpha", "gb"},
                            Row{"charlie", "gb"}, Row{"after", "de"}));
    const auto rows = db.read([](Database& d) { return fetchAll<Keyword>(d); });
    const auto copy = std::find_if(rows.begin(), rows.end(),
                                   [](const Keyword& k) { return k.text == "alpha" && k.storefront == "gb"; });
    ASSERT_NE(copy, rows.end());
    EXPECT_EQ(*copy, (Keyword{.id = copy->id, .appID = *source.id, .text = "alpha", .storefront = "gb"}));
    // Snapshots are not copied: the one written for alpha in us is still the only one.
    EXPECT_EQ(db.read([](Database& d) { return fetchCount<RankSnapshot>(d); }), 1);
}

TEST_F(CopyKeywordsTest, ToAnotherAppCopiesEveryStorefrontAndOntoItselfNothing)
{
    add(*source.id, "alpha", "us");
    add(*source.id, "bravo", "us");
    add(*source.id, "alpha", "gb");
    add(*target.id, "bravo", "us");

    int acrossApps = -1;
    int ontoItself = -1;
    db.write([&](Database& d) {
        // bravo/us is already on the target, which leaves alpha/us and alpha/gb: 2. Copying an app
        // onto itself finds every text present and inserts 0.
        acrossApps = copyKeywords(d, *source.id, *target.id);
        ontoItself = copyKeywords(d, *source.id, *source.id);
    });

    EXPECT_EQ(acrossApps, 2);
    EXPECT_EQ(ontoItself, 0);
    // The target's own row stays first, and the copies follow in source order.
    EXPECT_THAT(keywordsOf(*target.id),
                ElementsAre(Row{"bravo", "us"}, Row{"alpha", "us"}, Row{"alpha", "gb"}));
    EXPECT_THAT(keywordsOf(*source.id),
                ElementsAre(Row{"alpha", "us"}, Row{"bravo", "us"}, Row{"alpha", "gb"}));
}

} // namespace
} // namespace ostrel
