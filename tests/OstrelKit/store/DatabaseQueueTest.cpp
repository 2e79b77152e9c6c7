/*
 * Exercises the store layer through DatabaseQueue: binding values and reading columns back,
 * preparing and caching statements, rolling back failed writes, guarding against nested or writing
 * access inside a read, and the write-ahead log under concurrent readers, a killed writer process
 * and long runs of commits. Each test builds its own queue, either in memory or on a file in a
 * temporary directory. Each test reaches the Database only through the closures it passes to read,
 * write or writeWithoutTransaction. The log tests hold the queue's background checkpoints with a
 * BackgroundGate, so they can see what commits do on their own.
 */
#include "OstrelKit/base/Error.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/DatabaseQueue.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <ostream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace ostrel;
using ostrel::test::TempDir;

namespace {

// Builds an in-memory queue with two empty tables, t and u, each with an integer key and an
// untyped column v; the schema is created through writeWithoutTransaction, outside a transaction.
std::shared_ptr<DatabaseQueue> scratchQueue()
{
    auto queue = DatabaseQueue::inMemory();
    queue->writeWithoutTransaction([](Database& db) {
        db.executeScript("CREATE TABLE t (id INTEGER PRIMARY KEY, v); CREATE TABLE u (id INTEGER PRIMARY KEY, v)");
    });
    return queue;
}

// Counts the rows of t or u inside a read. Any name other than "t" counts u, so the name is never
// spliced into the SQL. COUNT(*) always yields exactly one row, which is why the optional is
// dereferenced unchecked.
std::int64_t count(DatabaseQueue& queue, std::string_view table)
{
    return queue.read([&](Database& db) {
        return *db.fetchOne<std::int64_t>(table == "t" ? "SELECT COUNT(*) FROM t" : "SELECT COUNT(*) FROM u");
    });
}

// One case of the parameterized binding test: a display name, a closure that binds parameter 1,
// and the storage class and text form SQLite should report for the bound value.
struct BindCase {
    const char* name;
    std::function<void(Statement&)> bind;
    const char* type; // SQLite's typeof()
    const char* text; // CAST(value AS TEXT)
};

// gtest calls this to print a failing parameter; printing only the name keeps the std::function
// member out of the output.
void PrintTo(const BindCase& c, std::ostream* out)
{
    *out << c.name;
}

class BindingTest : public testing::TestWithParam<BindCase> {};

// The query uses ?1 twice, so the single bound value feeds both typeof and the text cast in the
// same row.
TEST_P(BindingTest, StoresTheValueInTheDatabaseForm)
{
    const BindCase& c = GetParam();
    auto queue = DatabaseQueue::inMemory();
    const auto [type, text] = queue->read([&](Database& db) {
        Statement statement = db.prepare("SELECT typeof(?1), CAST(?1 AS TEXT)");
        c.bind(statement);
        EXPECT_TRUE(statement.step());
        // Column 1 is read as an optional so that a bound NULL comes back as nullopt instead of
        // throwing; value_or below turns it into "<null>" to match the cases.
        return std::make_pair(statement.column<std::string>(0), statement.column<std::optional<std::string>>(1));
    });
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(text.value_or("<null>"), c.text);
}

// The final lambda gives each case its name as the suffix of the test's name. The cases cover
// several rules. Booleans are stored as integers 0 or 1, and the 64-bit maximum stays exact. Text
// holding quotes and SQL stays literal text. A time point becomes UTC text with milliseconds. An
// empty optional and nullptr both store NULL.
INSTANTIATE_TEST_SUITE_P(
    Values, BindingTest,
    testing::Values(
        BindCase{"true", [](Statement& s) { s.bind(1, true); }, "integer", "1"},
        BindCase{"false", [](Statement& s) { s.bind(1, false); }, "integer", "0"},
        BindCase{"int", [](Statement& s) { s.bind(1, -7); }, "integer", "-7"},
        BindCase{"int64max", [](Statement& s) { s.bind(1, std::numeric_limits<std::int64_t>::max()); }, "integer",
                 "9223372036854775807"},
        BindCase{"double", [](Statement& s) { s.bind(1, 2.5); }, "real", "2.5"},
        BindCase{"string", [](Statement& s) { s.bind(1, std::string("it's \"x\"); DROP TABLE t; --")); }, "text",
                 "it's \"x\"); DROP TABLE t; --"},
        BindCase{"stringView", [](Statement& s) { s.bind(1, std::string_view("Zürich")); }, "text", "Zürich"},
        BindCase{"literal", [](Statement& s) { s.bind(1, "us"); }, "text", "us"},
        BindCase{"timePoint", [](Statement& s) { s.bind(1, makeUTC(2024, 3, 9, 14, 5, 7, 250)); }, "text",
                 "2024-03-09 14:05:07.250"},
        BindCase{"optionalEmpty", [](Statement& s) { s.bind(1, std::optional<std::string>{}); }, "null", "<null>"},
        BindCase{"optionalSet", [](Statement& s) { s.bind(1, std::optional<int>{3}); }, "integer", "3"},
        BindCase{"null", [](Statement& s) { s.bind(1, nullptr); }, "null", "<null>"},
        BindCase{"value", [](Statement& s) { s.bind(1, DatabaseValue{std::string("v")}); }, "text", "v"}),
    [](const testing::TestParamInfo<BindCase>& param) { return std::string(param.param.name); });

// The tuple type drives decoding column by column: 1 becomes true, 5000000000 fits only the 64-bit
// slot, the date text parses to a TimePoint, and NULL fills the optional.
TEST(DatabaseTest, ReadsColumnsBackAndRejectsValuesThatDoNotFit)
{
    auto queue = DatabaseQueue::inMemory();
    queue->read([](Database& db) {
        const auto row = db.fetchOne<std::tuple<bool, std::int64_t, double, std::string, TimePoint, std::optional<int>>>(
            "SELECT 1, 5000000000, 0.25, 'Zürich', '2024-03-09 14:05:07.250', NULL");
        ASSERT_TRUE(row);
        EXPECT_EQ(*row, std::make_tuple(true, std::int64_t{5000000000}, 0.25, std::string("Zürich"),
                                        makeUTC(2024, 3, 9, 14, 5, 7, 250), std::optional<int>{}));
        // json_each yields the array elements in order, so fetchColumn must keep the rows as 3, 1,
        // 2 rather than sorting them.
        EXPECT_EQ(db.fetchColumn<std::int64_t>("SELECT value FROM json_each('[3,1,2]')"),
                  (std::vector<std::int64_t>{3, 1, 2}));
        // A query with no row gives nullopt, unlike a NULL value in a row, which throws for a
        // non-optional type as the next lines show.
        EXPECT_EQ(db.fetchOne<int>("SELECT 1 WHERE 0"), std::nullopt);

        // Decoding refuses to convert: NULL into a plain string, text that is not a date, and
        // 5000000000, which is beyond int's range, each throw DecodingError.
        EXPECT_THROW(db.fetchOne<std::string>("SELECT NULL"), DecodingError);
        EXPECT_THROW(db.fetchOne<TimePoint>("SELECT 'yesterday'"), DecodingError);
        EXPECT_THROW(db.fetchOne<int>("SELECT 5000000000"), DecodingError);
    });
}

// The view's length comes from the column, not from a terminator, so the embedded char(0) keeps
// all three bytes of "a\0b". Empty text is a value and not NULL. NULL gives nullopt for an
// optional view and throws for a plain one, and the integer 42 reads as the text "42".
TEST(DatabaseTest, ReadsTextInPlaceWithItsFullLengthAndNulls)
{
    auto queue = DatabaseQueue::inMemory();
    queue->read([](Database& db) {
        Statement statement = db.prepare("SELECT 'Zürich', 'a' || char(0) || 'b', '', NULL, 42");
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.column<std::string_view>(0), "Zürich");
        EXPECT_EQ(statement.column<std::string_view>(1), std::string_view("a\0b", 3));
        EXPECT_EQ(statement.column<std::optional<std::string_view>>(2), std::string_view());
        EXPECT_EQ(statement.column<std::optional<std::string_view>>(3), std::nullopt);
        EXPECT_THROW(statement.column<std::string_view>(3), DecodingError);
        EXPECT_EQ(statement.column<std::string_view>(4), "42");
    });
}

// Unlike column<string_view>, columnIfText yields a view only when the stored value is text. The
// integer 42 gives nullopt here, though it converted above, and so do the blob and NULL; empty
// text still counts as text.
TEST(DatabaseTest, ReadsATextOnlyWhereTheColumnHoldsOne)
{
    auto queue = DatabaseQueue::inMemory();
    queue->read([](Database& db) {
        Statement statement = db.prepare("SELECT 'Zürich', '', 42, CAST('ab' AS BLOB), NULL");
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.columnIfText(0), "Zürich");
        EXPECT_EQ(statement.columnIfText(1), std::string_view());
        EXPECT_EQ(statement.columnIfText(2), std::nullopt);
        EXPECT_EQ(statement.columnIfText(3), std::nullopt);
        EXPECT_EQ(statement.columnIfText(4), std::nullopt);
    });
}

// prepare throws invalid_argument when a second statement follows the first, while a trailing
// comment is accepted.
TEST(DatabaseTest, PrepareTakesExactlyOneStatement)
{
    auto queue = scratchQueue();
    queue->writeWithoutTransaction([](Database& db) {
        EXPECT_THROW(db.prepare("INSERT INTO t (v) VALUES (1); DROP TABLE t"), std::invalid_argument);
        EXPECT_NO_THROW(db.prepare("SELECT 1; -- trailing comment"));
    });
    // count succeeding shows t still exists, and its 0 shows the INSERT before the DROP did not
    // run either.
    EXPECT_EQ(count(*queue, "t"), 0); // the DROP never ran
}

TEST(DatabaseTest, DropStatementsRemoveWhatTheyName)
{
    // The change tracking hooks into SQLite's authorizer, which could veto a drop without an error.
    auto queue = scratchQueue();
    // One script creates and then drops a view, a temporary view, an index, a trigger and the
    // table u. Afterwards, the permanent and temporary schemas together must list only table t.
    const auto schema = queue->writeWithoutTransaction([](Database& db) {
        db.executeScript("CREATE VIEW tv AS SELECT v FROM t; CREATE TEMP VIEW uv AS SELECT v FROM u;"
                         "CREATE INDEX t_v ON t (v); CREATE TRIGGER t_copy AFTER INSERT ON t BEGIN"
                         " INSERT INTO u (v) VALUES (new.v); END;"
                         "DROP VIEW tv; DROP VIEW uv; DROP INDEX t_v; DROP TRIGGER t_copy; DROP TABLE u;");
        return db.fetchColumn<std::string>("SELECT type || ' ' || name FROM sqlite_master UNION ALL "
                                           "SELECT type || ' ' || name FROM sqlite_temp_master");
    });
    EXPECT_EQ(schema, std::vector<std::string>{"table t"});
}

// The inner query has the same text as the outer one and runs to its end while the outer one is
// still stepping. The test expects each to keep its own position: outer yields 10, 20, 30, and for
// each, inner's first row is v of id 3, which is 30.
TEST(DatabaseTest, ASecondUseOfACachedStatementWhileTheFirstRunsGetsItsOwn)
{
    auto queue = scratchQueue();
    queue->write([](Database& db) {
        // Ids 1 to 3 get v = 10, 20, 30.
        for (int i = 1; i <= 3; ++i)
            db.execute("INSERT INTO t (id, v) VALUES (?, ?)", i, i * 10);
    });
    const auto pairs = queue->read([](Database& db) {
        std::vector<std::pair<std::int64_t, std::int64_t>> result;
        Statement outer = db.prepare("SELECT v FROM t WHERE id >= ? ORDER BY id");
        outer.bind(1, 1);
        while (outer.step()) {
            // Same text, run to its end while the outer statement is still stepping.
            auto inner = db.fetchAll<std::int64_t>("SELECT v FROM t WHERE id >= ? ORDER BY id", 3);
            result.emplace_back(outer.column<std::int64_t>(0), inner.at(0));
        }
        return result;
    });
    EXPECT_EQ(pairs, (std::vector<std::pair<std::int64_t, std::int64_t>>{{10, 30}, {20, 30}, {30, 30}}));
}

// Boom does not derive from std::exception, so the write must pass any thrown type through
// unchanged. Both inserts, into t and into u, are undone.
TEST(DatabaseQueueTest, AWriteThatThrowsRollsBackWholeAndTheExceptionReachesTheCaller)
{
    auto queue = scratchQueue();
    struct Boom {};
    EXPECT_THROW(queue->write([](Database& db) {
        db.execute("INSERT INTO t (v) VALUES (?)", 1);
        db.execute("INSERT INTO u (v) VALUES (?)", 2);
        throw Boom{};
    }),
                 Boom);
    EXPECT_EQ(count(*queue, "t"), 0);
    EXPECT_EQ(count(*queue, "u"), 0);
    // The next write reports rowid 1, since t holds no row from the failed transaction, and the
    // queue still takes writes after the throw.
    EXPECT_EQ(queue->write([](Database& db) {
        db.execute("INSERT INTO t (v) VALUES (?)", 1);
        return db.lastInsertRowID();
    }),
              1);
}

// The insert into t succeeded before the unique violation, so t being empty afterwards shows the
// whole transaction rolled back, not just the failing statement.
TEST(DatabaseQueueTest, AConstraintViolationIsATypedErrorAndTheConnectionStaysUsable)
{
    auto queue = scratchQueue();
    queue->writeWithoutTransaction([](Database& db) {
        db.executeScript("CREATE TABLE person (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE)");
    });
    queue->write([](Database& db) { db.execute("INSERT INTO person (email) VALUES (?)", "a@example.com"); });
    try {
        queue->write([](Database& db) {
            db.execute("INSERT INTO t (v) VALUES (1)");
            db.execute("INSERT INTO person (email) VALUES (?)", "a@example.com");
        });
        // Reached only if write did not throw; FAIL ends the test there.
        FAIL() << "expected a DatabaseError";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), sqlite_code::constraint);
        EXPECT_EQ(error.extendedResultCode(), sqlite_code::constraintUnique);
        EXPECT_TRUE(error.isUniqueViolation());
        EXPECT_FALSE(error.isForeignKeyViolation());
        // The message names the table and column of the constraint; the next line checks that it
        // never carries the bound email value.
        EXPECT_EQ(std::string(error.what()), "The database refused the change: UNIQUE constraint failed: person.email.");
        EXPECT_EQ(std::string(error.what()).find("a@example.com"), std::string::npos);
    }
    EXPECT_EQ(count(*queue, "t"), 0); // the whole transaction went
    queue->write([](Database& db) { db.execute("INSERT INTO person (email) VALUES (?)", "b@example.com"); });
    EXPECT_EQ(queue->read([](Database& db) { return *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM person"); }), 2);
}

// Each closure re-enters the same queue from inside an access on the same thread, and every one of
// the four combinations must throw logic_error straight away.
TEST(DatabaseQueueTest, NestedAccessThrowsAtOnceInsteadOfDeadlocking)
{
    auto queue = scratchQueue();
    const std::vector<std::function<void(DatabaseQueue&)>> nestedAccesses = {
        [](DatabaseQueue& q) { q.read([&](Database&) { q.read([](Database&) {}); }); },
        [](DatabaseQueue& q) { q.read([&](Database&) { q.write([](Database&) {}); }); },
        [](DatabaseQueue& q) { q.write([&](Database&) { q.read([](Database&) {}); }); },
        [](DatabaseQueue& q) { q.write([&](Database&) { q.write([](Database&) {}); }); },
    };
    for (const auto& nested : nestedAccesses)
        EXPECT_THROW(nested(*queue), std::logic_error);
    // The outer access released the queue; other threads get in.
    std::thread other([&] { queue->write([](Database& db) { db.execute("INSERT INTO t (v) VALUES (1)"); }); });
    other.join();
    EXPECT_EQ(count(*queue, "t"), 1);
}

TEST(DatabaseQueueTest, AReadClosureCannotWrite)
{
    auto queue = scratchQueue();
    // A read closure that executes an INSERT throws logic_error, and the row is absent afterwards.
    EXPECT_THROW(queue->read([](Database& db) { db.execute("INSERT INTO t (v) VALUES (1)"); }), std::logic_error);
    EXPECT_EQ(count(*queue, "t"), 0);
}

// Three reader threads count t and u within one read each, while the main thread commits 300
// writes that each insert one row into both tables; a read that sees unequal counts has caught a
// write half done.
TEST(DatabaseQueueTest, ReadersNeverSeeAPartOfAWrite)
{
    TempDir dir;
    auto queue = DatabaseQueue::open(dir / "pairs.sqlite");
    queue->writeWithoutTransaction([](Database& db) {
        db.executeScript("CREATE TABLE t (id INTEGER PRIMARY KEY, v); CREATE TABLE u (id INTEGER PRIMARY KEY, v)");
    });
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            // Readers go on until the writes are done and at least 100 reads have happened across
            // all readers, so the check cannot pass with no reads if the writes finish first.
            while (!done.load() || reads.load() < 100) {
                const auto [a, b] = queue->read([](Database& db) {
                    return std::make_pair(*db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM t"),
                                          *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM u"));
                });
                if (a != b)
                    ++mismatches;
                ++reads;
            }
        });
    for (int i = 0; i < 300; ++i)
        queue->write([&](Database& db) {
            db.execute("INSERT INTO t (v) VALUES (?)", i);
            db.execute("INSERT INTO u (v) VALUES (?)", i);
        });
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(count(*queue, "u"), 300);
}

// A process killed in the middle of its writes leaves a sound file holding every transaction it
// reported committed, and no part of any other.
TEST(DatabaseQueueTest, AKilledWriterLeavesTheLastCommittedState)
{
    TempDir dir;
    const auto path = dir / "crash.sqlite";
    constexpr int kRowsPerBatch = 20;
    DatabaseQueue::open(path)->writeWithoutTransaction(
        [](Database& db) { db.executeScript("CREATE TABLE batch (id INTEGER PRIMARY KEY, number INTEGER NOT NULL, filler TEXT)"); });

    // A pipe carries each batch number from the child to the parent only after write has returned,
    // so every number the parent reads belongs to a committed transaction.
    int reported[2];
    ASSERT_EQ(pipe(reported), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child commits batches of 20 rows numbered 1, 2, 3 and so on with no end; it stops only
    // by the signal, by _exit(2) if the pipe write fails, or by _exit(3) if the store throws.
    // _exit skips the exit handlers and static destructors copied from the parent.
    if (child == 0) {
        close(reported[0]);
        try {
            auto queue = DatabaseQueue::open(path);
            for (std::int32_t number = 1;; ++number) {
                queue->write([&](Database& db) {
                    for (int row = 0; row < kRowsPerBatch; ++row)
                        db.execute("INSERT INTO batch (number, filler) VALUES (?, ?)", number, std::string(200, 'x'));
                });
                if (write(reported[1], &number, sizeof number) != sizeof number)
                    _exit(2);
            }
        } catch (...) {
            _exit(3);
        }
    }
    close(reported[1]);
    std::int32_t lastReported = 0;
    // After batch 50 is reported, the child is killed mid-flight. By then it may have committed
    // batches it never reported, or be partway through one.
    while (lastReported < 50) {
        std::int32_t number = 0;
        ASSERT_EQ(read(reported[0], &number, sizeof number), static_cast<ssize_t>(sizeof number));
        lastReported = number;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(reported[0]);
    // WIFSIGNALED confirms the child died by the signal and not through _exit(2) or _exit(3).
    ASSERT_TRUE(WIFSIGNALED(status));

    // Reopening must yield an intact file with batches numbered from 1 with no gap, each holding
    // exactly 20 rows, and at least as many batches as were reported. For example, if 50 were
    // reported and 52 committed, there are 52 groups, each of count 20. A batch cut off by the
    // kill leaves no row at all.
    auto queue = DatabaseQueue::open(path);
    queue->read([&](Database& db) {
        EXPECT_EQ(db.fetchOne<std::string>("PRAGMA integrity_check"), "ok");
        const auto batches = db.fetchAll<std::tuple<std::int64_t, std::int64_t>>(
            "SELECT number, COUNT(*) FROM batch GROUP BY number ORDER BY number");
        ASSERT_GE(static_cast<std::int64_t>(batches.size()), lastReported);
        for (std::size_t i = 0; i < batches.size(); ++i) {
            EXPECT_EQ(std::get<0>(batches[i]), static_cast<std::int64_t>(i + 1));
            EXPECT_EQ(std::get<1>(batches[i]), kRowsPerBatch);
        }
    });
}

// A generous bound for waits that must end; reaching it fails the test instead of hanging it.
constexpr auto kPatience = std::chrono::seconds(60);

// Holds the queue's background checkpoints until opened, and counts them.
class BackgroundGate {
public:
    // Blocks the background thread on each starting event until open is called, after counting it
    // and waking waiters; any other event counts as finished.
    CheckpointObserver observer()
    {
        return [this](BackgroundCheckpoint event) {
            std::unique_lock lock(m_mutex);
            if (event == BackgroundCheckpoint::starting) {
                ++m_asked;
                m_changed.notify_all();
                // The wait releases m_mutex while blocked, so open and the waitUntil methods can
                // take it. m_open never goes back to false, so later checkpoints pass straight
                // through.
                m_changed.wait(lock, [&] { return m_open; });
            } else {
                ++m_finished;
                m_changed.notify_all();
            }
        };
    }

    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    // True once the background has been asked for a checkpoint (false after kPatience).
    bool waitUntilAsked()
    {
        std::unique_lock lock(m_mutex);
        // With a predicate, wait_for returns the predicate's value, so a timeout gives false and
        // the ASSERT reports it.
        return m_changed.wait_for(lock, kPatience, [&] { return m_asked > 0; });
    }

    // True once a checkpoint of the background has finished (false after kPatience).
    bool waitUntilFinished()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return m_finished > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    // Counts starting events; m_finished counts every other event.
    int m_asked = 0;
    int m_finished = 0;
};

// Opens the gate when it goes, ahead of the queue, whose closing waits for its background thread.
struct OpenAtExit {
    BackgroundGate& gate;
    ~OpenAtExit() { gate.open(); }
};

// Each row is its own write, so count rows means count commits.
void addRows(DatabaseQueue& queue, int count, std::size_t size)
{
    for (int i = 0; i < count; ++i)
        queue.write([&](Database& db) { db.execute("INSERT INTO page (filler) VALUES (?)", std::string(size, 'p')); });
}

// The log is copied back into the file by the queue's own background connection, never inside a
// commit: while the background is held, commits far past the 1,000 pages that ask for it leave the
// file as it was (each commit here is about three pages of the log: a row over two pages, its
// leaf; some 4,500 in all, below the 8,000 at which a commit copies the log itself). Once it runs,
// the file holds the rows. Closing leaves every row in the file and no log.
TEST(DatabaseQueueTest, TheLogIsCopiedBackBesideTheCommitsAndRemovedAtClose)
{
    TempDir dir;
    const auto path = dir / "log.sqlite";
    // The log lives beside the database as its path with "-wal" appended.
    const auto log = std::filesystem::path(path.string() + "-wal");
    constexpr int kCommits = 1500;
    constexpr std::size_t kRowSize = 5000;
    BackgroundGate background;
    {
        auto queue = DatabaseQueue::open(path, background.observer());
        // Declared after the queue so it is destroyed first. That opens the gate before the
        // queue's closing waits on a background thread that may still be blocked in the observer.
        const OpenAtExit opens{background};
        queue->writeWithoutTransaction(
            [](Database& db) { db.executeScript("CREATE TABLE page (id INTEGER PRIMARY KEY, filler TEXT NOT NULL)"); });
        // Taken after the schema exists. While the background is held, committed pages stay in the
        // log, so the file must keep this size.
        const auto before = std::filesystem::file_size(path);

        addRows(*queue, kCommits, kRowSize);

        EXPECT_EQ(std::filesystem::file_size(path), before) << "a commit copied the log back itself";
        ASSERT_TRUE(background.waitUntilAsked()) << "the background was never asked to copy the log";
        background.open();
        ASSERT_TRUE(background.waitUntilFinished());
        // The rows' text alone is 1500 × 5000 = 7,500,000 bytes, so the file can reach this only
        // once the log has been copied back.
        EXPECT_GE(std::filesystem::file_size(path), kCommits * kRowSize) << "the log was not copied back";
        // A last commit after the checkpoint; the scope's end then closes the queue, after which
        // the log file must be gone and the reopened file must hold 1501 rows.
        queue->write([](Database& db) { db.execute("INSERT INTO page (filler) VALUES ('last')"); });
    }
    EXPECT_FALSE(std::filesystem::exists(log));
    auto reopened = DatabaseQueue::open(path);
    reopened->read([&](Database& db) {
        EXPECT_EQ(db.fetchOne<std::string>("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM page"), kCommits + 1);
    });
}

// Commits so close together that the background never copies the log: once the log holds 8,000
// pages (32 MiB of 4 KiB pages), the committing connection copies it itself, so the log's file
// never grows past that and one commit, and no commit waits for the background. Here the
// background is held throughout while some 12,000 pages are committed (each commit about eleven:
// a row over ten overflow pages, its leaf).
TEST(DatabaseQueueTest, BackToBackCommitsKeepTheLogWithinItsCeiling)
{
    TempDir dir;
    const auto path = dir / "ceiling.sqlite";
    const auto log = std::filesystem::path(path.string() + "-wal");
    constexpr int kCommits = 1100;
    constexpr std::size_t kRowSize = 40'000;
    constexpr std::uintmax_t kCeilingPages = 8'000;
    constexpr std::uintmax_t kPagesOfACommit = 32; // a row's eleven, with room for splits of the table
    BackgroundGate background;
    auto queue = DatabaseQueue::open(path, background.observer());
    // Declared after the queue for the same reason as in the test above: the gate must open before
    // the queue closes.
    const OpenAtExit opens{background};
    queue->writeWithoutTransaction(
        [](Database& db) { db.executeScript("CREATE TABLE page (id INTEGER PRIMARY KEY, filler TEXT NOT NULL)"); });
    // The page size is read from the database rather than assumed, since the bound below depends
    // on it.
    const auto pageSize = static_cast<std::uintmax_t>(
        queue->read([](Database& db) { return *db.fetchOne<std::int64_t>("PRAGMA page_size"); }));
    const auto before = std::filesystem::file_size(path);

    addRows(*queue, kCommits, kRowSize);

    // The background must at least have been asked, although the gate keeps it from running.
    EXPECT_TRUE(background.waitUntilAsked());
    EXPECT_EQ(queue->read([](Database& db) { return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM page"); }),
              kCommits);
    // The log's file keeps the size it grew to: a 32-byte header, then each page with a 24-byte
    // frame header.
    EXPECT_LE(std::filesystem::file_size(log), 32 + (kCeilingPages + kPagesOfACommit) * (pageSize + 24));
    // The background never ran, so only a commit copying the log itself can have grown the file.
    EXPECT_GT(std::filesystem::file_size(path), before) << "no commit copied the log back";
}

// The file is 4096 bytes of 'n', so its first bytes are not an SQLite header, and open must throw
// DatabaseError with the notADatabase result code.
TEST(DatabaseQueueTest, OpeningAFileThatIsNotADatabaseFails)
{
    TempDir dir;
    const auto path = dir / "notes.sqlite";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string text(4096, 'n');
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    try {
        DatabaseQueue::open(path);
        FAIL() << "expected a DatabaseError";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), sqlite_code::notADatabase);
    }
}

} // namespace
