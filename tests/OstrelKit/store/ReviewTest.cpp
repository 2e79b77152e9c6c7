/*
 * Tests insertIfNew on Review: a record that collides with a stored review's unique key is skipped
 * and returns false, leaves its id unset and leaves the stored row as it was. The key includes the
 * storefront, so the same reviewID in another storefront is stored as a new row. Failures of other
 * constraints are not skipped: a review whose app does not exist still throws.
 */
#include "OstrelKit/store/Review.h"

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(ReviewTest, InsertIfNewPassesOverTheUniqueKeyAlone)
{
    AppDatabase database = AppDatabase::inMemory();
    database.write([](Database& db) {
        TrackedApp app{.appStoreID = 100, .name = "Notes"};
        insert(db, app);
        Review review{.appID = *app.id,
                      .storefront = "us",
                      .reviewID = "r1",
                      .author = "Sam",
                      .rating = 5,
                      .title = "Good",
                      .body = "Yes",
                      .updatedAt = makeUTC(2024, 2, 29, 23, 59, 59, 999),
                      .fetchedAt = makeUTC(2024, 3, 1)};

        Review first = review;
        ASSERT_TRUE(insertIfNew(db, first));
        ASSERT_TRUE(first.id);
        // The review has no version value and its dates carry milliseconds; both survive the round
        // trip.
        EXPECT_EQ(fetchOne<Review>(db, *first.id), first); // NULL version and millisecond dates round-trip

        Review again = review;
        again.title = "Changed";
        // Only the title differs, which still counts as the same review, so the stored "Good"
        // title stays.
        EXPECT_FALSE(insertIfNew(db, again));
        EXPECT_FALSE(again.id);
        EXPECT_EQ(fetchOne<Review>(db, *first.id), first);

        Review otherStorefront = review;
        otherStorefront.storefront = "de";
        EXPECT_TRUE(insertIfNew(db, otherStorefront));

        Review orphan = review;
        orphan.appID = *app.id + 1;
        try {
            // A foreign key failure is not a unique collision, so insertIfNew throws instead of
            // returning false.
            insertIfNew(db, orphan);
            ADD_FAILURE() << "a review of no app must fail";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.extendedResultCode(), sqlite_code::constraintForeignKey);
        }
    });
}

} // namespace
} // namespace ostrel
