#include "OstrelKit/store/ReviewFeed.h"

#include "OstrelKit/store/Database.h"

namespace ostrel {

bool markCollected(Database& db, const ReviewFeed& feed)
{
    // Two passes may collect the same feed at once; the first record stands.
    db.execute("INSERT INTO \"reviewFeed\" (\"appID\", \"storefront\", \"firstCollectedAt\")\n"
               "SELECT ?, ?, ? WHERE EXISTS (SELECT 1 FROM \"trackedApp\" WHERE \"id\" = ?)\n"
               "ON CONFLICT (\"appID\", \"storefront\") DO NOTHING",
               feed.appID, feed.storefront, feed.firstCollectedAt, feed.appID);
    return db.changes() > 0;
}

} // namespace ostrel
