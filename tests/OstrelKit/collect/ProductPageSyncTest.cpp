/*
 * Checks syncProductPages, which mirrors a fetched list of custom product pages into one app's
 * stored pages, and the ASCClient fetch that produces that list. The fixture stores pages for two
 * apps and assigns one keyword to each page. Each test then syncs a list for the first app and
 * reads back the stored pages and every keyword's assignment. A list whose second member is true
 * is complete: stored pages missing from it are deleted and their keywords lose their assignment.
 * A list marked false only adds and updates. The other app's page and keyword must never change.
 */
#include "OstrelKit/collect/ProductPageSync.h"

#include "OstrelKit/analysis/CustomProductPages.h"
#include "OstrelKit/connect/ASCClient.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include "tests/support/FakeHttpClient.h"
#include "tests/support/JWTTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

// Two apps with stored pages; keywords of the first assigned to its pages A and B.
class ProductPageSyncTest : public testing::Test {
protected:
    // A fresh in-memory database per test, so no test sees another's pages or keywords.
    AppDatabase database = AppDatabase::inMemory();
    std::int64_t app = 0, other = 0;

    void SetUp() override
    {
        database.write([&](Database& db) {
            app = addApp(db, 1);
            other = addApp(db, 2);
            upsert(db, CPPPage{"A", app, "Page A", true, std::nullopt});
            upsert(db, CPPPage{"B", app, "Page B", true, "https://example.test/b"});
            upsert(db, CPPPage{"O", other, "Other", true, std::nullopt});
            // Each keyword names the page it is assigned to; assignments() reads these back to
            // show which assignments a sync cleared.
            addKeyword(db, app, "alpha", "A");
            addKeyword(db, app, "beta", "B");
            addKeyword(db, other, "omega", "O");
        });
    }

    static std::int64_t addApp(Database& db, std::int64_t appStoreID)
    {
        TrackedApp tracked{.appStoreID = appStoreID, .name = "App"};
        insert(db, tracked);
        return *tracked.id;
    }

    static void addKeyword(Database& db, std::int64_t appID, const std::string& text, const std::string& page)
    {
        Keyword keyword{.appID = appID, .text = text, .storefront = "us", .cppPageID = page};
        insert(db, keyword);
    }

    void sync(const CPPPageList& fetched)
    {
        // The whole sync runs inside one write, which is what lets the failed-write test expect a
        // full rollback.
        database.write([&](Database& db) { syncProductPages(db, app, fetched); });
    }

    std::vector<CPPPage> pages(std::int64_t appID)
    {
        return database.read([&](Database& db) { return productPages(db, appID); });
    }

    // keyword text → assigned page
    std::map<std::string, std::optional<std::string>> assignments()
    {
        std::map<std::string, std::optional<std::string>> out;
        for (const Keyword& keyword : database.read([](Database& db) { return fetchAll<Keyword>(db); }))
            out[keyword.text] = keyword.cppPageID;
        return out;
    }
};

TEST_F(ProductPageSyncTest, DeletesMissingPagesUpdatesKeptOnesAndInsertsNewOnes)
{
    // A complete list of B (renamed, flag cleared) and a new C: A is deleted and "alpha" becomes
    // unassigned, B is updated in place and keeps "beta", and C is inserted.
    sync({{{"B", "Page B2", false, std::nullopt}, {"C", "Page C", true, "https://example.test/c"}}, true});

    EXPECT_EQ(pages(app), (std::vector<CPPPage>{{"B", app, "Page B2", false, std::nullopt},
                                                {"C", app, "Page C", true, "https://example.test/c"}}));
    EXPECT_EQ(assignments(), (std::map<std::string, std::optional<std::string>>{
                                 {"alpha", std::nullopt}, {"beta", "B"}, {"omega", "O"}}));
    EXPECT_EQ(pages(other).size(), 1u);
}

TEST_F(ProductPageSyncTest, AnEmptyCompleteListClearsOnlyThisAppsPages)
{
    // An empty but complete list deletes both A and B, so both of this app's keywords lose their
    // page; "omega" keeps page O.
    sync({{}, true});
    EXPECT_TRUE(pages(app).empty());
    EXPECT_EQ(pages(other).size(), 1u);
    EXPECT_EQ(assignments(), (std::map<std::string, std::optional<std::string>>{
                                 {"alpha", std::nullopt}, {"beta", std::nullopt}, {"omega", "O"}}));
}

TEST_F(ProductPageSyncTest, APartialListDeletesNothing)
{
    // A is unchanged and C is new, so the stored count of 3 is A, B and C. B stays because the
    // list is partial, and "beta" keeps its page.
    sync({{{"A", "Page A", true, std::nullopt}, {"C", "Page C", true, std::nullopt}}, false});
    EXPECT_EQ(pages(app).size(), 3u);
    EXPECT_EQ(assignments().at("beta"), "B");
}

TEST_F(ProductPageSyncTest, AFailedWriteLeavesTheTableAsItWas)
{
    database.write([](Database& db) {
        // A temporary trigger aborts any insert of a page with id 'bad', so the sync fails part
        // way through its writes.
        db.executeScript("CREATE TEMP TRIGGER refuse BEFORE INSERT ON cppPage WHEN NEW.id = 'bad'\n"
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    });
    const auto before = pages(app);

    EXPECT_THROW(sync({{{"B", "Renamed", true, std::nullopt}, {"bad", "Bad", true, std::nullopt}}, true}),
                 DatabaseError);
    // Both the page table and the keyword assignments match the state before the sync, so neither
    // B's rename nor A's deletion outlived the error.
    EXPECT_EQ(pages(app), before);
    EXPECT_EQ(assignments().at("alpha"), "A");
}

// The fetch and the mirror together: pages on the second page of the list are not lost, and
// their keywords stay assigned.
TEST_F(ProductPageSyncTest, AListSpanningSeveralPagesIsMirroredWhole)
{
    auto http = std::make_shared<test::FakeHttpClient>();
    // The first reply's next link is on the client's own host, so the client fetches the second
    // reply and the list holds both A and B.
    http->replyJSON(R"({"data":[{"id":"A","attributes":{"name":"Page A"}}],
                        "links":{"next":"https://asc.test/v1/apps/1/appCustomProductPages?cursor=2"}})");
    http->replyJSON(R"({"data":[{"id":"B","attributes":{"name":"Page B"}}]})");
    // The client signs its requests with the test P-256 key; the fake transport ignores the token
    // and just answers in order.
    const ASCClient client(ASCCredentials{"issuer", "KEY", test::readTestData("searchads/test-p256-private.pem")},
                           http, Url("https://asc.test"));

    sync(client.customProductPages(1));
    EXPECT_EQ(pages(app).size(), 2u);
    EXPECT_EQ(assignments().at("beta"), "B");

    // A next link elsewhere is not followed, so nothing stored is taken for gone.
    http->replyJSON(R"({"data":[{"id":"A","attributes":{"name":"Page A"}}],
                        "links":{"next":"https://elsewhere.test/v1/apps/1/appCustomProductPages?cursor=2"}})");
    // The fetch stops at the foreign next link and B is kept. So the truncated list is not taken
    // as complete.
    sync(client.customProductPages(1));
    EXPECT_EQ(pages(app).size(), 2u);
    EXPECT_EQ(assignments().at("beta"), "B");
}

} // namespace
