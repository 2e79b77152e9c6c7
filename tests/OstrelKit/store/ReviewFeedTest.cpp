#include "OstrelKit/store/ReviewFeed.h"

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// Passes that overlap mark the same feed twice, and an app may be removed while its feeds load:
// neither may fail the write that marks the other feeds.
TEST(ReviewFeedTest, MarkingKeepsTheFirstDateAndPassesOverARemovedApp)
{
    const AppDatabase database = AppDatabase::inMemory();
    const TimePoint first = makeUTC(2024, 6, 1, 9, 0, 0, 125);
    const TimePoint later = first + std::chrono::hours(1);
    database.write([&](Database& db) {
        TrackedApp app{.appStoreID = 100, .name = "Notes"};
        insert(db, app);
        EXPECT_TRUE(markCollected(db, {*app.id, "us", first}));
        EXPECT_FALSE(markCollected(db, {*app.id, "us", later}));
        EXPECT_TRUE(markCollected(db, {*app.id, "de", later}));
        EXPECT_FALSE(markCollected(db, {*app.id + 1, "us", later}));
    });
    EXPECT_EQ(database.read([](Database& db) { return Query<ReviewFeed>().order("storefront").fetchAll(db); }),
              (std::vector<ReviewFeed>{{1, "de", later}, {1, "us", first}}));
}

// Unfinished passes are counted per feed until the feed is collected, which forgets them; a feed
// collected already or of an app removed meanwhile counts none and fails no write.
TEST(ReviewFeedTest, UnfinishedPassesCountPerFeedUntilItIsCollected)
{
    const AppDatabase database = AppDatabase::inMemory();
    const TimePoint now = makeUTC(2024, 6, 1, 9);
    database.write([&](Database& db) {
        TrackedApp app{.appStoreID = 100, .name = "Notes"};
        insert(db, app);
        EXPECT_EQ(countUnfinishedPass(db, *app.id, "us"), 1);
        EXPECT_EQ(countUnfinishedPass(db, *app.id, "us"), 2);
        EXPECT_EQ(countUnfinishedPass(db, *app.id, "de"), 1);
        EXPECT_EQ(countUnfinishedPass(db, *app.id + 1, "us"), 0);

        markCollected(db, {*app.id, "us", now});
        EXPECT_EQ(countUnfinishedPass(db, *app.id, "us"), 0);
        EXPECT_EQ(db.fetchColumn<std::string>("SELECT storefront FROM reviewBacklog"), std::vector<std::string>{"de"});
    });
}

} // namespace
} // namespace ostrel
