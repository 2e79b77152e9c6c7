#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/DatabaseError.h"

#include <gtest/gtest.h>

#include <ostream>
#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace ostrel;

namespace {

// The schema after "v25", written out: one line per column, index, foreign key and trigger.
struct ExpectedColumn {
    const char* table;
    const char* name;
    const char* type;
    bool notNull;
    const char* defaultValue; // as SQLite reports it; nullptr for none
    int primaryKey;           // position in the primary key, 0 when not part of it
};

const ExpectedColumn kColumns[] = {
    {"trackedApp", "id", "INTEGER", false, nullptr, 1},
    {"trackedApp", "appStoreID", "INTEGER", true, nullptr, 0},
    {"trackedApp", "name", "TEXT", true, nullptr, 0},
    {"trackedApp", "isMine", "BOOLEAN", true, "0", 0},
    {"trackedApp", "iconURL", "TEXT", false, nullptr, 0},
    {"trackedApp", "bundleID", "TEXT", false, nullptr, 0},

    {"keyword", "id", "INTEGER", false, nullptr, 1},
    {"keyword", "appID", "INTEGER", true, nullptr, 0},
    {"keyword", "text", "TEXT", true, nullptr, 0},
    {"keyword", "storefront", "TEXT", true, nullptr, 0},
    {"keyword", "difficulty", "INTEGER", false, nullptr, 0},
    {"keyword", "lastVerdict", "TEXT", false, nullptr, 0},
    {"keyword", "popularity", "INTEGER", false, nullptr, 0},
    {"keyword", "cppPageID", "TEXT", false, nullptr, 0},
    {"keyword", "relevance", "INTEGER", false, nullptr, 0},
    {"keyword", "snapshotCount", "INTEGER", true, "0", 0},

    {"rankSnapshot", "id", "INTEGER", false, nullptr, 1},
    {"rankSnapshot", "keywordID", "INTEGER", true, nullptr, 0},
    {"rankSnapshot", "appID", "INTEGER", true, nullptr, 0},
    {"rankSnapshot", "rank", "INTEGER", false, nullptr, 0},
    {"rankSnapshot", "fetchedAt", "DATETIME", true, nullptr, 0},

    {"asaAccount", "id", "INTEGER", false, nullptr, 1},
    {"asaAccount", "orgID", "INTEGER", true, nullptr, 0},

    {"keywordMetricDay", "id", "INTEGER", false, nullptr, 1},
    {"keywordMetricDay", "orgID", "INTEGER", true, "0", 0},
    {"keywordMetricDay", "appID", "INTEGER", true, nullptr, 0},
    {"keywordMetricDay", "campaignID", "INTEGER", true, nullptr, 0},
    {"keywordMetricDay", "keywordText", "TEXT", true, nullptr, 0},
    {"keywordMetricDay", "storefront", "TEXT", true, nullptr, 0},
    {"keywordMetricDay", "day", "TEXT", true, nullptr, 0},
    {"keywordMetricDay", "spend", "TEXT", true, nullptr, 0},
    {"keywordMetricDay", "taps", "INTEGER", true, nullptr, 0},
    {"keywordMetricDay", "installs", "INTEGER", true, nullptr, 0},
    {"keywordMetricDay", "matchType", "TEXT", false, nullptr, 0},
    {"keywordMetricDay", "activeAd", "BOOLEAN", true, nullptr, 0},
    {"keywordMetricDay", "suggestedBidMax", "TEXT", false, nullptr, 0},

    {"revenueDay", "id", "INTEGER", false, nullptr, 1},
    {"revenueDay", "appID", "INTEGER", true, nullptr, 0},
    {"revenueDay", "day", "TEXT", true, nullptr, 0},
    {"revenueDay", "revenue", "TEXT", true, nullptr, 0},
    {"revenueDay", "payingUsers", "INTEGER", true, nullptr, 0},

    {"review", "id", "INTEGER", false, nullptr, 1},
    {"review", "appID", "INTEGER", true, nullptr, 0},
    {"review", "storefront", "TEXT", true, nullptr, 0},
    {"review", "reviewID", "TEXT", true, nullptr, 0},
    {"review", "author", "TEXT", true, nullptr, 0},
    {"review", "rating", "INTEGER", true, nullptr, 0},
    {"review", "title", "TEXT", true, nullptr, 0},
    {"review", "body", "TEXT", true, nullptr, 0},
    {"review", "version", "TEXT", false, nullptr, 0},
    {"review", "updatedAt", "DATETIME", true, nullptr, 0},
    {"review", "fetchedAt", "DATETIME", true, nullptr, 0},

    {"searchTermDay", "id", "INTEGER", false, nullptr, 1},
    {"searchTermDay", "orgID", "INTEGER", true, "0", 0},
    {"searchTermDay", "appID", "INTEGER", true, nullptr, 0},
    {"searchTermDay", "campaignID", "INTEGER", true, nullptr, 0},
    {"searchTermDay", "text", "TEXT", true, nullptr, 0},
    {"searchTermDay", "storefront", "TEXT", true, nullptr, 0},
    {"searchTermDay", "day", "TEXT", true, nullptr, 0},
    {"searchTermDay", "taps", "INTEGER", true, nullptr, 0},
    {"searchTermDay", "installs", "INTEGER", true, nullptr, 0},
    {"searchTermDay", "spend", "TEXT", true, nullptr, 0},

    {"metadataDraft", "appID", "INTEGER", true, nullptr, 1},
    {"metadataDraft", "storefront", "TEXT", true, nullptr, 2},
    {"metadataDraft", "title", "TEXT", true, "''", 0},
    {"metadataDraft", "subtitle", "TEXT", true, "''", 0},
    {"metadataDraft", "keywordField", "TEXT", true, "''", 0},

    {"appVersion", "id", "INTEGER", false, nullptr, 1},
    {"appVersion", "appID", "INTEGER", true, nullptr, 0},
    {"appVersion", "version", "TEXT", true, nullptr, 0},
    {"appVersion", "releaseDate", "DATETIME", true, nullptr, 0},

    {"cppPage", "id", "TEXT", true, nullptr, 1},
    {"cppPage", "appID", "INTEGER", true, nullptr, 0},
    {"cppPage", "name", "TEXT", true, nullptr, 0},
    {"cppPage", "visible", "BOOLEAN", true, "1", 0},
    {"cppPage", "url", "TEXT", false, nullptr, 0},

    {"metadataPushLog", "id", "INTEGER", false, nullptr, 1},
    {"metadataPushLog", "appID", "INTEGER", true, nullptr, 0},
    {"metadataPushLog", "locale", "TEXT", true, nullptr, 0},
    {"metadataPushLog", "field", "TEXT", true, nullptr, 0},
    {"metadataPushLog", "previousValue", "TEXT", true, nullptr, 0},
    {"metadataPushLog", "newValue", "TEXT", true, nullptr, 0},
    {"metadataPushLog", "pushedAt", "DATETIME", true, nullptr, 0},

    {"keywordPopularity", "id", "INTEGER", false, nullptr, 1},
    {"keywordPopularity", "orgID", "INTEGER", true, nullptr, 0},
    {"keywordPopularity", "keywordID", "INTEGER", true, nullptr, 0},
    {"keywordPopularity", "popularity", "INTEGER", true, nullptr, 0},

    {"asaSelectedOrg", "id", "INTEGER", false, nullptr, 1},
    {"asaSelectedOrg", "orgID", "INTEGER", true, nullptr, 0},

    {"reviewFeed", "appID", "INTEGER", true, nullptr, 1},
    {"reviewFeed", "storefront", "TEXT", true, nullptr, 2},
    {"reviewFeed", "newsAfter", "DATETIME", true, nullptr, 0},
    {"reviewFeed", "readThrough", "DATETIME", false, nullptr, 0},
    {"reviewFeed", "readDownTo", "DATETIME", false, nullptr, 0},
    {"reviewFeed", "resumePage", "INTEGER", false, nullptr, 0},
    {"reviewFeed", "stretchRow", "INTEGER", false, nullptr, 0},
    {"reviewFeed", "fullestPage", "INTEGER", true, "0", 0},
    {"reviewFeed", "emptyPage", "INTEGER", false, nullptr, 0},

    {"unannouncedReview", "reviewID", "INTEGER", false, nullptr, 1},

    {"ostrelMigration", "identifier", "TEXT", true, nullptr, 1},
};

// Tables whose id is AUTOINCREMENT (never reused).
const char* const kAutoIncrementTables[] = {
    "trackedApp", "keyword",       "rankSnapshot", "asaAccount",      "keywordMetricDay",  "revenueDay",
    "review",     "searchTermDay", "appVersion",   "metadataPushLog", "keywordPopularity",
};

struct ExpectedIndex {
    const char* table;
    const char* name;
    bool unique;
    const char* origin; // "c" CREATE INDEX, "u" UNIQUE constraint, "pk" PRIMARY KEY
    const char* columns;
};

const ExpectedIndex kIndexes[] = {
    {"trackedApp", "sqlite_autoindex_trackedApp_1", true, "u", "appStoreID"},
    {"keyword", "sqlite_autoindex_keyword_1", true, "u", "appID,text,storefront"},
    {"rankSnapshot", "rankSnapshot_lookup", false, "c", "keywordID,appID,fetchedAt"},
    {"asaAccount", "sqlite_autoindex_asaAccount_1", true, "u", "orgID"},
    {"keywordMetricDay", "sqlite_autoindex_keywordMetricDay_1", true, "u",
     "orgID,appID,campaignID,keywordText,storefront,day"},
    {"keywordMetricDay", "keywordMetricDay_lookup", false, "c", "orgID,appID,keywordText,storefront,day"},
    // Made when a handle opens, after the migrations.
    {"keywordMetricDay", "keywordMetricDay_windowFigures", false, "c",
     "appID,day,orgID,keywordText,storefront,spend,installs,matchType,activeAd,suggestedBidMax,campaignID"},
    {"revenueDay", "sqlite_autoindex_revenueDay_1", true, "u", "appID,day"},
    {"revenueDay", "revenueDay_lookup", false, "c", "appID,day"},
    {"review", "sqlite_autoindex_review_1", true, "u", "appID,storefront,reviewID"},
    {"searchTermDay", "sqlite_autoindex_searchTermDay_1", true, "u", "orgID,appID,campaignID,text,storefront,day"},
    {"searchTermDay", "searchTermDay_window", false, "c", "appID,day,orgID"}, // made when a handle opens
    {"metadataDraft", "sqlite_autoindex_metadataDraft_1", true, "pk", "appID,storefront"},
    {"appVersion", "sqlite_autoindex_appVersion_1", true, "u", "appID,version"},
    {"cppPage", "sqlite_autoindex_cppPage_1", true, "pk", "id"},
    {"metadataPushLog", "metadataPushLog_lookup", false, "c", "appID,pushedAt"},
    {"keywordPopularity", "sqlite_autoindex_keywordPopularity_1", true, "u", "orgID,keywordID"},
    {"reviewFeed", "sqlite_autoindex_reviewFeed_1", true, "pk", "appID,storefront"},
    {"ostrelMigration", "sqlite_autoindex_ostrelMigration_1", true, "pk", "identifier"},
};

struct ExpectedForeignKey {
    const char* table;
    const char* from;
    const char* parent;
    const char* onDelete;
};

const ExpectedForeignKey kForeignKeys[] = {
    {"keyword", "appID", "trackedApp", "CASCADE"},
    {"keyword", "cppPageID", "cppPage", "SET NULL"},
    {"rankSnapshot", "keywordID", "keyword", "CASCADE"},
    {"rankSnapshot", "appID", "trackedApp", "CASCADE"},
    {"keywordMetricDay", "appID", "trackedApp", "CASCADE"},
    {"revenueDay", "appID", "trackedApp", "CASCADE"},
    {"review", "appID", "trackedApp", "CASCADE"},
    {"searchTermDay", "appID", "trackedApp", "CASCADE"},
    {"metadataDraft", "appID", "trackedApp", "CASCADE"},
    {"appVersion", "appID", "trackedApp", "CASCADE"},
    {"cppPage", "appID", "trackedApp", "CASCADE"},
    {"metadataPushLog", "appID", "trackedApp", "CASCADE"},
    {"keywordPopularity", "keywordID", "keyword", "CASCADE"},
    {"reviewFeed", "appID", "trackedApp", "CASCADE"},
    {"unannouncedReview", "reviewID", "review", "CASCADE"},
};

// The triggers that keep keyword.snapshotCount, by table.
const char* const kTriggers[][2] = {
    {"rankSnapshot", "rankSnapshot_countAdded"},
    {"rankSnapshot", "rankSnapshot_countRemoved"},
    {"rankSnapshot", "rankSnapshot_countMoved"},
    {"keyword", "keyword_countMoved"},
};

std::vector<std::string> expectedSchema()
{
    std::vector<std::string> lines;
    std::map<std::string, int> position;
    for (const auto& c : kColumns)
        lines.push_back(fmt::format("{} column {} {} {}{} default={} pk={}", c.table, position[c.table]++, c.name,
                                    c.type, c.notNull ? " NOT NULL" : "", c.defaultValue ? c.defaultValue : "-",
                                    c.primaryKey));
    for (const char* table : kAutoIncrementTables)
        lines.push_back(fmt::format("{} autoincrement", table));
    for (const auto& i : kIndexes)
        lines.push_back(fmt::format("{} index {} unique={} origin={} ({})", i.table, i.name, i.unique, i.origin, i.columns));
    for (const auto& f : kForeignKeys)
        lines.push_back(fmt::format("{} foreign key {} -> {}(id) on delete {} on update NO ACTION", f.table, f.from,
                                    f.parent, f.onDelete));
    for (const auto& [table, name] : kTriggers)
        lines.push_back(fmt::format("{} trigger {}", table, name));
    lines.push_back("sqlite_sequence table");
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The same description read from a database.
std::vector<std::string> actualSchema(Database& db)
{
    std::vector<std::string> lines;
    const auto tables = db.fetchAll<std::tuple<std::string, std::string>>(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name");
    for (const auto& [table, sql] : tables) {
        if (table == "sqlite_sequence") {
            lines.push_back("sqlite_sequence table");
            continue;
        }
        for (const auto& [cid, name, type, notNull, defaultValue, pk] :
             db.fetchAll<std::tuple<int, std::string, std::string, bool, std::optional<std::string>, int>>(
                 "SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", table))
            lines.push_back(fmt::format("{} column {} {} {}{} default={} pk={}", table, cid, name, type,
                                        notNull ? " NOT NULL" : "", defaultValue.value_or("-"), pk));
        if (sql.find("AUTOINCREMENT") != std::string::npos)
            lines.push_back(fmt::format("{} autoincrement", table));
        for (const auto& [name, unique, origin, partial] : db.fetchAll<std::tuple<std::string, bool, std::string, bool>>(
                 "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?)", table)) {
            std::string columns;
            for (const auto& column :
                 db.fetchColumn<std::string>("SELECT name FROM pragma_index_info(?) ORDER BY seqno", name))
                columns += (columns.empty() ? "" : ",") + column;
            lines.push_back(fmt::format("{} index {} unique={} origin={} ({}){}", table, name, unique, origin, columns,
                                        partial ? " partial" : ""));
        }
        for (const auto& [from, parent, to, onUpdate, onDelete] :
             db.fetchAll<std::tuple<std::string, std::string, std::string, std::string, std::string>>(
                 "SELECT \"from\", \"table\", \"to\", on_update, on_delete FROM pragma_foreign_key_list(?)", table))
            lines.push_back(fmt::format("{} foreign key {} -> {}({}) on delete {} on update {}", table, from, parent, to,
                                        onDelete, onUpdate));
    }
    for (const auto& [table, name] : db.fetchAll<std::tuple<std::string, std::string>>(
             "SELECT tbl_name, name FROM sqlite_master WHERE type = 'trigger'"))
        lines.push_back(fmt::format("{} trigger {}", table, name));
    // Views nobody asked for would show here.
    for (const auto& [type, name] : db.fetchAll<std::tuple<std::string, std::string>>(
             "SELECT type, name FROM sqlite_master WHERE type NOT IN ('table', 'index', 'trigger')"))
        lines.push_back(fmt::format("unexpected {} {}", type, name));
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> allIdentifiers()
{
    std::vector<std::string> identifiers;
    for (int i = 1; i <= 25; ++i)
        identifiers.push_back(fmt::format("v{}", i));
    return identifiers;
}

TEST(AppDatabaseSchemaTest, AFreshDatabaseHasExactlyTheFinalSchemaAndRecordsTheTwentyFiveMigrations)
{
    const AppDatabase database = AppDatabase::inMemory();
    EXPECT_EQ(AppDatabase::migrator().identifiers(), allIdentifiers());
    EXPECT_EQ(AppDatabase::migrator().appliedIdentifiers(*database.dbQueue()), allIdentifiers());
    const auto schema = database.read([](Database& db) { return actualSchema(db); });
    EXPECT_EQ(schema, expectedSchema());
}

TEST(AppDatabaseSchemaTest, OpeningAFileWithTheReplacedWindowIndexDropsIt)
{
    const auto queue = DatabaseQueue::inMemory();
    const AppDatabase first(queue);
    first.write([](Database& db) {
        db.executeScript(R"(CREATE INDEX "keywordMetricDay_window" ON "keywordMetricDay"("appID", "day", "orgID"))");
    });
    const AppDatabase reopened(queue);
    EXPECT_EQ(reopened.read([](Database& db) { return actualSchema(db); }), expectedSchema());
}

// The key columns of the final schema that other code relies on: every unique key is a plain
// constraint, so a colliding insert fails.
struct ConstraintCase {
    const char* name;
    const char* statement;
    int extendedCode;
};

void PrintTo(const ConstraintCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConstraintTest : public testing::TestWithParam<ConstraintCase> {};

TEST_P(ConstraintTest, ACollidingOrDanglingInsertFailsWithItsCode)
{
    const AppDatabase database = AppDatabase::inMemory();
    database.write([](Database& db) {
        db.executeScript("INSERT INTO trackedApp (id, appStoreID, name) VALUES (1, 100, 'A');"
                         "INSERT INTO keyword (id, appID, text, storefront) VALUES (1, 1, 'notes', 'us');"
                         "INSERT INTO review (appID, storefront, reviewID, author, rating, title, body, updatedAt, fetchedAt)"
                         " VALUES (1, 'us', 'r1', 'a', 5, 't', 'b', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000');");
    });
    try {
        database.write([](Database& db) { db.executeScript(GetParam().statement); });
        FAIL() << "the insert went through";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.extendedResultCode(), GetParam().extendedCode) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ConstraintTest,
    testing::Values(
        ConstraintCase{"sameAppStoreID", "INSERT INTO trackedApp (appStoreID, name) VALUES (100, 'B')",
                       sqlite_code::constraintUnique},
        ConstraintCase{"sameKeyword", "INSERT INTO keyword (appID, text, storefront) VALUES (1, 'notes', 'us')",
                       sqlite_code::constraintUnique},
        ConstraintCase{"sameReview",
                       "INSERT INTO review (appID, storefront, reviewID, author, rating, title, body, updatedAt, fetchedAt)"
                       " VALUES (1, 'us', 'r1', 'x', 1, 'x', 'x', '2024-01-02 00:00:00.000', '2024-01-02 00:00:00.000')",
                       sqlite_code::constraintUnique},
        ConstraintCase{"keywordOfMissingApp", "INSERT INTO keyword (appID, text, storefront) VALUES (9, 'notes', 'us')",
                       sqlite_code::constraintForeignKey},
        ConstraintCase{"snapshotOfMissingKeyword",
                       "INSERT INTO rankSnapshot (keywordID, appID, fetchedAt) VALUES (9, 1, '2024-01-01 00:00:00.000')",
                       sqlite_code::constraintForeignKey},
        ConstraintCase{"snapshotOfMissingApp",
                       "INSERT INTO rankSnapshot (keywordID, appID, fetchedAt) VALUES (1, 9, '2024-01-01 00:00:00.000')",
                       sqlite_code::constraintForeignKey}),
    [](const testing::TestParamInfo<ConstraintCase>& param) { return std::string(param.param.name); });

// Every table that refers to an app, with one row of it for app 1 (and keyword 1).
const char* const kRowsOfApp1 = R"(
INSERT INTO trackedApp (id, appStoreID, name, isMine) VALUES (1, 100, 'Mine', 1), (2, 200, 'Other', 0);
INSERT INTO cppPage (id, appID, name) VALUES ('page-1', 1, 'Page'), ('page-2', 2, 'Page');
INSERT INTO keyword (id, appID, text, storefront, cppPageID) VALUES (1, 1, 'notes', 'us', 'page-1'),
                                                                   (2, 2, 'notes', 'us', 'page-2');
INSERT INTO rankSnapshot (keywordID, appID, rank, fetchedAt) VALUES (1, 1, 3, '2024-01-01 00:00:00.000'),
                                                                   (2, 1, 4, '2024-01-01 00:00:00.000'),
                                                                   (1, 2, 5, '2024-01-01 00:00:00.000');
INSERT INTO keywordMetricDay (orgID, appID, campaignID, keywordText, storefront, day, spend, taps, installs, activeAd)
  VALUES (7, 1, 1, 'notes', 'us', '2024-01-01', '1.50', 2, 1, 1);
INSERT INTO revenueDay (appID, day, revenue, payingUsers) VALUES (1, '2024-01-01', '9.99', 1);
INSERT INTO review (appID, storefront, reviewID, author, rating, title, body, updatedAt, fetchedAt)
  VALUES (1, 'us', 'r1', 'a', 5, 't', 'b', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000');
INSERT INTO searchTermDay (orgID, appID, campaignID, text, storefront, day, taps, installs, spend)
  VALUES (7, 1, 1, 'note app', 'us', '2024-01-01', 1, 0, '0.20');
INSERT INTO metadataDraft (appID, storefront, title) VALUES (1, 'us', 'Notes');
INSERT INTO appVersion (appID, version, releaseDate) VALUES (1, '1.0', '2024-01-01 00:00:00.000');
INSERT INTO metadataPushLog (appID, locale, field, previousValue, newValue, pushedAt)
  VALUES (1, 'en-US', 'title', 'A', 'B', '2024-01-01 00:00:00.000');
INSERT INTO keywordPopularity (orgID, keywordID, popularity) VALUES (7, 1, 40);
INSERT INTO reviewFeed (appID, storefront, newsAfter) VALUES (1, 'us', '2024-01-01 00:00:00.000');
INSERT INTO unannouncedReview (reviewID) SELECT id FROM review WHERE appID = 1;
)";

std::map<std::string, std::int64_t> rowsReferringToApp1(Database& db)
{
    std::map<std::string, std::int64_t> counts;
    const char* const tables[]
        = {"keyword",       "rankSnapshot", "keywordMetricDay", "revenueDay",      "review",    "searchTermDay",
           "metadataDraft", "appVersion",   "cppPage",          "metadataPushLog", "reviewFeed"};
    for (const char* table : tables) {
        // Table names come from the list above; every one has an appID column.
        counts[table] = *db.fetchOne<std::int64_t>(fmt::format("SELECT COUNT(*) FROM \"{}\" WHERE appID = 1", table));
    }
    counts["rankSnapshot of keyword 1"] =
        *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM rankSnapshot WHERE keywordID = 1");
    counts["keywordPopularity"] = *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM keywordPopularity");
    counts["unannouncedReview"] = *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM unannouncedReview");
    return counts;
}

TEST(AppDatabaseSchemaTest, DeletingAnAppRemovesItsRowsFromEveryDependentTable)
{
    const AppDatabase database = AppDatabase::inMemory();
    database.write([](Database& db) { db.executeScript(kRowsOfApp1); });
    const auto before = database.read([](Database& db) { return rowsReferringToApp1(db); });
    for (const auto& [table, rows] : before)
        EXPECT_GT(rows, 0) << table << " has no row to lose";

    database.write([](Database& db) { db.execute("DELETE FROM trackedApp WHERE id = ?", 1); });

    const auto after = database.read([](Database& db) { return rowsReferringToApp1(db); });
    for (const auto& [table, rows] : after)
        EXPECT_EQ(rows, 0) << table;
    // The other app keeps its own rows.
    EXPECT_EQ(database.read([](Database& db) { return *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM keyword"); }), 1);
}

TEST(AppDatabaseSchemaTest, DeletingACustomProductPageClearsItOnItsKeywords)
{
    const AppDatabase database = AppDatabase::inMemory();
    database.write([](Database& db) {
        db.executeScript(kRowsOfApp1);
        db.execute("DELETE FROM cppPage WHERE id = ?", "page-1");
    });
    const auto keywords = database.read([](Database& db) {
        return db.fetchAll<std::tuple<std::int64_t, std::optional<std::string>>>(
            "SELECT id, cppPageID FROM keyword ORDER BY id");
    });
    EXPECT_EQ(keywords, (std::vector<std::tuple<std::int64_t, std::optional<std::string>>>{
                            {1, std::nullopt}, {2, std::string("page-2")}}));
}

// Every keyword's stored snapshotCount against its snapshots of its own app counted: (id, stored,
// counted).
std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> snapshotCounts(Database& db)
{
    return db.fetchAll<std::tuple<std::int64_t, std::int64_t, std::int64_t>>(
        "SELECT k.id, k.snapshotCount, (SELECT COUNT(*) FROM rankSnapshot s WHERE s.keywordID = k.id AND s.appID = "
        "k.appID)"
        " FROM keyword k ORDER BY k.id");
}

// The stored count follows every way snapshots come and go, cascades included; each step changes
// some keyword's count.
TEST(AppDatabaseSchemaTest, TheStoredSnapshotCountFollowsEveryChangeOfSnapshots)
{
    const struct {
        const char* name;
        const char* statements;
    } steps[] = {
        {"checks of every app", R"(
INSERT INTO rankSnapshot (keywordID, appID, rank, fetchedAt) VALUES
  (1, 1, 3, '2024-01-01 00:00:00.000'), (1, 2, 5, '2024-01-01 00:00:00.000'), (1, 3, 7, '2024-01-01 00:00:00.000'),
  (2, 1, 4, '2024-01-01 00:00:00.000'), (2, 2, 6, '2024-01-01 00:00:00.000'), (3, 2, 1, '2024-01-01 00:00:00.000'),
  (4, 3, 8, '2024-01-01 00:00:00.000'),
  (1, 1, 2, '2024-01-02 00:00:00.000'), (3, 2, 2, '2024-01-02 00:00:00.000'), (3, 1, 9, '2024-01-02 00:00:00.000');)"},
        {"one snapshot deleted", "DELETE FROM rankSnapshot WHERE keywordID = 1 AND appID = 1 AND rank = 3"},
        {"a snapshot moved to another keyword",
         "UPDATE rankSnapshot SET keywordID = 2 WHERE keywordID = 1 AND appID = 1"},
        {"a snapshot moved to another app", "UPDATE rankSnapshot SET appID = 1 WHERE keywordID = 3 AND rank = 1"},
        {"a keyword moved to another app", "UPDATE keyword SET appID = 1 WHERE id = 3"},
        {"a competitor removed", "DELETE FROM trackedApp WHERE id = 3"},
        {"a keyword removed", "DELETE FROM keyword WHERE id = 2"},
    };
    const AppDatabase database = AppDatabase::inMemory();
    database.write([](Database& db) {
        db.executeScript("INSERT INTO trackedApp (id, appStoreID, name, isMine) VALUES (1, 100, 'Mine', 1), "
                         "(2, 200, 'Rival', 0), (3, 300, 'Other', 0);"
                         "INSERT INTO keyword (id, appID, text, storefront) VALUES (1, 1, 'notes', 'us'), "
                         "(2, 1, 'diary', 'us'), (3, 2, 'journal', 'us'), (4, 3, 'todo', 'de');");
    });
    auto before = database.read([](Database& db) { return snapshotCounts(db); });
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        database.write([&](Database& db) { db.executeScript(step.statements); });
        const auto after = database.read([](Database& db) { return snapshotCounts(db); });
        for (const auto& [id, stored, counted] : after)
            EXPECT_EQ(stored, counted) << "keyword " << id;
        EXPECT_NE(after, before) << "the step changed no count";
        before = after;
    }
}

TEST(AppDatabaseSchemaTest, IdsAreNeverReusedAfterDeletes)
{
    const AppDatabase database = AppDatabase::inMemory();
    const auto id = database.write([](Database& db) {
        db.executeScript("INSERT INTO trackedApp (appStoreID, name) VALUES (1, 'a'), (2, 'b'), (3, 'c');"
                         "DELETE FROM trackedApp WHERE id = 3;"
                         "INSERT INTO trackedApp (appStoreID, name) VALUES (4, 'd');");
        return db.lastInsertRowID();
    });
    EXPECT_EQ(id, 4);
}

} // namespace
