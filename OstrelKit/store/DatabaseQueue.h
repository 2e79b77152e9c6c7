#pragma once

#include "OstrelKit/store/Database.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace ostrel {

// Runs the deliveries of observed values: given a closure, runs it now or later on a thread of its
// choice (the app posts it to the GUI thread; tests often run it in place).
using Scheduler = std::function<void(std::function<void()>)>;

// What the background connection that copies a file's log back is about to do, or has done.
enum class BackgroundCheckpoint { starting, finished };
using CheckpointObserver = std::function<void(BackgroundCheckpoint)>;

namespace detail {
class Checkpointer;
class ObservationCenter;
struct Observer;
} // namespace detail

// The one SQLite connection of a database file, behind one mutex: closures submitted from any
// thread run on the connection one at a time.
//
// Settings of every connection: foreign keys enforced, a 5 s busy timeout and extended result
// codes; a file also gets the WAL journal with synchronous=NORMAL (a killed process loses no
// committed transaction) and reads through a memory map of up to 1 GiB. The log of a file is
// copied back by a second connection on a thread of its own (detail/Checkpointer.h), not inside a
// commit (unless back-to-back commits let it reach 32 MiB); closing the queue leaves the file whole
// and the log removed.
//
// read(fn) and write(fn) run fn(Database&) and return what it returns:
//   - write is one transaction (BEGIN IMMEDIATE … COMMIT). When fn throws, or the commit fails,
//     the transaction rolls back and the exception goes on to the caller; nothing of it stays.
//   - read sees the state after the last committed write and must not change anything: a
//     statement that would throws std::logic_error.
//   - Calling read or write from inside a closure on the same queue is a programming error: it
//     throws std::logic_error at once instead of deadlocking.
// After a commit, the value observations whose tables changed are re-run (see ValueObservation).
//
// Made with open()/inMemory() and always held by std::shared_ptr; AppDatabase shares it.
class DatabaseQueue : public std::enable_shared_from_this<DatabaseQueue> {
public:
    // Opens the file, creating it when missing. Throws DatabaseError (for example when the file is
    // not a database or cannot be created). `observer` is for tests: it is told on the background
    // connection's thread, outside every lock, before and after each checkpoint made there, so a
    // test holds the background by blocking in it.
    static std::shared_ptr<DatabaseQueue> open(const std::filesystem::path& path, CheckpointObserver observer = {});
    // A private database in memory, gone when the queue goes.
    static std::shared_ptr<DatabaseQueue> inMemory();

    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    template<class F>
    auto read(F&& fn) -> std::invoke_result_t<F&, Database&>
    {
        Access access(*this, Mode::read);
        return fn(access.database());
    }

    template<class F>
    auto write(F&& fn) -> std::invoke_result_t<F&, Database&>
    {
        using Result = std::invoke_result_t<F&, Database&>;
        Access access(*this, Mode::write);
        Database& database = access.database();
        database.beginTransaction();
        try {
            if constexpr (std::is_void_v<Result>) {
                fn(database);
                database.commit();
            } else {
                Result result = fn(database);
                database.commit();
                return result;
            }
        } catch (...) {
            database.rollbackQuietly();
            throw;
        }
    }

    // Runs fn outside any transaction, for work that must manage its own (schema migrations: the
    // foreign-key switch has no effect inside a transaction). Each statement commits on its own
    // unless fn opens a transaction.
    template<class F>
    auto writeWithoutTransaction(F&& fn) -> std::invoke_result_t<F&, Database&>
    {
        Access access(*this, Mode::write);
        Database& database = access.database();
        try {
            return fn(database);
        } catch (...) {
            database.rollbackQuietly();
            throw;
        }
    }

    // True while the calling thread runs a closure of this queue.
    bool isAccessedByCurrentThread() const noexcept
    {
        return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Blocks until every observation re-run that commits so far have caused has fetched its value
    // and handed the delivery to its scheduler. Must not be called from inside a closure of the
    // queue or from a delivery run in place on the observation worker.
    void waitForPendingObservations();

    // The file's path; empty for a database in memory.
    const std::filesystem::path& path() const { return m_path; }

private:
    template<class>
    friend class ValueObservation;
    friend class ObservationHandle;
    friend class detail::ObservationCenter;

    enum class Mode { read, write };

    class Access {
    public:
        Access(DatabaseQueue& queue, Mode mode);
        ~Access();
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;
        Database& database() { return *m_queue.m_database; }

    private:
        DatabaseQueue& m_queue;
        std::unique_lock<std::mutex> m_lock;
    };

    DatabaseQueue(std::unique_ptr<Database> database, std::filesystem::path path,
                  std::unique_ptr<detail::Checkpointer> checkpointer);

    // Observation support (ValueObservation.h).
    void startObservation(const std::shared_ptr<detail::Observer>& observer);
    void stopObservation(const detail::Observer& observer);
    bool isObservationWorkerThread() const;
    // Runs the observer's fetch as an observed read and returns its delivery; throws what it throws.
    std::function<void()> fetchObserved(detail::Observer& observer);
    std::function<void()> fetchObservedLocked(Database& database, detail::Observer& observer);

    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    std::unique_ptr<Database> m_database;
    std::filesystem::path m_path;
    std::unique_ptr<detail::Checkpointer> m_checkpointer; // files only
    std::unique_ptr<detail::ObservationCenter> m_observation;
};

} // namespace ostrel
