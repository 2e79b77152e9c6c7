#include "OstrelKit/store/ReviewFeed.h"

#include "OstrelKit/store/Database.h"

#include <tuple>

namespace ostrel {

bool isCollected(Database& db, std::int64_t appID, std::string_view storefront)
{
    return db
        .fetchOne<std::int64_t>("SELECT 1 FROM \"reviewFeed\" WHERE \"appID\" = ? AND \"storefront\" = ?", appID,
                                std::string(storefront))
        .has_value();
}

bool markCollected(Database& db, const ReviewFeed& feed)
{
    db.execute("DELETE FROM \"reviewBacklog\" WHERE \"appID\" = ? AND \"storefront\" = ?", feed.appID, feed.storefront);
    // Two passes may collect the same feed at once; the first record stands.
    db.execute("INSERT INTO \"reviewFeed\" (\"appID\", \"storefront\", \"firstCollectedAt\")\n"
               "SELECT ?, ?, ? WHERE EXISTS (SELECT 1 FROM \"trackedApp\" WHERE \"id\" = ?)\n"
               "ON CONFLICT (\"appID\", \"storefront\") DO NOTHING",
               feed.appID, feed.storefront, feed.firstCollectedAt, feed.appID);
    return db.changes() > 0;
}

std::int64_t countUnfinishedPass(Database& db, std::int64_t appID, std::string_view storefront)
{
    const std::string store(storefront);
    // A feed another pass has just collected, or whose app is gone, counts nothing.
    return db
        .fetchOne<std::int64_t>(
            "INSERT INTO \"reviewBacklog\" (\"appID\", \"storefront\", \"unfinishedPasses\")\n"
            "SELECT ?, ?, 1 WHERE EXISTS (SELECT 1 FROM \"trackedApp\" WHERE \"id\" = ?)\n"
            "  AND NOT EXISTS (SELECT 1 FROM \"reviewFeed\" WHERE \"appID\" = ? AND \"storefront\" = ?)\n"
            "ON CONFLICT (\"appID\", \"storefront\") DO UPDATE SET \"unfinishedPasses\" = \"unfinishedPasses\" + 1\n"
            "RETURNING \"unfinishedPasses\"",
            appID, store, appID, appID, store)
        .value_or(0);
}

void holdForAnnouncement(Database& db, std::int64_t reviewRowID)
{
    db.execute("INSERT INTO \"unannouncedReview\" (\"reviewID\") VALUES (?) ON CONFLICT DO NOTHING", reviewRowID);
}

std::vector<UnannouncedReviews> takeUnannouncedReviews(Database& db)
{
    std::vector<UnannouncedReviews> held;
    for (auto& [appID, name, isMine, count, ratingSum] :
         db.fetchAll<std::tuple<std::int64_t, std::string, bool, std::int64_t, double>>(
             "SELECT a.\"id\", a.\"name\", a.\"isMine\", COUNT(*), TOTAL(r.\"rating\")\n"
             "FROM \"unannouncedReview\" u\n"
             "JOIN \"review\" r ON r.\"id\" = u.\"reviewID\"\n"
             "JOIN \"trackedApp\" a ON a.\"id\" = r.\"appID\"\n"
             "GROUP BY a.\"id\" ORDER BY a.\"id\""))
        held.push_back(
            {.appID = appID, .appName = std::move(name), .isMine = isMine, .count = count, .ratingSum = ratingSum});
    db.execute("DELETE FROM \"unannouncedReview\"");
    return held;
}

} // namespace ostrel
