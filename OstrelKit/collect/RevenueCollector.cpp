/*
 * Collects the daily revenue of a stored app from a RevenueSource into revenueDay rows.
 * collectionWindow picks the days to ask for from the newest stored day. A range call stores each
 * returned day inside from..to, while a single-day call sums all returned values into one row.
 * Both reject an app without an id before any request and report (1, 0) once written.
 */
#include "OstrelKit/collect/RevenueCollector.h"

#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/RevenueDay.h"
#include "OstrelKit/store/StoredAmount.h"

#include <limits>
#include <stdexcept>
#include <vector>

namespace ostrel {

namespace {

// The longest window asked for: the first collection of an app, and the most of a gap filled.
constexpr int kMaxWindowDays = 30;

// Thrown before the source is asked, so an unstored app sends no request.
std::int64_t storedID(const TrackedApp& app)
{
    if (!app.id)
        throw std::invalid_argument("Revenue can only be collected for a stored app");
    return *app.id;
}

} // namespace

RevenueCollector::RevenueCollector(AppDatabase db, std::shared_ptr<RevenueSource> source)
    : m_db(std::move(db)), m_source(std::move(source))
{
}

std::pair<std::string, std::string>
RevenueCollector::collectionWindow(const std::optional<std::string>& newestStoredDay, TimePoint now)
{
    // The earliest of the last 30 days after the newest stored one; day strings order as text.
    int daysBack = kMaxWindowDays;
    // With no stored day the window is utcDaysAgo(30) to utcDaysAgo(1). If the newest stored day
    // is utcDaysAgo(3), the loop stops at 2 and asks utcDaysAgo(2)..utcDaysAgo(1). If the newest
    // is utcDaysAgo(1), it stops at 1 and that day is asked again.
    while (daysBack > 1 && newestStoredDay && utcDaysAgo(daysBack, now) <= *newestStoredDay)
        --daysBack;
    return {utcDaysAgo(daysBack, now), utcDaysAgo(1, now)};
}

std::optional<std::string> RevenueCollector::newestStoredDay(std::int64_t appID) const
{
    return m_db.read([&](Database& db) {
        return db.fetchOne<std::string>("SELECT day FROM revenueDay WHERE appID = ? ORDER BY day DESC LIMIT 1", appID);
    });
}

CollectionSummary RevenueCollector::collect(const TrackedApp& app, const std::string& from, const std::string& to,
                                            std::stop_token stop) const
{
    // Equal ends take the single-day path, which sums every returned value instead of storing them
    // one by one.
    if (from == to)
        return collect(app, from, stop);
    const std::int64_t appID = storedID(app);
    const std::vector<DailyRevenue> days = m_source->dailyRevenue(app.bundleID, from, to, stop);
    m_db.write([&](Database& db) {
        for (const DailyRevenue& value : days) {
            // Days the source returns outside the range are dropped. A day returned twice ends as
            // its later value through upsert.
            if (value.day < from || value.day > to)
                continue;
            RevenueDay row{std::nullopt, appID, value.day, storedAmountText(value.revenue), value.payingUsers};
            upsert(db, row);
        }
    });
    return {1, 0};
}

CollectionSummary RevenueCollector::collect(const TrackedApp& app, const std::string& date, std::stop_token stop) const
{
    const std::int64_t appID = storedID(app);
    const std::vector<DailyRevenue> values = m_source->dailyRevenue(app.bundleID, date, date, stop);
    // An empty reply writes nothing but still counts as a success.
    if (values.empty())
        return {1, 0};
    Decimal revenue;
    std::int64_t payingUsers = 0;
    for (const DailyRevenue& value : values) {
        revenue = revenue + value.revenue;
        // Saturates rather than wrapping on absurd figures.
        if (__builtin_add_overflow(payingUsers, value.payingUsers, &payingUsers))
            payingUsers = value.payingUsers < 0 ? std::numeric_limits<std::int64_t>::min()
                                                : std::numeric_limits<std::int64_t>::max();
    }
    // The upsert replaces any figures already stored for this app and date.
    m_db.write([&](Database& db) {
        RevenueDay row{std::nullopt, appID, date, storedAmountText(revenue), payingUsers};
        upsert(db, row);
    });
    return {1, 0};
}

} // namespace ostrel
