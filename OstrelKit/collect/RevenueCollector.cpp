#include "OstrelKit/collect/RevenueCollector.h"

#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/RevenueDay.h"

#include <limits>
#include <stdexcept>
#include <vector>

namespace ostrel {

namespace {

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

std::pair<std::string, std::string> RevenueCollector::collectionWindow(bool hasExistingRows, TimePoint now)
{
    std::string end = utcDaysAgo(1, now);
    std::string start = hasExistingRows ? end : utcDaysAgo(30, now);
    return {std::move(start), std::move(end)};
}

CollectionSummary RevenueCollector::collect(const TrackedApp& app, const std::string& from, const std::string& to,
                                            std::stop_token stop) const
{
    if (from == to)
        return collect(app, from, stop);
    const std::int64_t appID = storedID(app);
    const std::vector<DailyRevenue> days = m_source->dailyRevenue(app.bundleID, from, to, stop);
    m_db.write([&](Database& db) {
        for (const DailyRevenue& value : days) {
            if (value.day < from || value.day > to)
                continue;
            RevenueDay row{std::nullopt, appID, value.day, value.revenue.toString(), value.payingUsers};
            upsert(db, row);
        }
    });
    return {1, 0};
}

CollectionSummary RevenueCollector::collect(const TrackedApp& app, const std::string& date, std::stop_token stop) const
{
    const std::int64_t appID = storedID(app);
    const std::vector<DailyRevenue> values = m_source->dailyRevenue(app.bundleID, date, date, stop);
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
    m_db.write([&](Database& db) {
        RevenueDay row{std::nullopt, appID, date, revenue.toString(), payingUsers};
        upsert(db, row);
    });
    return {1, 0};
}

} // namespace ostrel
