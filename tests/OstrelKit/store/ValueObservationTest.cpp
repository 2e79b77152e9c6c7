/*
 * Tests ValueObservation. start() runs the fetch once on the calling thread and hands the value to
 * a Scheduler, whose deliver call passes it to onChange. After each commit that changed a table
 * read by the latest fetch, the fetch runs again on a worker and its value goes through the
 * scheduler. kInPlace delivers at once, and other schedulers here hold deliveries back to test
 * ordering and cancelling. Deliveries collects values under a mutex because re-runs deliver from
 * the worker. settle() waits for pending re-runs so that assertions see their results, and the
 * ObservationHandle from start() is what cancel() and isActive() work on.
 */
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/ValueObservation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace ostrel;

namespace {

// deliver runs before the scheduler returns, on whatever thread called it, so a value reaches
// onChange without delay.
const Scheduler kInPlace = [](std::function<void()> deliver) { deliver(); };

// Values delivered to onChange, from whatever thread delivers them.
template<class T>
class Deliveries {
public:
    // The returned callback keeps a pointer to this object, so the object has to outlive every
    // call of the callback.
    std::function<void(T)> onChange()
    {
        return [this](T value) {
            std::lock_guard lock(m_mutex);
            m_values.push_back(std::move(value));
        };
    }
    // A copy is returned under the lock, so the test reads a whole snapshot even while the worker
    // may still be appending.
    std::vector<T> values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<T> m_values;
};

// App 2 has no keywords, so in joinReadsBoth renaming it changes no joined row yet still re-runs
// the fetch, since the observation works by table and not by row.
const char* const kSeed = R"(
INSERT INTO trackedApp (id, appStoreID, name) VALUES (1, 100, 'Notes'), (2, 200, 'Other');
INSERT INTO cppPage (id, appID, name) VALUES ('page-1', 1, 'Page');
INSERT INTO keyword (id, appID, text, storefront, cppPageID) VALUES (1, 1, 'notes', 'us', 'page-1');
INSERT INTO rankSnapshot (keywordID, appID, rank, fetchedAt) VALUES (1, 1, 3, '2024-01-01 00:00:00.000');
INSERT INTO asaAccount (orgID) VALUES (42);
)";

class ObservationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The seed is written before any observation starts, so it triggers no re-run.
        m_db.write([](Database& db) { db.executeScript(kSeed); });
    }

    // Counts the runs of a fetch of one SQL text; each run delivers a counter value.
    ObservationHandle observeRuns(const char* sql, Deliveries<int>& deliveries)
    {
        // Each run returns the counter after incrementing it, so the delivered values number the
        // runs: 1 for start's run, 2 for the first re-run. m_runs is atomic because re-runs happen
        // on the worker.
        return ValueObservation<int>([this, sql](Database& db) {
                   // The result is thrown away; running the query is what decides which tables the
                   // observation watches.
                   db.fetchAll<DatabaseValue>(sql);
                   return ++m_runs;
               })
            .start(m_db, kInPlace, deliveries.onChange());
    }

    // Without waiting here, the assertions that follow would race the worker's re-run.
    void settle() { m_db.dbQueue()->waitForPendingObservations(); }

    AppDatabase m_db = AppDatabase::inMemory();
    std::atomic<int> m_runs{0};
};

struct ChangeCase {
    const char* name;
    const char* observed; // the fetch
    const char* write;    // one transaction
    bool reruns;
};

void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ObservedChangeTest : public ObservationTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(ObservedChangeTest, ReRunsOnceExactlyWhenACommitChangedATableTheFetchRead)
{
    const ChangeCase& c = GetParam();
    Deliveries<int> deliveries;
    const auto handle = observeRuns(c.observed, deliveries);
    EXPECT_EQ(deliveries.values(), std::vector<int>{1});
    // The whole script runs in one write and therefore one commit, so the two inserts of the
    // insert case still give one re-run.
    m_db.write([&](Database& db) { db.executeScript(c.write); });
    settle();
    EXPECT_EQ(deliveries.values(), c.reruns ? (std::vector<int>{1, 2}) : (std::vector<int>{1}));
}

// The writes reach the observed table directly, through deleting a parent (app 1's snapshots go
// with it), through clearing a reference (deleting the page empties cppPageID) or not at all; in
// noRowChanged the WHERE matches nothing, and that commit causes no re-run.
INSTANTIATE_TEST_SUITE_P(
    Commits, ObservedChangeTest,
    testing::Values(
        ChangeCase{"insert", "SELECT COUNT(*) FROM keyword",
                   "INSERT INTO keyword (appID, text, storefront) VALUES (1, 'a', 'us');"
                   "INSERT INTO keyword (appID, text, storefront) VALUES (1, 'b', 'us')",
                   true},
        ChangeCase{"update", "SELECT text FROM keyword WHERE appID = 1", "UPDATE keyword SET difficulty = 3", true},
        // Without WHERE on a table without keys SQLite would empty it in one go, unseen by row hooks.
        ChangeCase{"deleteEverything", "SELECT COUNT(*) FROM asaAccount", "DELETE FROM asaAccount", true},
        ChangeCase{"cascadeToChild", "SELECT COUNT(*) FROM rankSnapshot", "DELETE FROM trackedApp WHERE id = 1", true},
        ChangeCase{"setNullOnChild", "SELECT cppPageID FROM keyword", "DELETE FROM cppPage", true},
        ChangeCase{"joinReadsBoth", "SELECT k.text FROM keyword k JOIN trackedApp a ON a.id = k.appID",
                   "UPDATE trackedApp SET name = 'Renamed' WHERE id = 2", true},
        ChangeCase{"unrelatedTable", "SELECT COUNT(*) FROM keyword",
                   "INSERT INTO revenueDay (appID, day, revenue, payingUsers) VALUES (1, '2024-01-01', '1', 1)", false},
        ChangeCase{"noRowChanged", "SELECT COUNT(*) FROM keyword", "UPDATE keyword SET text = 'x' WHERE id = 99", false}),
    [](const testing::TestParamInfo<ChangeCase>& param) { return std::string(param.param.name); });

TEST_F(ObservationTest, ARolledBackWriteNotifiesNobody)
{
    Deliveries<int> deliveries;
    const auto handle = observeRuns("SELECT COUNT(*) FROM keyword", deliveries);
    // The exception leaves write and rolls the insert back, so no commit takes place and nothing
    // re-runs.
    EXPECT_THROW(m_db.write([](Database& db) {
        db.execute("INSERT INTO keyword (appID, text, storefront) VALUES (1, 'a', 'us')");
        throw std::runtime_error("changed my mind");
    }),
                 std::runtime_error);
    settle();
    EXPECT_EQ(deliveries.values(), std::vector<int>{1});
}

TEST_F(ObservationTest, ReRunsHappenOnTheWorkerOutsideTheWritersTransactionAndTheWriterDoesNotWait)
{
    std::promise<void> writerReturned;
    auto writerDone = writerReturned.get_future().share();
    struct Run {
        bool inTransaction;
        std::thread::id thread;
    };
    std::vector<Run> runs;
    Deliveries<std::int64_t> deliveries;
    const auto handle = ValueObservation<std::int64_t>([&](Database& db) {
                            runs.push_back({db.isInTransaction(), std::this_thread::get_id()});
                            // The second run is the re-run; it waits until write has returned, so
                            // this test would hang if the writer waited for the re-run.
                            if (runs.size() == 2)
                                writerDone.wait(); // would never return if the writer waited for this run
                            return fetchCount<Keyword>(db);
                        }).start(m_db, kInPlace, deliveries.onChange());
    m_db.write([](Database& db) { db.execute("INSERT INTO keyword (appID, text, storefront) VALUES (1, 'a', 'us')"); });
    writerReturned.set_value();
    settle();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[1].inTransaction);
    EXPECT_NE(runs[1].thread, std::this_thread::get_id());
    EXPECT_EQ(deliveries.values(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(ObservationTest, CommitsDuringAReRunLeaveAtMostOneMorePending)
{
    std::promise<void> deliveryStarted, release;
    auto released = release.get_future().share();
    std::atomic<int> deliveriesSeen{0};
    // The delivery of the first re-run holds the worker until the test has made its commits.
    const Scheduler holdFirstReRun = [&](std::function<void()> deliver) {
        if (++deliveriesSeen == 2) {
            deliveryStarted.set_value();
            released.wait();
        }
        deliver();
    };
    Deliveries<int> deliveries;
    const auto handle = ValueObservation<int>([&](Database& db) {
                            fetchCount<Keyword>(db);
                            return ++m_runs;
                        }).start(m_db, holdFirstReRun, deliveries.onChange());
    const auto insertKeyword = [&](const std::string& text) {
        m_db.write([&](Database& db) {
            Keyword keyword{.appID = 1, .text = text, .storefront = "us"};
            insert(db, keyword);
        });
    };
    insertKeyword("first");
    deliveryStarted.get_future().wait();
    // These five commits arrive while the worker is held, and they merge into one pending re-run,
    // so the values are 1, 2 and 3.
    for (int i = 0; i < 5; ++i)
        insertKeyword("more " + std::to_string(i));
    release.set_value();
    settle();
    EXPECT_EQ(deliveries.values(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ObservationTest, AReRunThatOvertakesTheFirstValueIsNotUndoneByIt)
{
    // The first value reaches the scheduler after the queue is free again; a commit in that gap
    // re-runs the fetch on the worker, and its newer value may be posted first.
    std::vector<std::function<void()>> posted;
    std::mutex postedMutex;
    // std::exchange reads and clears the flag in one step, so only start's call makes the commit
    // below.
    bool firstCall = true; // the first call is start()'s, on this thread
    const Scheduler post = [&](std::function<void()> deliver) {
        if (std::exchange(firstCall, false)) {
            m_db.write([](Database& db) { db.execute("INSERT INTO keyword (appID, text, storefront) VALUES (1, 'a', 'us')"); });
            // The re-run finishes and posts its value 2 before this first value 1 is posted, so
            // posted holds the newer value first.
            settle();
        }
        std::lock_guard lock(postedMutex);
        posted.push_back(std::move(deliver));
    };
    Deliveries<std::int64_t> deliveries;
    const auto handle = ValueObservation<std::int64_t>([](Database& db) { return fetchCount<Keyword>(db); })
                            .start(m_db, post, deliveries.onChange());
    ASSERT_EQ(posted.size(), 2u);
    // Delivering 2 and then the older 1 must still leave 2 as the latest value.
    for (auto& deliver : posted) // in the order they were posted, as an event loop runs them
        deliver();
    ASSERT_FALSE(deliveries.values().empty());
    EXPECT_EQ(deliveries.values().back(), 2);
}

TEST_F(ObservationTest, TheObservedTablesFollowTheLatestFetch)
{
    // Reads the keywords only while app 1 is marked as own.
    Deliveries<int> deliveries;
    const auto handle = ValueObservation<int>([&](Database& db) {
                            // isMine is not set in the seed; value_or(false) also covers a missing
                            // row or NULL, and then the keywords are not read.
                            if (db.fetchOne<bool>("SELECT isMine FROM trackedApp WHERE id = 1").value_or(false))
                                fetchCount<Keyword>(db);
                            return ++m_runs;
                        }).start(m_db, kInPlace, deliveries.onChange());
    const auto touchKeywords = [&] { m_db.write([](Database& db) { db.execute("UPDATE keyword SET difficulty = 1"); }); };
    // The fetch has not read keyword yet, so this update re-runs nothing.
    touchKeywords();
    settle();
    EXPECT_EQ(deliveries.values(), std::vector<int>{1});
    // The change to trackedApp re-runs the fetch, which now reads keyword, so the next keyword
    // update re-runs it too: values 1, 2, 3.
    m_db.write([](Database& db) { db.execute("UPDATE trackedApp SET isMine = 1 WHERE id = 1"); });
    settle();
    touchKeywords();
    settle();
    EXPECT_EQ(deliveries.values(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ObservationTest, AFailingReRunReportsItsErrorAndObservingGoesOn)
{
    std::vector<std::string> errors;
    Deliveries<std::int64_t> deliveries;
    const auto handle = ValueObservation<std::int64_t>([](Database& db) {
                            const auto count = fetchCount<Keyword>(db);
                            // The seed has one keyword, so the start delivers 1, the insert of "a"
                            // makes 2 and throws, and the insert of "b" delivers 3.
                            if (count == 2)
                                throw std::runtime_error("two is bad luck");
                            return count;
                        }).start(m_db, kInPlace, deliveries.onChange(), [&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    });
    for (const char* text : {"a", "b"}) {
        m_db.write([&](Database& db) { db.execute("INSERT INTO keyword (appID, text, storefront) VALUES (1, ?, 'us')", text); });
        settle();
    }
    EXPECT_EQ(errors, std::vector<std::string>{"two is bad luck"});
    EXPECT_EQ(deliveries.values(), (std::vector<std::int64_t>{1, 3}));
}

TEST_F(ObservationTest, ACancelledObservationDeliversNothingMoreNotEvenWhatWasScheduled)
{
    std::vector<std::function<void()>> scheduled;
    std::mutex scheduledMutex;
    // Deliveries are stored and not run, so any of them can still be called after cancel().
    const Scheduler later = [&](std::function<void()> deliver) {
        std::lock_guard lock(scheduledMutex);
        scheduled.push_back(std::move(deliver));
    };
    Deliveries<int> deliveries;
    auto handle = ValueObservation<int>([&](Database& db) {
                      fetchCount<Keyword>(db);
                      return ++m_runs;
                  }).start(m_db, later, deliveries.onChange());
    const auto touchKeywords = [&] { m_db.write([](Database& db) { db.execute("UPDATE keyword SET difficulty = 1"); }); };
    touchKeywords();
    settle();
    // By now start's value and one re-run's value are scheduled; after cancel the next update runs
    // no fetch (m_runs stays 2), and the stored deliveries pass nothing to onChange.
    handle.cancel();
    touchKeywords();
    settle();
    for (auto& deliver : scheduled)
        deliver();
    EXPECT_EQ(scheduled.size(), 2u); // the first value and one re-run, none after cancel()
    EXPECT_TRUE(deliveries.values().empty());
    EXPECT_EQ(m_runs.load(), 2);
}

TEST(ObservationLifetimeTest, AHandleMayOutliveItsDatabase)
{
    ObservationHandle handle;
    {
        AppDatabase database = AppDatabase::inMemory();
        // The observation is started on a database that goes out of scope at the closing brace
        // while the handle is still held.
        handle = ValueObservation<std::int64_t>([](Database& db) { return fetchCount<Keyword>(db); })
                     .start(database, kInPlace, [](std::int64_t) {});
        database.write([](Database& db) { db.execute("INSERT INTO trackedApp (appStoreID, name) VALUES (1, 'a')"); });
    }
    // The handle still reports being active after its database is gone, and cancel() still clears
    // it.
    EXPECT_TRUE(handle.isActive());
    handle.cancel();
    EXPECT_FALSE(handle.isActive());
}

} // namespace
