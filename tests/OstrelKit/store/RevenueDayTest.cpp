/*
 * Tests RevenueDay, one row of revenue figures for an app and a day: an upsert for a day that is
 * already stored keeps that row's id and replaces its figures, and deleting the app removes its
 * days. Revenue is stored as text, and revenueDecimal() parses it exactly or throws.
 */
#include "OstrelKit/store/RevenueDay.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ostrel;

namespace {

TEST(RevenueDay, UpsertReplacesTheDaysFiguresAndKeepsItsId)
{
    const AppDatabase database = AppDatabase::inMemory();
    database.write([](Database& db) {
        TrackedApp app{.appStoreID = 1, .name = "Notes", .isMine = true};
        insert(db, app);
        RevenueDay first{std::nullopt, *app.id, "2024-05-01", "1.50", 3};
        upsert(db, first);
        RevenueDay again{std::nullopt, *app.id, "2024-05-01", "2", 4};
        // A second upsert for the same app and day collides with the first, so `again` takes
        // first's id and its "2" and 4 replace "1.50" and 3.
        upsert(db, again);
        EXPECT_EQ(again.id, first.id);
        RevenueDay nextDay{std::nullopt, *app.id, "2024-05-02", "0", 0};
        upsert(db, nextDay);
        EXPECT_NE(nextDay.id, first.id);

        EXPECT_EQ(fetchAll<RevenueDay>(db),
                  (std::vector<RevenueDay>{{first.id, *app.id, "2024-05-01", "2", 4}, nextDay}));

        // Deleting the app removes its revenue days as well, so the count is 0.
        deleteRecord<TrackedApp>(db, *app.id);
        EXPECT_EQ(fetchCount<RevenueDay>(db), 0);
    });
}

TEST(RevenueDay, RevenueTextReadsAsAnExactDecimal)
{
    EXPECT_EQ(RevenueDay{.revenue = "1234.56"}.revenueDecimal(), *Decimal::parse("1234.56"));
    // The empty text, letters, a comma as the decimal point and a currency sign each make
    // revenueDecimal throw DecodingError.
    for (const char* text : {"", "abc", "1,5", "$3"})
        EXPECT_THROW(RevenueDay{.revenue = text}.revenueDecimal(), DecodingError) << text;
}

} // namespace
