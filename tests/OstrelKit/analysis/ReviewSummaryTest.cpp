/*
 * Checks reviewSummary, which counts an app's reviews, averages their ratings and counts those
 * updated in the seven days up to a given now. It also checks recentReviews, which lists an app's
 * newest reviews up to a limit. Each review gets a fresh review id from a counter and is fetched
 * at the fixed now, which carries milliseconds.
 */
#include "OstrelKit/analysis/ReviewSummary.h"

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

class ReviewSummaryTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_db.write([&](Database& db) {
            TrackedApp app{.appStoreID = 100, .name = "Mine", .isMine = true};
            insert(db, app);
            m_appID = *app.id;
            TrackedApp other{.appStoreID = 200, .name = "Theirs"};
            insert(db, other);
            m_otherID = *other.id;
        });
    }

    // A counter gives every review a distinct reviewID.
    void addReview(std::int64_t appID, std::int64_t rating, TimePoint updatedAt, std::string storefront = "us")
    {
        m_db.write([&](Database& db) {
            Review review{.appID = appID,
                          .storefront = std::move(storefront),
                          .reviewID = std::to_string(++m_nextID),
                          .author = "Sam",
                          .rating = rating,
                          .updatedAt = updatedAt,
                          .fetchedAt = m_now};
            insert(db, review);
        });
    }

    ReviewSummary summary() const
    {
        return m_db.read([&](Database& db) { return reviewSummary(db, m_appID, m_now); });
    }

    AppDatabase m_db = AppDatabase::inMemory();
    std::int64_t m_appID = 0;
    std::int64_t m_otherID = 0;
    int m_nextID = 0;
    // Now has 500 ms, so a boundary one second off lands clearly on one side.
    const TimePoint m_now = makeUTC(2024, 3, 1, 12, 0, 0, 500);
};

// Another app's review counts for nothing: count, average and recent count are all zero.
TEST_F(ReviewSummaryTest, NoReviewsGiveZeros)
{
    addReview(m_otherID, 5, m_now);
    EXPECT_EQ(summary(), (ReviewSummary{0, 0, 0}));
}

TEST_F(ReviewSummaryTest, CountsEveryStorefrontAndTheLastSevenDaysInclusive)
{
    // The stored dates keep milliseconds, so the boundary is exact.
    addReview(m_appID, 5, m_now - 604800s);      // exactly seven days: counts
    addReview(m_appID, 4, m_now - 604801s, "de"); // a second older: does not
    addReview(m_appID, 1, m_now + 1h);           // dated after now: counts
    addReview(m_appID, 4, m_now - 30 * 24h, "jp");
    addReview(m_otherID, 1, m_now);

    // Four of the app's reviews from three storefronts average (5 + 4 + 1 + 4) / 4 = 3.5; two fall
    // in the seven days (the exact boundary and the future one).
    EXPECT_EQ(summary(), (ReviewSummary{4, 3.5, 2}));
}

TEST_F(ReviewSummaryTest, AverageIsUnroundedAndSurvivesAbsurdRatings)
{
    addReview(m_appID, 5, m_now);
    addReview(m_appID, 4, m_now);
    addReview(m_appID, 4, m_now);
    // Exact equality shows the average is not rounded.
    EXPECT_EQ(summary().average, 13.0 / 3.0);

    // Ratings are stored unchecked; two huge ones must not fail the read.
    addReview(m_appID, INT64_MAX, m_now);
    addReview(m_appID, INT64_MAX, m_now);
    EXPECT_EQ(summary().count, 5);
}

// Since 7 and 250 share no factor, (i * 7) % 250 gives each hour 0 to 249 once. With a limit of
// 200, the result runs newest first from hour 249 down to hour 50. Limits of 0 and -1 both give
// none.
TEST_F(ReviewSummaryTest, RecentReviewsAreTheNewestOfTheApp)
{
    const TimePoint start = makeUTC(2023, 1, 1);
    // Stored out of date order, in two storefronts.
    for (int i = 0; i < 250; ++i)
        addReview(m_appID, 5, start + ((i * 7) % 250) * 1h, i % 2 ? "us" : "de");
    addReview(m_otherID, 5, start + 1000h);

    const auto recent = m_db.read([&](Database& db) { return recentReviews(db, m_appID, 200); });
    ASSERT_EQ(recent.size(), 200u);
    for (std::size_t i = 0; i < recent.size(); ++i) {
        EXPECT_EQ(recent[i].appID, m_appID);
        EXPECT_EQ(recent[i].updatedAt, start + (249 - static_cast<int>(i)) * 1h) << i;
    }
    EXPECT_TRUE(m_db.read([&](Database& db) { return recentReviews(db, m_appID, 0); }).empty());
    EXPECT_TRUE(m_db.read([&](Database& db) { return recentReviews(db, m_appID, -1); }).empty());
}

} // namespace
} // namespace ostrel
