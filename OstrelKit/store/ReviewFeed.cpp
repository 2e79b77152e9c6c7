/*
 * Keeps stored reviews on the unannouncedReview list until a pass takes them, then hands them out
 * summed per app and empties the list.
 */
#include "OstrelKit/store/ReviewFeed.h"

#include "OstrelKit/store/Database.h"

#include <tuple>

namespace ostrel {

void holdForAnnouncement(Database& db, std::int64_t reviewRowID)
{
    // A row that would break any unique constraint of the table is skipped instead of throwing.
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
    // Deletes every held row, including any whose review or app no longer joins, so the next call
    // starts from an empty list.
    db.execute("DELETE FROM \"unannouncedReview\"");
    return held;
}

} // namespace ostrel
