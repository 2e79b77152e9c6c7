#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/collect/CollectionSummary.h"
#include "OstrelKit/revenue/RevenueSource.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/TrackedApp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace ostrel {

// Stores an own app's daily revenue from a revenue source as revenueDay rows, one per UTC day.
// Rows are upserted, so collecting a day again replaces its figures with the source's current
// ones. Each call writes its rows in one transaction: all or none. Keeps no state between calls.
class RevenueCollector {
public:
    RevenueCollector(AppDatabase db, std::shared_ptr<RevenueSource> source);

    // The days to ask for, given the newest day the app has a row for: from the day after it (at
    // most 30 days ago; 30 days ago without rows) through yesterday, so days missed while the
    // program was not running are fetched, in one range. When that day is yesterday or later, the
    // window is yesterday alone. The current UTC day is never asked for.
    static std::pair<std::string, std::string> collectionWindow(const std::optional<std::string>& newestStoredDay,
                                                                TimePoint now);

    // The newest day the app has a row for, or nullopt without rows. Throws DatabaseError.
    std::optional<std::string> newestStoredDay(std::int64_t appID) const;

    // When from equals to, exactly collect(app, from, stop). Otherwise asks the source for the
    // range and upserts every returned day from `from` to `to` (compared as text); days outside
    // are skipped. The app must be stored (its id set; std::invalid_argument otherwise).
    // Returns succeeded 1, failed 0 however many rows were written; the source's and the
    // database's errors are thrown, and then nothing is written.
    CollectionSummary collect(const TrackedApp& app, const std::string& from, const std::string& to,
                              std::stop_token stop = {}) const;

    // Asks the source for the one day and stores the sum of everything it returns under `date`,
    // whatever days the values carry. An empty answer writes nothing and leaves a stored row as it
    // was. Returns succeeded 1, failed 0; errors as above.
    CollectionSummary collect(const TrackedApp& app, const std::string& date, std::stop_token stop = {}) const;

private:
    AppDatabase m_db;
    std::shared_ptr<RevenueSource> m_source;
};

} // namespace ostrel
