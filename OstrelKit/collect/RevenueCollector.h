#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/collect/CollectionSummary.h"
#include "OstrelKit/revenue/RevenueSource.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/TrackedApp.h"

#include <memory>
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

    // The days to ask for: (30 days ago, yesterday) for an app without rows, else (yesterday,
    // yesterday). The current UTC day is never asked for.
    static std::pair<std::string, std::string> collectionWindow(bool hasExistingRows, TimePoint now);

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
