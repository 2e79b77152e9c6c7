/*
 * Tests the generic record helpers (insert, update, upsert, fetchOne, fetchAll, fetchCount,
 * deleteRecord and Query) against an in-memory AppDatabase. Every test body reaches the database
 * only through m_db.write or m_db.read, each of which passes a Database& to a callback and returns
 * what the callback returns. seed() writes one own app and two keywords, so keyword id 1 is
 * "notes". DraftRow and its RecordTraits specialisation show how a plain struct opts in: a table
 * name, a tuple of Column bindings from column name to member, and a primary key whose order sets
 * the argument order of key lookups.
 */
#include "OstrelKit/base/Error.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace ostrel;

// A record keyed by two columns, to exercise the primary-key path of the generic helpers.
struct DraftRow {
    // appID and storefront together are this type's primaryKey, so a lookup passes both values in
    // that order, as in fetchOne<DraftRow>(db, 1, "us").
    std::int64_t appID = 0;
    std::string storefront{};
    std::string title{};
    std::string subtitle{};
    std::string keywordField{};
    // The defaulted comparison covers all five fields, which lets a fetched row be checked against
    // the written one with a single EXPECT_EQ.
    bool operator==(const DraftRow&) const = default;
};

template<>
struct ostrel::RecordTraits<DraftRow> {
    static constexpr std::string_view table = "metadataDraft";
    // Each Column ties a column name to a member pointer; rows are decoded by column name, so the
    // order of entries here need not match the table's own order (see the SELECT * check below).
    static constexpr auto columns = std::tuple{
        Column{"appID", &DraftRow::appID},       Column{"storefront", &DraftRow::storefront},
        Column{"title", &DraftRow::title},       Column{"subtitle", &DraftRow::subtitle},
        Column{"keywordField", &DraftRow::keywordField},
    };
    // The key has no id column, so this type is inserted, updated and deleted by its two key
    // values instead of a generated id.
    static constexpr std::array<std::string_view, 2> primaryKey{"appID", "storefront"};
};

namespace {

class RecordTest : public testing::Test {
protected:
    // One own app (id 1) with keywords "notes" (id 1) and "diary" (id 2) in "us".
    void seed()
    {
        // The app is inserted first because insert fills app.id, which the keywords then use as
        // their appID.
        m_db.write([](Database& db) {
            TrackedApp app{.appStoreID = 100, .name = "Notes", .isMine = true};
            insert(db, app);
            for (const char* text : {"notes", "diary"}) {
                // In a fresh in-memory database the app gets id 1 and the keywords get ids 1 and
                // 2, and the later tests rely on those ids.
                Keyword keyword{.appID = *app.id, .text = text, .storefront = "us"};
                insert(db, keyword);
            }
        });
    }

    // gtest builds a new fixture for each test, so each test starts from an empty database of its
    // own.
    AppDatabase m_db = AppDatabase::inMemory();
};

TEST_F(RecordTest, InsertSetsTheIdAndStoresAbsentFieldsAsNull)
{
    TrackedApp app{.appStoreID = 123, .name = "Notes", .isMine = true};
    m_db.write([&](Database& db) { insert(db, app); });
    // The id is left unset before the insert; insert fills it with the new row id, which is 1 for
    // the first row of an empty table.
    EXPECT_EQ(app.id, 1);
    const auto row = m_db.read([](Database& db) {
        // typeof shows how each value is stored: isMine as the integer 1, and iconURL and bundleID
        // as NULL because the app left them unset.
        return db.fetchOne<std::tuple<std::int64_t, std::string, std::string, std::string>>(
            "SELECT appStoreID, typeof(isMine) || ':' || isMine, typeof(iconURL), typeof(bundleID) FROM trackedApp");
    });
    EXPECT_EQ(row, std::make_tuple(std::int64_t{123}, std::string("integer:1"), std::string("null"), std::string("null")));
}

TEST_F(RecordTest, AFailedInsertThrowsAndLeavesTheIdAbsent)
{
    m_db.write([](Database& db) {
        TrackedApp first{.appStoreID = 123, .name = "Notes"};
        insert(db, first);
    });
    TrackedApp second{.appStoreID = 123, .name = "Notes again"};
    try {
        // appStoreID 123 is already taken, so the DatabaseError thrown by insert leaves the write
        // and reaches the catch.
        m_db.write([&](Database& db) { insert(db, second); });
        FAIL() << "a second app with the same App Store id went in";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.isUniqueViolation());
    }
    // The id is only filled after a successful insert, so a failed insert leaves it unset.
    EXPECT_EQ(second.id, std::nullopt);
}

TEST_F(RecordTest, InsertOrIgnoreSkipsACollisionQuietly)
{
    seed();
    Keyword again{.appID = 1, .text = "notes", .storefront = "us", .difficulty = 9};
    // With ConflictResolution::ignore a collision makes insert return false instead of throwing,
    // and the stored row keeps its NULL difficulty rather than taking 9.
    const bool inserted = m_db.write([&](Database& db) { return insert(db, again, ConflictResolution::ignore); });
    EXPECT_FALSE(inserted);
    EXPECT_EQ(again.id, std::nullopt);
    EXPECT_EQ(m_db.read([](Database& db) { return fetchOne<Keyword>(db, 1); })->difficulty, std::nullopt);
}

TEST_F(RecordTest, RecordsRoundTripEveryFieldByColumnName)
{
    seed();
    // Raw SQL adds a page row so that the keyword's cppPageID "page-1" refers to a page that
    // exists.
    m_db.write([](Database& db) { db.execute("INSERT INTO cppPage (id, appID, name) VALUES ('page-1', 1, 'P')"); });
    Keyword keyword{.appID = 1,
                    .text = "journal",
                    .storefront = "de",
                    .difficulty = 7,
                    .lastVerdict = "money_pit",
                    .popularity = 4,
                    .relevance = 5,
                    .cppPageID = "page-1"};
    // An absent rank and a time with milliseconds check that NULL and the millisecond text form
    // "2024-03-09 14:05:07.250" survive the round trip.
    RankSnapshot snapshot{.keywordID = 1, .appID = 1, .rank = std::nullopt, .fetchedAt = makeUTC(2024, 3, 9, 14, 5, 7, 250)};
    m_db.write([&](Database& db) {
        insert(db, keyword);
        insert(db, snapshot);
    });
    m_db.read([&](Database& db) {
        EXPECT_EQ(fetchOne<Keyword>(db, *keyword.id), keyword);
        // "SELECT *" gives the table's column order (cppPageID before relevance) and an extra column.
        EXPECT_EQ(db.fetchOne<Keyword>("SELECT *, 42 AS extra FROM keyword WHERE id = ?", *keyword.id), keyword);
        EXPECT_EQ(fetchOne<RankSnapshot>(db, *snapshot.id), snapshot);
        EXPECT_EQ(db.fetchOne<std::string>("SELECT typeof(rank) || ' ' || fetchedAt FROM rankSnapshot"),
                  "null 2024-03-09 14:05:07.250");
    });
}

TEST_F(RecordTest, DecodingNeedsTheColumnsOfRequiredFieldsOnly)
{
    seed();
    m_db.read([](Database& db) {
        // Optional fields whose columns the SELECT leaves out decode as absent; leaving out
        // storefront, a required field, makes decoding throw DecodingError.
        const auto partial = db.fetchOne<Keyword>("SELECT id, appID, text, storefront FROM keyword WHERE id = 1");
        EXPECT_EQ(partial, (Keyword{.id = 1, .appID = 1, .text = "notes", .storefront = "us"}));
        EXPECT_THROW(db.fetchOne<Keyword>("SELECT id, appID, text FROM keyword"), DecodingError);
    });
}

TEST_F(RecordTest, UpdateWritesEveryColumnIncludingAbsentOnes)
{
    seed();
    m_db.write([](Database& db) {
        auto keyword = *fetchOne<Keyword>(db, 1);
        keyword.popularity = 4;
        keyword.difficulty = 2;
        // update writes every column, so setting popularity back to absent stores NULL and does
        // not keep the 4; the check then reads "null 2".
        EXPECT_TRUE(update(db, keyword));
        keyword.popularity = std::nullopt;
        EXPECT_TRUE(update(db, keyword));
        EXPECT_EQ(db.fetchOne<std::string>("SELECT typeof(popularity) || ' ' || difficulty FROM keyword WHERE id = 1"),
                  "null 2");

        Keyword missing{.id = 99, .appID = 1, .text = "x", .storefront = "us"};
        // A missing row makes update return false, while a record without an id is rejected with
        // std::invalid_argument.
        EXPECT_FALSE(update(db, missing));
        Keyword unsaved{.appID = 1, .text = "x", .storefront = "us"};
        EXPECT_THROW(update(db, unsaved), std::invalid_argument);
    });
}

TEST_F(RecordTest, UpsertKeepsTheRowIdAndTakesEveryOtherValue)
{
    seed();
    m_db.write([](Database& db) {
        Keyword colliding{.appID = 1, .text = "notes", .storefront = "us", .difficulty = 3, .popularity = 2};
        // The conflict columns name the unique key; the colliding row keeps id 1 and takes every
        // other value from the record, and the record's id is set to 1.
        upsert(db, colliding, {"appID", "text", "storefront"});
        EXPECT_EQ(colliding.id, 1);
        EXPECT_EQ(fetchOne<Keyword>(db, 1), colliding);

        Keyword fresh{.appID = 1, .text = "planner", .storefront = "us"};
        upsert(db, fresh, {"appID", "text", "storefront"});
        ASSERT_TRUE(fresh.id);
        EXPECT_EQ(fetchOne<Keyword>(db, *fresh.id), fresh);
        // The two seeded keywords plus "planner" make 3.
        EXPECT_EQ(fetchCount<Keyword>(db), 3);

        // A conflict column name that is not one of the record's columns is rejected with
        // std::invalid_argument.
        EXPECT_THROW(upsert(db, fresh, {"appID", "text; DROP TABLE keyword"}), std::invalid_argument);
    });
}

TEST_F(RecordTest, RecordsWithACompositeKey)
{
    seed();
    m_db.write([](Database& db) {
        DraftRow draft{.appID = 1, .storefront = "us", .title = "Notes"};
        insert(db, draft);
        draft.subtitle = "Write it down";
        EXPECT_TRUE(update(db, draft));
        // update finds the row by its two key values, so no id is needed.
        EXPECT_EQ(fetchOne<DraftRow>(db, 1, "us"), draft);

        DraftRow replacement{.appID = 1, .storefront = "us", .title = "Notes Pro", .keywordField = "notes,pro"};
        upsert(db, replacement, {"appID", "storefront"});
        // The upsert replaced the single row, so subtitle is now empty again, taken from the
        // replacement's default.
        EXPECT_EQ(fetchAll<DraftRow>(db), std::vector<DraftRow>{replacement});
        EXPECT_TRUE(deleteRecord<DraftRow>(db, 1, "us"));
        EXPECT_EQ(fetchCount<DraftRow>(db), 0);
    });
}

TEST_F(RecordTest, QueriesFilterOrderLimitCountUpdateAndDelete)
{
    seed();
    m_db.write([](Database& db) {
        for (int i = 0; i < 5; ++i) {
            // With i from 0 to 4, keyword 1 gets ranks 1, 3 and 5 on January 1, 3 and 5, and
            // keyword 2 gets ranks 2 and 4 on January 2 and 4.
            RankSnapshot snapshot{.keywordID = 1 + i % 2, .appID = 1, .rank = i + 1, .fetchedAt = makeUTC(2024, 1, 1 + i)};
            insert(db, snapshot);
        }
    });
    m_db.write([](Database& db) {
        const auto ofKeyword1 = Query<RankSnapshot>().filter("keywordID = ?", 1);
        EXPECT_EQ(ofKeyword1.fetchCount(db), 3);
        // filter returns a new query and leaves ofKeyword1 as it was; the two conditions combine,
        // which keeps ranks 3 and 5 (January 3 and 5), newest first.
        const auto newest = ofKeyword1.filter("fetchedAt >= ?", makeUTC(2024, 1, 2)).order("fetchedAt DESC").fetchAll(db);
        ASSERT_EQ(newest.size(), 2u);
        EXPECT_EQ(newest[0].rank, 5);
        EXPECT_EQ(newest[1].rank, 3);
        EXPECT_EQ(ofKeyword1.order("rank").fetchOne(db)->rank, 1);
        // limit(2, 1) skips one of the three matching rows and keeps at most two, so the count is
        // 2.
        EXPECT_EQ(ofKeyword1.order("rank").limit(2, 1).fetchCount(db), 2);

        // Assignment arguments bind before filter arguments.
        EXPECT_EQ(ofKeyword1.filter("rank > ?", 1).updateAll(db, "rank = ?", nullptr), 2);
        EXPECT_EQ(Query<RankSnapshot>().filter("rank IS NULL").fetchCount(db), 2);

        // The oldest snapshot (January 1, keyword 1) is deleted, which leaves 4; keyword 2's two
        // rows then go, which leaves keyword 1's two NULL-rank rows.
        EXPECT_EQ(Query<RankSnapshot>().order("fetchedAt").limit(1).deleteAll(db), 1);
        EXPECT_EQ(Query<RankSnapshot>().fetchCount(db), 4);
        EXPECT_EQ(Query<RankSnapshot>().filter("keywordID = ?", 2).deleteAll(db), 2);
        EXPECT_EQ(fetchCount<RankSnapshot>(db), 2);
        // Deleting keyword 1 also removes its remaining snapshots, so the count drops to 0.
        EXPECT_TRUE(deleteRecord<Keyword>(db, 1));
        EXPECT_EQ(fetchCount<RankSnapshot>(db), 0); // cascade
    });
}

} // namespace
