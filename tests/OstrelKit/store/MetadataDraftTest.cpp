/*
 * Checks that drafts are kept one per app and storefront, that a second upsert for the same pair
 * replaces the whole row, and that deleting the app takes its drafts with it.
 */
#include "OstrelKit/store/MetadataDraft.h"

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

TEST(MetadataDraft, IsOnePerAppAndMarketRewrittenWholeAndGoesWithItsApp)
{
    AppDatabase database = AppDatabase::inMemory();
    const std::int64_t app = database.write([](Database& db) {
        TrackedApp tracked{.appStoreID = 1, .name = "App", .isMine = true};
        insert(db, tracked);
        return *tracked.id;
    });
    const auto fetch = [&](const char* storefront) {
        return database.read([&](Database& db) { return MetadataDraft::fetchOne(db, app, storefront); });
    };
    EXPECT_EQ(fetch("us"), std::nullopt);

    database.write([&](Database& db) {
        upsert(db, MetadataDraft{app, "us", "Photo Lab", "Edit fast", "photo,edit"});
        upsert(db, MetadataDraft{app, "de", "Fotolabor", "", ""});
        // Same app and "us" as the first upsert, so this replaces that row, and "Edit fast"
        // becomes empty rather than kept.
        upsert(db, MetadataDraft{app, "us", "Photo Lab Pro", "", "photo"});
    });
    EXPECT_EQ(fetch("us"), (MetadataDraft{app, "us", "Photo Lab Pro", "", "photo"}));
    EXPECT_EQ(fetch("de"), (MetadataDraft{app, "de", "Fotolabor", "", ""}));
    // Storefront lookup matches exactly, so "US" does not find the "us" draft.
    EXPECT_EQ(fetch("US"), std::nullopt);

    // Only the app row is deleted here; the check below shows its drafts went with it.
    database.write([&](Database& db) { deleteRecord<TrackedApp>(db, app); });
    EXPECT_EQ(fetch("us"), std::nullopt);
}

} // namespace
