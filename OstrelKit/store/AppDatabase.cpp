#include "OstrelKit/store/AppDatabase.h"

#include "OstrelKit/base/Error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace ostrel {

namespace {

// A table rebuilt under a new name starts its own AUTOINCREMENT sequence at the highest id it was
// given. Carrying over the old table's sequence keeps ids of deleted rows from being handed out
// again, as every table promises.
void carryOverSequence(Database& db, std::string_view oldTable, std::string_view newTable)
{
    db.execute("UPDATE sqlite_sequence SET seq = (SELECT seq FROM sqlite_sequence WHERE name = ?) "
               "WHERE name = ? AND seq < (SELECT seq FROM sqlite_sequence WHERE name = ?)",
               oldTable, newTable, oldTable);
    db.execute("INSERT INTO sqlite_sequence (name, seq) SELECT ?, seq FROM sqlite_sequence WHERE name = ? "
               "AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?)",
               newTable, oldTable, newTable);
}

void v1(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "trackedApp" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "appStoreID" INTEGER NOT NULL,
  "name" TEXT NOT NULL,
  "isMine" BOOLEAN NOT NULL DEFAULT 0,
  UNIQUE ("appStoreID")
);
CREATE TABLE "keyword" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "text" TEXT NOT NULL,
  "storefront" TEXT NOT NULL,
  UNIQUE ("appID", "text", "storefront")
);
CREATE TABLE "rankSnapshot" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "keywordID" INTEGER NOT NULL REFERENCES "keyword"("id") ON DELETE CASCADE,
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "rank" INTEGER,
  "fetchedAt" DATETIME NOT NULL
);
CREATE INDEX "rankSnapshot_lookup" ON "rankSnapshot"("keywordID", "appID", "fetchedAt");
)");
}

void v2(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "asaAccount" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "orgID" INTEGER NOT NULL,
  UNIQUE ("orgID")
);
CREATE TABLE "keywordMetricDay" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "campaignID" INTEGER NOT NULL,
  "keywordText" TEXT NOT NULL,
  "storefront" TEXT NOT NULL,
  "day" TEXT NOT NULL,
  "spend" TEXT NOT NULL,
  "taps" INTEGER NOT NULL,
  "installs" INTEGER NOT NULL,
  "matchType" TEXT,
  "activeAd" BOOLEAN NOT NULL,
  "suggestedBidMax" TEXT,
  UNIQUE ("appID", "campaignID", "keywordText", "storefront", "day")
);
CREATE INDEX "keywordMetricDay_lookup" ON "keywordMetricDay"("appID", "keywordText", "storefront", "day");
)");
}

void v3(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "revenueDay" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "day" TEXT NOT NULL,
  "revenue" TEXT NOT NULL,
  "payingUsers" INTEGER NOT NULL,
  UNIQUE ("appID", "day")
);
CREATE INDEX "revenueDay_lookup" ON "revenueDay"("appID", "day");
)");
}

void v8(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "review" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "storefront" TEXT NOT NULL,
  "reviewID" TEXT NOT NULL,
  "author" TEXT NOT NULL,
  "rating" INTEGER NOT NULL,
  "title" TEXT NOT NULL,
  "body" TEXT NOT NULL,
  "version" TEXT,
  "updatedAt" DATETIME NOT NULL,
  "fetchedAt" DATETIME NOT NULL,
  UNIQUE ("appID", "storefront", "reviewID")
);
)");
}

void v9(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "searchTermDay" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "text" TEXT NOT NULL,
  "storefront" TEXT NOT NULL,
  "day" TEXT NOT NULL,
  "taps" INTEGER NOT NULL,
  "installs" INTEGER NOT NULL,
  "spend" TEXT NOT NULL,
  UNIQUE ("appID", "text", "storefront", "day")
);
)");
}

void v10(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "metadataDraft" (
  "appID" INTEGER PRIMARY KEY REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "title" TEXT NOT NULL DEFAULT '',
  "subtitle" TEXT NOT NULL DEFAULT '',
  "keywordField" TEXT NOT NULL DEFAULT ''
);
)");
}

void v11(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "appVersion" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "version" TEXT NOT NULL,
  "releaseDate" DATETIME NOT NULL,
  UNIQUE ("appID", "version")
);
)");
}

void v12(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "cppPage" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "name" TEXT NOT NULL,
  "visible" BOOLEAN NOT NULL DEFAULT 1,
  "url" TEXT
);
ALTER TABLE "keyword" ADD COLUMN "cppPageID" TEXT REFERENCES "cppPage"("id") ON DELETE SET NULL;
)");
}

void v13(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "metadataDraftV13" (
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "storefront" TEXT NOT NULL,
  "title" TEXT NOT NULL DEFAULT '',
  "subtitle" TEXT NOT NULL DEFAULT '',
  "keywordField" TEXT NOT NULL DEFAULT '',
  PRIMARY KEY ("appID", "storefront")
);
)");
    db.execute("INSERT INTO metadataDraftV13 (appID, storefront, title, subtitle, keywordField)\n"
               "SELECT d.appID,\n"
               "       COALESCE((SELECT k.storefront FROM keyword k WHERE k.appID = d.appID\n"
               "                 GROUP BY k.storefront\n"
               "                 ORDER BY COUNT(*) DESC, k.storefront ASC LIMIT 1), 'us'),\n"
               "       d.title, d.subtitle, d.keywordField\n"
               "FROM metadataDraft d");
    db.executeScript(R"(
DROP TABLE "metadataDraft";
ALTER TABLE "metadataDraftV13" RENAME TO "metadataDraft";
)");
}

void v14(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "metadataPushLog" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "locale" TEXT NOT NULL,
  "field" TEXT NOT NULL,
  "previousValue" TEXT NOT NULL,
  "newValue" TEXT NOT NULL,
  "pushedAt" DATETIME NOT NULL
);
CREATE INDEX "metadataPushLog_lookup" ON "metadataPushLog"("appID", "pushedAt");
)");
}

void v15(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "searchTermDayV15" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "campaignID" INTEGER NOT NULL,
  "text" TEXT NOT NULL,
  "storefront" TEXT NOT NULL,
  "day" TEXT NOT NULL,
  "taps" INTEGER NOT NULL,
  "installs" INTEGER NOT NULL,
  "spend" TEXT NOT NULL,
  UNIQUE ("appID", "campaignID", "text", "storefront", "day")
);
)");
    db.execute("INSERT INTO searchTermDayV15 (appID, campaignID, text, storefront, day, taps, installs, spend)\n"
               "SELECT appID, 0, text, storefront, day, taps, installs, spend\n"
               "FROM searchTermDay");
    carryOverSequence(db, "searchTermDay", "searchTermDayV15");
    db.executeScript(R"(
DROP TABLE "searchTermDay";
ALTER TABLE "searchTermDayV15" RENAME TO "searchTermDay";
)");
}

void v17(Database& db)
{
    const auto orgIDs = db.fetchColumn<std::int64_t>("SELECT orgID FROM asaAccount");
    const std::int64_t legacyOrgID = orgIDs.size() == 1 ? orgIDs.front() : 0;

    db.executeScript(R"(
CREATE TABLE "keywordMetricDayV17" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "orgID" INTEGER NOT NULL DEFAULT 0,
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "campaignID" INTEGER NOT NULL,
  "keywordText" TEXT NOT NULL,
  "storefront" TEXT NOT NULL,
  "day" TEXT NOT NULL,
  "spend" TEXT NOT NULL,
  "taps" INTEGER NOT NULL,
  "installs" INTEGER NOT NULL,
  "matchType" TEXT,
  "activeAd" BOOLEAN NOT NULL,
  "suggestedBidMax" TEXT,
  UNIQUE ("orgID", "appID", "campaignID", "keywordText", "storefront", "day")
);
)");
    db.execute("INSERT INTO keywordMetricDayV17\n"
               "    (id, orgID, appID, campaignID, keywordText, storefront, day,\n"
               "     spend, taps, installs, matchType, activeAd, suggestedBidMax)\n"
               "SELECT id, ?, appID, campaignID, keywordText, storefront, day,\n"
               "       spend, taps, installs, matchType, activeAd, suggestedBidMax\n"
               "FROM keywordMetricDay",
               legacyOrgID);
    carryOverSequence(db, "keywordMetricDay", "keywordMetricDayV17");
    db.executeScript(R"(
DROP TABLE "keywordMetricDay";
ALTER TABLE "keywordMetricDayV17" RENAME TO "keywordMetricDay";
CREATE INDEX "keywordMetricDay_lookup" ON "keywordMetricDay"("orgID", "appID", "keywordText", "storefront", "day");
CREATE TABLE "searchTermDayV17" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "orgID" INTEGER NOT NULL DEFAULT 0,
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "campaignID" INTEGER NOT NULL,
  "text" TEXT NOT NULL,
  "storefront" TEXT NOT NULL,
  "day" TEXT NOT NULL,
  "taps" INTEGER NOT NULL,
  "installs" INTEGER NOT NULL,
  "spend" TEXT NOT NULL,
  UNIQUE ("orgID", "appID", "campaignID", "text", "storefront", "day")
);
)");
    db.execute("INSERT INTO searchTermDayV17\n"
               "    (id, orgID, appID, campaignID, text, storefront, day, taps, installs, spend)\n"
               "SELECT id, ?, appID, campaignID, text, storefront, day, taps, installs, spend\n"
               "FROM searchTermDay",
               legacyOrgID);
    carryOverSequence(db, "searchTermDay", "searchTermDayV17");
    db.executeScript(R"(
DROP TABLE "searchTermDay";
ALTER TABLE "searchTermDayV17" RENAME TO "searchTermDay";
CREATE TABLE "keywordPopularity" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "orgID" INTEGER NOT NULL,
  "keywordID" INTEGER NOT NULL REFERENCES "keyword"("id") ON DELETE CASCADE,
  "popularity" INTEGER NOT NULL,
  UNIQUE ("orgID", "keywordID")
);
CREATE TABLE "asaSelectedOrg" (
  "id" INTEGER PRIMARY KEY,
  "orgID" INTEGER NOT NULL
);
)");
}

// Each keyword's number of snapshots of its own app (the count keywordRows reports), kept by
// triggers so that every path that adds or removes snapshots keeps it right, the cascades of keyword
// and app deletes included; counting them at each read grew with the history. A snapshot moved to
// another keyword or app, and a keyword moved to another app, are counted again the same way. Only
// the keyword rows change, so only their references are checked (not a year's snapshots).
void v19(Database& db)
{
    db.executeScript(R"(
ALTER TABLE "keyword" ADD COLUMN "snapshotCount" INTEGER NOT NULL DEFAULT 0;
UPDATE "keyword" SET "snapshotCount" = (
  SELECT COUNT(*) FROM "rankSnapshot" s WHERE s."keywordID" = "keyword"."id" AND s."appID" = "keyword"."appID");
CREATE TRIGGER "rankSnapshot_countAdded" AFTER INSERT ON "rankSnapshot" BEGIN
  UPDATE "keyword" SET "snapshotCount" = "snapshotCount" + 1 WHERE "id" = NEW."keywordID" AND "appID" = NEW."appID";
END;
CREATE TRIGGER "rankSnapshot_countRemoved" AFTER DELETE ON "rankSnapshot" BEGIN
  UPDATE "keyword" SET "snapshotCount" = "snapshotCount" - 1 WHERE "id" = OLD."keywordID" AND "appID" = OLD."appID";
END;
CREATE TRIGGER "rankSnapshot_countMoved" AFTER UPDATE OF "keywordID", "appID" ON "rankSnapshot" BEGIN
  UPDATE "keyword" SET "snapshotCount" = "snapshotCount" - 1 WHERE "id" = OLD."keywordID" AND "appID" = OLD."appID";
  UPDATE "keyword" SET "snapshotCount" = "snapshotCount" + 1 WHERE "id" = NEW."keywordID" AND "appID" = NEW."appID";
END;
CREATE TRIGGER "keyword_countMoved" AFTER UPDATE OF "appID" ON "keyword" WHEN NEW."appID" IS NOT OLD."appID" BEGIN
  UPDATE "keyword" SET "snapshotCount" = (
    SELECT COUNT(*) FROM "rankSnapshot" s WHERE s."keywordID" = NEW."id" AND s."appID" = NEW."appID")
  WHERE "id" = NEW."id";
END;
)");
}

// The review feeds collected so far, so that an app's existing reviews are never announced, whenever
// it is added. In a file from before, every feed with stored reviews has been collected.
void v20(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "reviewFeed" (
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "storefront" TEXT NOT NULL,
  "firstCollectedAt" DATETIME NOT NULL,
  PRIMARY KEY ("appID", "storefront")
);
INSERT INTO "reviewFeed" ("appID", "storefront", "firstCollectedAt")
SELECT "appID", "storefront", MIN("fetchedAt") FROM "review" GROUP BY "appID", "storefront";
)");
}

// A feed counts as collected only once its backlog was read to its end; until then its progress
// is counted here, so that a page which keeps failing cannot hold its news back for ever. Reviews
// new in a collected feed wait in "unannouncedReview" until a pass announces them, so a pass cut
// short between storing and announcing leaves them to the next. Feeds collected before stay so.
void v21(Database& db)
{
    db.executeScript(R"(
CREATE TABLE "reviewBacklog" (
  "appID" INTEGER NOT NULL REFERENCES "trackedApp"("id") ON DELETE CASCADE,
  "storefront" TEXT NOT NULL,
  "unfinishedPasses" INTEGER NOT NULL,
  PRIMARY KEY ("appID", "storefront")
);
CREATE TABLE "unannouncedReview" (
  "reviewID" INTEGER PRIMARY KEY REFERENCES "review"("id") ON DELETE CASCADE
);
)");
}

// What a feed's reads cover replaces whether its backlog was read whole: a reply that was no feed,
// or a read cut short, could leave reviews unread for good. Which reviews are news is now told by
// their own dates against the time the feed was first read. A feed of the old build counts as read
// when that build last stored from it (its newest fetchedAt), so reviews missing from before then
// are stored silently and what came after is news; with no stretch on record, the next pass reads
// each such feed to its end once. Counting unfinished passes is no longer needed.
void v22(Database& db)
{
    db.executeScript(R"(
ALTER TABLE "reviewFeed" RENAME COLUMN "firstCollectedAt" TO "firstReadAt";
ALTER TABLE "reviewFeed" ADD COLUMN "readThrough" DATETIME;
ALTER TABLE "reviewFeed" ADD COLUMN "readDownTo" DATETIME;
ALTER TABLE "reviewFeed" ADD COLUMN "resumePage" INTEGER;
INSERT INTO "reviewFeed" ("appID", "storefront", "firstReadAt")
SELECT "appID", "storefront", MAX("fetchedAt") FROM "review" WHERE true GROUP BY "appID", "storefront"
ON CONFLICT ("appID", "storefront") DO UPDATE SET "firstReadAt" = MAX("firstReadAt", excluded."firstReadAt");
DROP TABLE "reviewBacklog";
)");
}

// News begins in the feed's own dates rather than at this machine's time of the first read: a
// clock that was off then put the line between backlog and news in the wrong place. A feed's first
// read stored its reviews with the read's time as fetchedAt, so the newest of those is the newest
// review it found; a feed first read without reviews keeps the time of that read. A feed of the old
// build counts as read when it last stored from it (v22), so there it is the newest review stored.
// Which stored reviews belong to a feed's stretch is not known for the old build's reads (one that
// stopped short could end a later read too early), so no stretch holds any: each pass reads such a
// feed from the top, as far as it gets, until one read reaches the feed's end.
void v23(Database& db)
{
    db.executeScript(R"(
ALTER TABLE "reviewFeed" ADD COLUMN "stretchRow" INTEGER;
ALTER TABLE "reviewFeed" RENAME COLUMN "firstReadAt" TO "newsAfter";
UPDATE "reviewFeed" SET "newsAfter" = COALESCE(
  (SELECT MAX(r."updatedAt") FROM "review" r
   WHERE r."appID" = "reviewFeed"."appID" AND r."storefront" = "reviewFeed"."storefront"
     AND r."fetchedAt" <= "reviewFeed"."newsAfter"),
  "newsAfter");
)");
}

// A page without entries is not always the feed's end: what a read makes of one depends on whether
// the page before it was full, so the fullest page each feed was sent is kept, and the page a read
// found without entries, to be asked again. Both start unknown; every stretch stays as it was.
void v24(Database& db)
{
    db.executeScript(R"(
ALTER TABLE "reviewFeed" ADD COLUMN "fullestPage" INTEGER NOT NULL DEFAULT 0;
ALTER TABLE "reviewFeed" ADD COLUMN "emptyPage" INTEGER;
)");
}

// The fullest page a feed was sent with counted every item of its "entry", the app's own entry that
// the feed has put among the reviews included, so one such reply could leave a full page larger
// than the service's for good, and a full page of reviews would then look like a feed's last. What
// is stored cannot tell which pages held such an entry: every feed forgets it, and the service's page
// of 50 stands for it until a feed shows more.
void v25(Database& db)
{
    db.execute(R"(UPDATE "reviewFeed" SET "fullestPage" = 0 WHERE "fullestPage" <> 0)");
}

// Indexes beyond the migrations, each for a read that a benchmark showed to need it (see
// docs/ARCHITECTURE.md). They are no migration: the schema is a file format, and an extra index
// leaves older files and readers as they were.
//   keywordMetricDay_windowFigures, searchTermDay_window: an app's Search Ads keyword rows and search
//   terms since a day (the advisor rows' 30-day window), whichever organisation is selected; the
//   schema's keys all lead with orgID and end with day. The keyword rows' index also holds the
//   figures the advisor rows and the daily spend series read (the series: campaignID, for the
//   campaign rollups), so neither read visits the table. It replaces keywordMetricDay_window, the
//   same without the figures.
constexpr const char* kExtraIndexes = R"(DROP INDEX IF EXISTS "keywordMetricDay_window";
CREATE INDEX IF NOT EXISTS "keywordMetricDay_windowFigures" ON "keywordMetricDay"
  ("appID", "day", "orgID", "keywordText", "storefront", "spend", "installs", "matchType", "activeAd", "suggestedBidMax",
   "campaignID");
CREATE INDEX IF NOT EXISTS "searchTermDay_window" ON "searchTermDay"("appID", "day", "orgID");)";

bool somethingExists(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

// The database's file and the files SQLite keeps beside it.
constexpr const char* kDatabaseFile = "ostrel.sqlite";
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// `path` and every missing folder above it, each made readable by the user alone (mode 0700, as the
// XDG base-directory rules ask of a data folder a program creates). Folders already there keep
// their modes. Throws std::filesystem::filesystem_error.
void createPrivateDirectories(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return;
    if (const auto parent = path.parent_path(); !parent.empty() && parent != path)
        createPrivateDirectories(parent);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::filesystem::filesystem_error("cannot create directory", path, std::error_code(errno, std::generic_category()));
    if (!std::filesystem::is_directory(path))
        throw std::filesystem::filesystem_error("cannot create directory", path,
                                                std::make_error_code(std::errc::not_a_directory));
}

// Takes every group and other permission off `path` when it exists and has one. A failure is
// reported to `warn`, not thrown: the data stays the user's, only readable by others as before.
void removeOthersAccess(const std::filesystem::path& path, const AppDatabase::Warning& warn)
{
    constexpr auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return;
    if (!error && (status.permissions() & others) == std::filesystem::perms::none)
        return;
    if (!error)
        std::filesystem::permissions(path, others, std::filesystem::perm_options::remove, error);
    if (error && warn)
        warn("Tessik could not make " + path.string() + " private: " + error.message());
}

} // namespace

AppDatabase::AppDatabase(std::shared_ptr<DatabaseQueue> queue) : m_queue(std::move(queue))
{
    migrator().migrate(*m_queue);
    m_queue->write([](Database& db) { db.executeScript(kExtraIndexes); });
}

Migrator AppDatabase::migrator()
{
    Migrator migrator;
    migrator.registerMigration("v1", v1);
    migrator.registerMigration("v2", v2);
    migrator.registerMigration("v3", v3);
    migrator.registerMigration("v4", [](Database& db) { db.executeScript(R"(ALTER TABLE "trackedApp" ADD COLUMN "iconURL" TEXT)"); });
    migrator.registerMigration("v5", [](Database& db) { db.executeScript(R"(ALTER TABLE "keyword" ADD COLUMN "difficulty" INTEGER)"); });
    migrator.registerMigration("v6", [](Database& db) { db.executeScript(R"(ALTER TABLE "keyword" ADD COLUMN "lastVerdict" TEXT)"); });
    migrator.registerMigration("v7", [](Database& db) { db.executeScript(R"(ALTER TABLE "keyword" ADD COLUMN "popularity" INTEGER)"); });
    migrator.registerMigration("v8", v8);
    migrator.registerMigration("v9", v9);
    migrator.registerMigration("v10", v10);
    migrator.registerMigration("v11", v11);
    migrator.registerMigration("v12", v12);
    migrator.registerMigration("v13", v13);
    migrator.registerMigration("v14", v14);
    migrator.registerMigration("v15", v15);
    migrator.registerMigration("v16", [](Database& db) { db.executeScript(R"(ALTER TABLE "trackedApp" ADD COLUMN "bundleID" TEXT)"); });
    migrator.registerMigration("v17", v17);
    migrator.registerMigration("v18", [](Database& db) { db.executeScript(R"(ALTER TABLE "keyword" ADD COLUMN "relevance" INTEGER)"); });
    migrator.registerMigration("v19", v19, {"keyword"});
    migrator.registerMigration("v20", v20, {"reviewFeed"});
    migrator.registerMigration("v21", v21, {"reviewBacklog", "unannouncedReview"});
    migrator.registerMigration("v22", v22, {"reviewFeed"});
    migrator.registerMigration("v23", v23, {"reviewFeed"});
    migrator.registerMigration("v24", v24, {"reviewFeed"});
    migrator.registerMigration("v25", v25, {"reviewFeed"});
    return migrator;
}

std::filesystem::path AppDatabase::applicationSupportDirectory()
{
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome) {
        std::filesystem::path path(dataHome);
        // Relative values are invalid by the XDG rules and ignored.
        if (path.is_absolute())
            return path;
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        throw Error("The Application Support folder could not be found: HOME is not set.");
    return std::filesystem::path(home) / ".local" / "share";
}

AppDatabase AppDatabase::onDisk()
{
    return onDisk(applicationSupportDirectory());
}

AppDatabase AppDatabase::onDisk(const std::filesystem::path& applicationSupport, const Warning& warn)
{
    const auto file = folder(applicationSupport, warn) / kDatabaseFile;
    // SQLite creates its log files with the mode of the database file, so a database made private
    // before it is opened keeps its log private too. A new one starts as an empty file of the
    // user's alone, which SQLite takes for an empty database; one an earlier version left open to
    // others is closed to them, with whatever it left beside it.
    if (!somethingExists(file)) {
        if (const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); descriptor >= 0)
            ::close(descriptor);
    }
    removeOthersAccess(file, warn);
    for (const char* suffix : kCompanionSuffixes)
        removeOthersAccess(std::filesystem::path(file).concat(suffix), warn);
    return AppDatabase(DatabaseQueue::open(file));
}

std::filesystem::path AppDatabase::folder(const std::filesystem::path& applicationSupport, const Warning& warn)
{
    createPrivateDirectories(applicationSupport);
    const auto current = applicationSupport / "Tessik";
    const auto legacy = applicationSupport / "Ostrel";
    if (!somethingExists(current) && somethingExists(legacy)) {
        std::error_code ignored;
        std::filesystem::rename(legacy, current, ignored);
    }
    createPrivateDirectories(current);
    removeOthersAccess(current, warn);
    return current;
}

AppDatabase AppDatabase::inMemory()
{
    return AppDatabase(DatabaseQueue::inMemory());
}

} // namespace ostrel
