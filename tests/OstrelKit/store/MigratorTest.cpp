#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/ReviewFeed.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace ostrel;
using ostrel::test::TempDir;

namespace {

// A database at an old version: migrations applied up to `identifier` only.
std::shared_ptr<DatabaseQueue> fixtureUpTo(std::string_view identifier, const char* oldRows)
{
    auto queue = DatabaseQueue::inMemory();
    AppDatabase::migrator().migrate(*queue, identifier);
    queue->write([&](Database& db) { db.executeScript(oldRows); });
    return queue;
}

// The review feeds of a file migrated up to `identifier`, given `oldRows`, once it is upgraded to
// the last migration, by app and storefront.
std::vector<ReviewFeed> feedsUpgradedFrom(std::string_view identifier, const char* oldRows)
{
    const AppDatabase database(fixtureUpTo(identifier, oldRows));
    return database.read([](Database& db) { return Query<ReviewFeed>().order("appID, storefront").fetchAll(db); });
}

TEST(MigrationTest, MigratingUpToAnIdentifierStopsThere)
{
    auto queue = DatabaseQueue::inMemory();
    const Migrator migrator = AppDatabase::migrator();
    migrator.migrate(*queue, "v12");
    EXPECT_EQ(migrator.appliedIdentifiers(*queue),
              (std::vector<std::string>{"v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v12"}));
    EXPECT_FALSE(migrator.hasCompletedMigrations(*queue));
    EXPECT_THROW(migrator.migrate(*queue, "v99"), std::invalid_argument);
}

TEST(MigrationTest, V13MovesEachDraftToTheStorefrontWithMostKeywords)
{
    auto queue = fixtureUpTo("v12", R"(
INSERT INTO trackedApp (id, appStoreID, name) VALUES (1, 11, 'A'), (2, 22, 'B'), (3, 33, 'C');
INSERT INTO keyword (appID, text, storefront) VALUES
  (1, 'a', 'de'), (1, 'b', 'de'), (1, 'c', 'de'), (1, 'd', 'us'), (1, 'e', 'us'),
  (2, 'a', 'de'), (2, 'b', 'de'), (2, 'c', 'at'), (2, 'd', 'at');
INSERT INTO metadataDraft (appID, title, subtitle, keywordField) VALUES
  (1, 'Title A', 'Sub A', 'kw,a'), (2, 'Title B', 'Sub B', 'kw,b'), (3, 'Title C', '', '');
)");
    const AppDatabase database(queue);
    const auto drafts = database.read([](Database& db) {
        return db.fetchAll<std::tuple<std::int64_t, std::string, std::string, std::string, std::string>>(
            "SELECT appID, storefront, title, subtitle, keywordField FROM metadataDraft ORDER BY appID");
    });
    using Draft = std::tuple<std::int64_t, std::string, std::string, std::string, std::string>;
    EXPECT_EQ(drafts, (std::vector<Draft>{{1, "de", "Title A", "Sub A", "kw,a"},
                                          {2, "at", "Title B", "Sub B", "kw,b"},
                                          {3, "us", "Title C", "", ""}}));
}

TEST(MigrationTest, V15GivesOldSearchTermsCampaignZeroAndNeverReusesTheirIds)
{
    auto queue = fixtureUpTo("v14", R"(
INSERT INTO trackedApp (id, appStoreID, name) VALUES (1, 11, 'A');
INSERT INTO searchTermDay (id, appID, text, storefront, day, taps, installs, spend) VALUES
  (1, 1, 'notes', 'us', '2024-01-01', 3, 1, '0.50'),
  (2, 1, 'notes', 'us', '2024-01-02', 4, 2, '0.75'),
  (3, 1, 'diary', 'de', '2024-01-02', 1, 0, '0.10');
DELETE FROM searchTermDay WHERE id = 3;
)");
    const AppDatabase database(queue);
    database.write([](Database& db) {
        using Row = std::tuple<std::int64_t, std::int64_t, std::string, std::string, std::string, std::int64_t,
                               std::int64_t, std::string>;
        EXPECT_EQ(db.fetchAll<Row>("SELECT orgID, campaignID, text, storefront, day, taps, installs, spend "
                                   "FROM searchTermDay ORDER BY day"),
                  (std::vector<Row>{{0, 0, "notes", "us", "2024-01-01", 3, 1, "0.50"},
                                    {0, 0, "notes", "us", "2024-01-02", 4, 2, "0.75"}}));
        db.execute("INSERT INTO searchTermDay (appID, campaignID, text, storefront, day, taps, installs, spend) "
                   "VALUES (1, 5, 'journal', 'us', '2024-01-03', 1, 1, '0.30')");
        EXPECT_GT(db.lastInsertRowID(), 3); // id 3 was handed out before the rebuild
    });
}

struct V17Case {
    const char* name;
    const char* accounts;
    std::int64_t expectedOrgID;
};

void PrintTo(const V17Case& c, std::ostream* out)
{
    *out << c.name;
}

class V17Test : public testing::TestWithParam<V17Case> {};

TEST_P(V17Test, OldMetricRowsKeepTheirIdsAndGetTheLegacyOrganisation)
{
    auto queue = fixtureUpTo("v16", R"(
INSERT INTO trackedApp (id, appStoreID, name) VALUES (1, 11, 'A');
INSERT INTO keywordMetricDay (id, appID, campaignID, keywordText, storefront, day, spend, taps, installs,
                              matchType, activeAd, suggestedBidMax) VALUES
  (5, 1, 100, 'notes', 'us', '2024-01-01', '1.25', 10, 2, 'EXACT', 1, '0.90'),
  (9, 1, 100, 'diary', 'us', '2024-01-01', '0.00', 0, 0, NULL, 0, NULL),
  (12, 1, 100, 'gone', 'us', '2024-01-01', '0.00', 0, 0, NULL, 0, NULL);
DELETE FROM keywordMetricDay WHERE id = 12;
INSERT INTO searchTermDay (id, appID, campaignID, text, storefront, day, taps, installs, spend) VALUES
  (7, 1, 100, 'note app', 'us', '2024-01-01', 2, 1, '0.40');
)");
    queue->write([](Database& db) { db.executeScript(GetParam().accounts); });
    const AppDatabase database(queue);
    const std::int64_t org = GetParam().expectedOrgID;
    database.write([&](Database& db) {
        using Metric = std::tuple<std::int64_t, std::int64_t, std::string, std::string, std::int64_t, std::int64_t,
                                  std::optional<std::string>, bool, std::optional<std::string>>;
        EXPECT_EQ(db.fetchAll<Metric>("SELECT id, orgID, keywordText, spend, taps, installs, matchType, activeAd, "
                                      "suggestedBidMax FROM keywordMetricDay ORDER BY id"),
                  (std::vector<Metric>{{5, org, "notes", "1.25", 10, 2, "EXACT", true, "0.90"},
                                       {9, org, "diary", "0.00", 0, 0, std::nullopt, false, std::nullopt}}));
        using Term = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::string>;
        EXPECT_EQ(db.fetchAll<Term>("SELECT id, orgID, campaignID, text FROM searchTermDay"),
                  (std::vector<Term>{{7, org, 100, "note app"}}));
        db.execute("INSERT INTO keywordMetricDay (appID, campaignID, keywordText, storefront, day, spend, taps, "
                   "installs, activeAd) VALUES (1, 100, 'new', 'us', '2024-01-02', '0', 0, 0, 0)");
        EXPECT_GT(db.lastInsertRowID(), 12); // id 12 was handed out before the rebuild
    });
}

INSTANTIATE_TEST_SUITE_P(Accounts, V17Test,
                         testing::Values(V17Case{"oneAccount", "INSERT INTO asaAccount (orgID) VALUES (42)", 42},
                                         V17Case{"noAccount", "", 0},
                                         V17Case{"twoAccounts", "INSERT INTO asaAccount (orgID) VALUES (42), (43)", 0}),
                         [](const testing::TestParamInfo<V17Case>& param) { return std::string(param.param.name); });

TEST(MigrationTest, V19StoresEachKeywordsSnapshotCountOfItsOwnApp)
{
    // Keyword 1 (the own app's): three own snapshots and two of the competitor; keyword 2: none;
    // keyword 3 (the competitor's): two of its app and one of the own app.
    auto queue = fixtureUpTo("v18", R"(
INSERT INTO trackedApp (id, appStoreID, name, isMine) VALUES (1, 11, 'Mine', 1), (2, 22, 'Rival', 0);
INSERT INTO keyword (id, appID, text, storefront) VALUES (1, 1, 'notes', 'us'), (2, 1, 'diary', 'us'),
                                                         (3, 2, 'notes', 'us');
INSERT INTO rankSnapshot (keywordID, appID, rank, fetchedAt) VALUES
  (1, 1, 3, '2024-01-01 00:00:00.000'), (1, 1, NULL, '2024-01-02 00:00:00.000'),
  (1, 1, 4, '2024-01-03 00:00:00.000'), (1, 2, 9, '2024-01-01 00:00:00.000'),
  (1, 2, 8, '2024-01-02 00:00:00.000'), (3, 2, 1, '2024-01-01 00:00:00.000'),
  (3, 2, 2, '2024-01-02 00:00:00.000'), (3, 1, 7, '2024-01-02 00:00:00.000');
)");
    const AppDatabase database(queue);
    using Count = std::tuple<std::int64_t, std::int64_t>;
    EXPECT_EQ(database.read(
                  [](Database& db) { return db.fetchAll<Count>("SELECT id, snapshotCount FROM keyword ORDER BY id"); }),
              (std::vector<Count>{{1, 3}, {2, 0}, {3, 2}}));
}

// A feed the old build stored reviews from counts as read when it last stored from it, with no
// stretch on record, so the next pass reads it whole once and takes for news only what came after.
// From a file before feeds were marked (app 2 in "de" and app 3 have no reviews, so no feed) and
// from one whose feeds were marked, with a backlog left unfinished (app 2 in "de") and a marked
// feed without reviews (app 3), whose date stays.
TEST(MigrationTest, FeedsOfTheOldBuildCountAsReadWhenItLastStoredFromThem)
{
    const char* const reviews = R"(
INSERT INTO trackedApp (id, appStoreID, name, isMine) VALUES (1, 11, 'Mine', 1), (2, 22, 'Rival', 0),
                                                             (3, 33, 'New', 1);
INSERT INTO keyword (appID, text, storefront) VALUES (2, 'notes', 'de'), (2, 'notes', 'us');
INSERT INTO review (appID, storefront, reviewID, author, rating, title, body, updatedAt, fetchedAt) VALUES
  (1, 'us', 'a', 'Sam', 5, 't', 'b', '2024-01-01 00:00:00.000', '2024-02-03 10:00:00.000'),
  (1, 'us', 'b', 'Sam', 4, 't', 'b', '2024-01-01 00:00:00.000', '2024-02-01 09:30:00.250'),
  (1, 'de', 'a', 'Sam', 3, 't', 'b', '2024-01-01 00:00:00.000', '2024-03-01 00:00:00.000'),
  (2, 'us', 'c', 'Sam', 2, 't', 'b', '2024-01-01 00:00:00.000', '2024-02-02 00:00:00.000');
)";
    // As "v22" left them: (appID, storefront, firstReadAt).
    using Feed = std::tuple<std::int64_t, std::string, std::string>;
    const auto feeds = [](const std::shared_ptr<DatabaseQueue>& queue) {
        AppDatabase::migrator().migrate(*queue, "v22");
        return queue->read([](Database& db) {
            return db.fetchAll<Feed>(
                "SELECT appID, storefront, firstReadAt FROM reviewFeed ORDER BY appID, storefront");
        });
    };
    EXPECT_EQ(feeds(fixtureUpTo("v19", reviews)),
              (std::vector<Feed>{{1, "de", "2024-03-01 00:00:00.000"},
                                 {1, "us", "2024-02-03 10:00:00.000"},
                                 {2, "us", "2024-02-02 00:00:00.000"}}));

    auto marked = fixtureUpTo("v21", reviews);
    marked->write([](Database& db) {
        db.executeScript(R"(
INSERT INTO reviewFeed (appID, storefront, firstCollectedAt) VALUES (1, 'us', '2024-02-01 09:30:00.250'),
  (1, 'de', '2024-03-02 00:00:00.000'), (2, 'us', '2024-02-02 00:00:00.000');
INSERT INTO review (appID, storefront, reviewID, author, rating, title, body, updatedAt, fetchedAt)
  VALUES (2, 'de', 'd', 'Sam', 2, 't', 'b', '2024-01-01 00:00:00.000', '2024-02-05 00:00:00.000');
INSERT INTO reviewBacklog (appID, storefront, unfinishedPasses) VALUES (2, 'de', 2);
INSERT INTO reviewFeed (appID, storefront, firstCollectedAt) VALUES (3, 'us', '2024-04-01 00:00:00.000');
)");
    });
    EXPECT_EQ(feeds(marked),
              (std::vector<Feed>{{1, "de", "2024-03-02 00:00:00.000"},
                                 {1, "us", "2024-02-03 10:00:00.000"},
                                 {2, "de", "2024-02-05 00:00:00.000"},
                                 {2, "us", "2024-02-02 00:00:00.000"},
                                 {3, "us", "2024-04-01 00:00:00.000"}}));
    marked->read([](Database& db) {
        EXPECT_FALSE(db.fetchOne<std::int64_t>("SELECT 1 FROM sqlite_master WHERE name = 'reviewBacklog'"));
    });
}

// News begins after the newest review a feed's first read stored (those fetched at or before the
// time that read recorded), whichever way this machine's clock stood then; a feed first read without
// reviews keeps the time of that read. Later reviews do not move it. No stretch the old build
// recorded holds any stored review, so each is read from the top until a read reaches the feed's
// end: a read it cut short may have stored a review shown late at a page's end, and taking that
// review for one of the stretch would end a later read there, above reviews nobody has read.
TEST(MigrationTest, NewsBeginsAfterTheNewestReviewOfTheFirstRead)
{
    EXPECT_EQ(feedsUpgradedFrom("v22", R"(
INSERT INTO trackedApp (id, appStoreID, name, isMine) VALUES (1, 11, 'Mine', 1), (2, 22, 'Rival', 0);
INSERT INTO review (appID, storefront, reviewID, author, rating, title, body, updatedAt, fetchedAt) VALUES
  (1, 'us', 'a', 'Sam', 5, 't', 'b', '2024-01-01 00:00:00.000', '2024-02-01 09:00:00.000'),
  (1, 'us', 'b', 'Sam', 4, 't', 'b', '2024-01-20 08:00:00.000', '2024-02-01 09:00:00.000'),
  (1, 'us', 'c', 'Sam', 3, 't', 'b', '2024-02-03 00:00:00.000', '2024-02-04 00:00:00.000'),
  (1, 'de', 'd', 'Sam', 2, 't', 'b', '2024-03-01 00:00:00.000', '2024-03-05 00:00:00.000'),
  (2, 'us', 'e', 'Sam', 1, 't', 'b', '2024-02-03 00:00:00.000', '2024-02-01 09:00:00.000');
INSERT INTO reviewFeed (appID, storefront, firstReadAt, readThrough, readDownTo, resumePage) VALUES
  (1, 'us', '2024-02-01 09:00:00.000', '2024-02-03 00:00:00.000', NULL, NULL),
  (1, 'de', '2024-03-01 12:00:00.000', NULL, NULL, NULL),
  (2, 'us', '2024-02-01 09:00:00.000', '2024-02-03 00:00:00.000', '2024-02-03 00:00:00.000', 1);
)"),
              (std::vector<ReviewFeed>{{1, "de", makeUTC(2024, 3, 1, 12)},
                                       {1, "us", makeUTC(2024, 1, 20, 8), makeUTC(2024, 2, 3)},
                                       {2, "us", makeUTC(2024, 2, 3), makeUTC(2024, 2, 3), makeUTC(2024, 2, 3), 1}}));
}

// What the review passes learn of pages starts unknown, and every stretch stays as it was: the
// upgrade costs no read of a feed from its top.
TEST(MigrationTest, StretchesStayAsTheyWereWhenPagesAreLearned)
{
    EXPECT_EQ(feedsUpgradedFrom("v23", R"(
INSERT INTO trackedApp (id, appStoreID, name, isMine) VALUES (1, 11, 'Mine', 1);
INSERT INTO reviewFeed (appID, storefront, newsAfter, readThrough, readDownTo, resumePage, stretchRow) VALUES
  (1, 'us', '2024-02-01 09:00:00.000', '2024-02-03 00:00:00.000', NULL, NULL, 17),
  (1, 'de', '2024-03-01 12:00:00.000', '2024-03-02 00:00:00.000', '2024-02-20 00:00:00.000', 4, 30);
)"),
              (std::vector<ReviewFeed>{{.appID = 1,
                                        .storefront = "de",
                                        .newsAfter = makeUTC(2024, 3, 1, 12),
                                        .readThrough = makeUTC(2024, 3, 2),
                                        .readDownTo = makeUTC(2024, 2, 20),
                                        .resumePage = 4,
                                        .stretchRow = 30},
                                       {.appID = 1,
                                        .storefront = "us",
                                        .newsAfter = makeUTC(2024, 2, 1, 9),
                                        .readThrough = makeUTC(2024, 2, 3),
                                        .stretchRow = 17}}));
}

// A fullest page that an entry which was no review made larger than the service's would make a full
// page of reviews look like a feed's last: the upgrade forgets it, and leaves the rest as it was.
TEST(MigrationTest, TheFullestPageLearnedSoFarIsForgotten)
{
    EXPECT_EQ(feedsUpgradedFrom("v24", R"(
INSERT INTO trackedApp (id, appStoreID, name, isMine) VALUES (1, 11, 'Mine', 1);
INSERT INTO reviewFeed (appID, storefront, newsAfter, readThrough, readDownTo, resumePage, stretchRow, fullestPage,
                        emptyPage) VALUES
  (1, 'us', '2024-02-01 09:00:00.000', '2024-03-02 00:00:00.000', '2024-02-20 00:00:00.000', 3, 30, 51, 4),
  (1, 'de', '2024-03-01 12:00:00.000', '2024-03-02 00:00:00.000', NULL, NULL, 12, 50, NULL);
)"),
              (std::vector<ReviewFeed>{{.appID = 1,
                                        .storefront = "de",
                                        .newsAfter = makeUTC(2024, 3, 1, 12),
                                        .readThrough = makeUTC(2024, 3, 2),
                                        .stretchRow = 12},
                                       {.appID = 1,
                                        .storefront = "us",
                                        .newsAfter = makeUTC(2024, 2, 1, 9),
                                        .readThrough = makeUTC(2024, 3, 2),
                                        .readDownTo = makeUTC(2024, 2, 20),
                                        .resumePage = 3,
                                        .stretchRow = 30,
                                        .emptyPage = 4}}));
}

// Migrator behaviour on failure, with migrations of the test's own.
class MigratorFailureTest : public testing::Test {
protected:
    static void createParentAndChild(Database& db)
    {
        db.executeScript("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                         "CREATE TABLE child (id INTEGER PRIMARY KEY,"
                         "  parentID INTEGER NOT NULL REFERENCES parent(id) ON DELETE CASCADE);"
                         "INSERT INTO parent (id) VALUES (1); INSERT INTO child (parentID) VALUES (1);");
    }

    std::int64_t tableCount(const char* name)
    {
        return m_queue->read([&](Database& db) {
            return *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                                              name);
        });
    }

    std::shared_ptr<DatabaseQueue> m_queue = DatabaseQueue::inMemory();
};

TEST_F(MigratorFailureTest, AForeignKeyViolationFailsTheMigrationWholeAndTheNextRunRetriesIt)
{
    Migrator broken;
    broken.registerMigration("a", createParentAndChild);
    broken.registerMigration("b", [](Database& db) {
        db.executeScript("CREATE TABLE extra (id INTEGER PRIMARY KEY);"
                         "INSERT INTO child (parentID) VALUES (99);");
    });
    try {
        broken.migrate(*m_queue);
        FAIL() << "the dangling reference went through";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.isForeignKeyViolation());
    }
    EXPECT_EQ(broken.appliedIdentifiers(*m_queue), std::vector<std::string>{"a"});
    EXPECT_EQ(tableCount("extra"), 0);
    // Enforcement is back on for ordinary writes.
    EXPECT_EQ(m_queue->read([](Database& db) { return db.fetchOne<std::int64_t>("PRAGMA foreign_keys"); }), 1);
    EXPECT_THROW(m_queue->write([](Database& db) { db.execute("INSERT INTO child (parentID) VALUES (99)"); }),
                 DatabaseError);

    Migrator fixed;
    fixed.registerMigration("a", [](Database&) { FAIL() << "an applied migration ran again"; });
    fixed.registerMigration("b", [](Database& db) { db.executeScript("CREATE TABLE extra (id INTEGER PRIMARY KEY)"); });
    fixed.migrate(*m_queue);
    EXPECT_EQ(fixed.appliedIdentifiers(*m_queue), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tableCount("extra"), 1);
}

TEST_F(MigratorFailureTest, AMigrationNamingTheTablesItChangesHasThemChecked)
{
    Migrator migrator;
    migrator.registerMigration("a", createParentAndChild);
    migrator.registerMigration("b", [](Database& db) { db.executeScript("INSERT INTO child (parentID) VALUES (99)"); },
                               {"parent", "child"});
    try {
        migrator.migrate(*m_queue);
        FAIL() << "the dangling reference went through";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.isForeignKeyViolation());
        EXPECT_NE(std::string(error.what()).find("child"), std::string::npos) << error.what();
    }
    EXPECT_EQ(migrator.appliedIdentifiers(*m_queue), std::vector<std::string>{"a"});
}

TEST_F(MigratorFailureTest, AMigrationThatThrowsLeavesNothingBehind)
{
    Migrator migrator;
    migrator.registerMigration("a", [](Database& db) {
        db.executeScript("CREATE TABLE half (id INTEGER PRIMARY KEY); INSERT INTO half DEFAULT VALUES;");
        throw std::runtime_error("disk on fire");
    });
    EXPECT_THROW(migrator.migrate(*m_queue), std::runtime_error);
    EXPECT_EQ(tableCount("half"), 0);
    EXPECT_TRUE(migrator.appliedIdentifiers(*m_queue).empty());
}

TEST_F(MigratorFailureTest, RebuildingAParentTableKeepsTheRowsThatReferToIt)
{
    // With enforcement on, dropping "parent" would cascade into "child".
    Migrator migrator;
    migrator.registerMigration("a", createParentAndChild);
    migrator.registerMigration("b", [](Database& db) {
        db.executeScript("CREATE TABLE parentNew (id INTEGER PRIMARY KEY, label TEXT NOT NULL DEFAULT '');"
                         "INSERT INTO parentNew (id) SELECT id FROM parent;"
                         "DROP TABLE parent;"
                         "ALTER TABLE parentNew RENAME TO parent;");
    });
    migrator.migrate(*m_queue);
    EXPECT_EQ(m_queue->read([](Database& db) { return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM child"); }), 1);
}

// onDisk() in an Application Support directory of the test's own.
class OnDiskTest : public testing::Test {
protected:
    std::filesystem::path support() const { return m_dir / "data"; }

    // An "Ostrel" folder holding a database at v16 with one app.
    void makeLegacyDatabase()
    {
        std::filesystem::create_directories(support() / "Ostrel");
        auto queue = DatabaseQueue::open(support() / "Ostrel" / "ostrel.sqlite");
        AppDatabase::migrator().migrate(*queue, "v16");
        queue->write([](Database& db) { db.execute("INSERT INTO trackedApp (appStoreID, name) VALUES (7, 'Legacy')"); });
    }

    static std::vector<std::string> appNames(const AppDatabase& database)
    {
        return database.read([](Database& db) { return db.fetchColumn<std::string>("SELECT name FROM trackedApp"); });
    }

    static std::string fileBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir m_dir;
};

TEST_F(OnDiskTest, FirstStartCreatesTheFoldersAndAFullyMigratedFile)
{
    const AppDatabase database = AppDatabase::onDisk(support());
    EXPECT_TRUE(std::filesystem::is_regular_file(support() / "Tessik" / "ostrel.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(support() / "Ostrel"));
    EXPECT_EQ(AppDatabase::migrator().appliedIdentifiers(*database.dbQueue()), AppDatabase::migrator().identifiers());
    EXPECT_EQ(database.read([](Database& db) { return db.fetchOne<std::string>("PRAGMA journal_mode"); }), "wal");
    EXPECT_EQ(database.read([](Database& db) { return db.fetchOne<std::int64_t>("PRAGMA mmap_size"); }), 1 << 30);
}

TEST_F(OnDiskTest, OnlyALegacyFolderIsMovedIntoPlaceAndFinishesItsMigrations)
{
    makeLegacyDatabase();
    const AppDatabase database = AppDatabase::onDisk(support());
    EXPECT_FALSE(std::filesystem::exists(support() / "Ostrel"));
    EXPECT_EQ(appNames(database), std::vector<std::string>{"Legacy"});
    EXPECT_TRUE(AppDatabase::migrator().hasCompletedMigrations(*database.dbQueue()));
}

TEST_F(OnDiskTest, WithBothFoldersTheLegacyOneIsLeftAlone)
{
    makeLegacyDatabase();
    const auto legacyFile = support() / "Ostrel" / "ostrel.sqlite";
    const std::string legacyBytes = fileBytes(legacyFile);
    std::filesystem::create_directories(support() / "Tessik");
    const AppDatabase database = AppDatabase::onDisk(support());
    EXPECT_TRUE(appNames(database).empty());
    EXPECT_EQ(fileBytes(legacyFile), legacyBytes);
}

TEST_F(OnDiskTest, ReopeningAnUpToDateFileChangesNothing)
{
    const auto file = support() / "Tessik" / "ostrel.sqlite";
    AppDatabase::onDisk(support()); // closed again when the value goes
    const std::string before = fileBytes(file);
    {
        const AppDatabase again = AppDatabase::onDisk(support());
        EXPECT_EQ(
            again.read([](Database& db) { return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM ostrelMigration"); }),
            static_cast<std::int64_t>(AppDatabase::migrator().identifiers().size()));
    }
    EXPECT_EQ(fileBytes(file), before);
}

TEST_F(OnDiskTest, FailuresToOpenAreThrown)
{
    // A file where the Application Support directory should be.
    std::ofstream(support().string()) << "not a folder";
    EXPECT_THROW(AppDatabase::onDisk(support()), std::filesystem::filesystem_error);

    // A database file that is not one.
    const auto other = m_dir / "other";
    std::filesystem::create_directories(other / "Tessik");
    std::ofstream(other / "Tessik" / "ostrel.sqlite") << std::string(4096, 'x');
    EXPECT_THROW(AppDatabase::onDisk(other), DatabaseError);
}

// The data is the user's alone whatever the umask: under the common 022 a folder or file made with
// the defaults would be readable by every account that can pass through the home folder.
class PrivateDataTest : public OnDiskTest {
protected:
    void SetUp() override { m_savedMask = ::umask(022); }
    void TearDown() override { ::umask(m_savedMask); }

    static unsigned mode(const std::filesystem::path& path)
    {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }

    std::filesystem::path tessik() const { return support() / "Tessik"; }
    std::filesystem::path file(const char* suffix = "") const
    {
        return std::filesystem::path(tessik() / "ostrel.sqlite").concat(suffix);
    }

    // Every file of the database there is, after a write that makes SQLite keep its log.
    void expectPrivate(const AppDatabase& database) const
    {
        database.write([](Database& db) { db.execute("INSERT INTO trackedApp (appStoreID, name) VALUES (9, 'Mine')"); });
        EXPECT_EQ(mode(tessik()), 0700u);
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(mode(file(suffix)), 0600u) << suffix;
    }

private:
    mode_t m_savedMask = 0;
};

TEST_F(PrivateDataTest, AFreshStartMakesEverythingPrivate)
{
    const AppDatabase database = AppDatabase::onDisk(support());
    EXPECT_EQ(mode(support()), 0700u); // made here, so private as well
    expectPrivate(database);
}

TEST_F(PrivateDataTest, WhatAnEarlierVersionLeftOpenIsMadePrivate)
{
    std::filesystem::create_directories(support());
    ASSERT_EQ(::mkdir(tessik().c_str(), 0755), 0);
    // An earlier version's database, still open elsewhere so that its log files are there too (as
    // after a kill), each readable by all.
    auto earlier = DatabaseQueue::open(file());
    earlier->write([](Database& db) { db.execute("CREATE TABLE earlier (x)"); });
    for (const char* suffix : {"", "-wal", "-shm"})
        ASSERT_EQ(mode(file(suffix)), 0644u) << suffix;
    ::chmod(support().c_str(), 0755);

    const AppDatabase database = AppDatabase::onDisk(support());
    EXPECT_EQ(mode(support()), 0755u); // not ours to change
    expectPrivate(database);
}

// Run as another account, which may not change the mode of a file it does not own: the start
// goes on and says what it could not do.
TEST_F(PrivateDataTest, AModeThatCannotChangeIsLoggedAndTheStartGoesOn)
{
    // Root is the account the tests were started with, not something make test provides: without
    // it the test skips, whatever the prerequisites setting says.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: a part of the test runs as another account";
    constexpr uid_t nobody = 65534;
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0755), 0);
    std::filesystem::create_directories(tessik());
    ASSERT_EQ(::chown(support().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(tessik().c_str(), nobody, nobody), 0);
    // A log file root left behind, open to all: the other account may use it but not change it.
    { std::ofstream(file("-journal").string()); }
    ASSERT_EQ(::chmod(file("-journal").c_str(), 0666), 0);

    // Forked, so the parent removes the folders afterwards.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                std::exit(2);
            std::vector<std::string> warnings;
            const AppDatabase database
                = AppDatabase::onDisk(support(), [&](const std::string& line) { warnings.push_back(line); });
            database.write([](Database& db) { db.execute("INSERT INTO trackedApp (appStoreID, name) VALUES (9, 'Mine')"); });
            for (const std::string& line : warnings)
                std::fprintf(stderr, "%s\n", line.c_str());
            std::exit(warnings.size() == 1 && mode(file()) == 0600u ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Tessik could not make .*ostrel.sqlite-journal private: ");
}

TEST(ApplicationSupportTest, FollowsXdgDataHomeElseHome)
{
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::optional<std::string> data = savedData ? std::optional<std::string>(savedData) : std::nullopt;
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;

    setenv("HOME", "/home/ada", 1);
    setenv("XDG_DATA_HOME", "/var/data/ada", 1);
    EXPECT_EQ(AppDatabase::applicationSupportDirectory(), "/var/data/ada");
    setenv("XDG_DATA_HOME", "relative/data", 1); // invalid by the XDG rules
    EXPECT_EQ(AppDatabase::applicationSupportDirectory(), "/home/ada/.local/share");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(AppDatabase::applicationSupportDirectory(), "/home/ada/.local/share");

    data ? setenv("XDG_DATA_HOME", data->c_str(), 1) : unsetenv("XDG_DATA_HOME");
    home ? setenv("HOME", home->c_str(), 1) : unsetenv("HOME");
}

} // namespace
