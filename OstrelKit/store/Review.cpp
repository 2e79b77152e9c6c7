#include "OstrelKit/store/Review.h"

#include "OstrelKit/store/Record.h"

namespace ostrel {

bool insertIfNew(Database& db, Review& review)
{
    // Not INSERT OR IGNORE, which would also pass over NOT NULL and other constraint failures.
    static const std::string sql = detail::insertSQL<Review>(ConflictResolution::abort)
        + " ON CONFLICT (\"appID\", \"storefront\", \"reviewID\") DO NOTHING";
    Statement statement = db.prepare(sql);
    detail::bindAllColumns(statement, review);
    statement.execute();
    if (db.changes() == 0)
        return false;
    review.id = db.lastInsertRowID();
    return true;
}

} // namespace ostrel
