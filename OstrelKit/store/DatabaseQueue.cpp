/*
 * Serialises every read and write on one SQLite connection behind the queue's mutex, recording the
 * owning thread so that a nested call from inside a closure throws instead of locking again. When
 * an access ends, the tables changed by its committed transactions go to the observation center.
 * Observed fetches aim the connection's observed-region pointer at a local set, so each statement
 * prepared or run during the fetch adds the tables it reads. That set then becomes the observer's
 * region. Files hand their log checkpoints to a Checkpointer, and teardown stops the observation
 * worker before detaching it and closing the connection.
 */
#include "OstrelKit/store/DatabaseQueue.h"

#include "OstrelKit/store/ValueObservation.h"
#include "OstrelKit/store/detail/Checkpointer.h"
#include "OstrelKit/store/detail/ObservationCenter.h"

#include <stdexcept>

namespace ostrel {

namespace {

// Points the connection's observed-region pointer at a set for the duration of a fetch.
class ObservedRegionScope {
public:
    ObservedRegionScope(std::set<std::string>*& slot, std::set<std::string>& region) : m_slot(slot)
    {
        m_slot = &region;
    }
    // Runs even when the fetch throws, so later statements never record into a set that no longer
    // exists.
    ~ObservedRegionScope() { m_slot = nullptr; }
    ObservedRegionScope(const ObservedRegionScope&) = delete;
    ObservedRegionScope& operator=(const ObservedRegionScope&) = delete;

private:
    // A reference to the database's own pointer, so that the reset clears the member itself.
    std::set<std::string>*& m_slot;
};

} // namespace

std::shared_ptr<DatabaseQueue> DatabaseQueue::open(const std::filesystem::path& path, CheckpointObserver observer)
{
    auto database = Database::open(path.string(), false);
    // Attached before the queue owns the connection, so the WAL hook is in place from the first
    // write.
    auto checkpointer = std::make_unique<detail::Checkpointer>(path, std::move(observer));
    database->leaveCheckpointsTo(checkpointer.get());
    return std::shared_ptr<DatabaseQueue>(new DatabaseQueue(std::move(database), path, std::move(checkpointer)));
}

std::shared_ptr<DatabaseQueue> DatabaseQueue::inMemory()
{
    auto database = Database::open({}, true);
    return std::shared_ptr<DatabaseQueue>(new DatabaseQueue(std::move(database), {}, nullptr));
}

DatabaseQueue::DatabaseQueue(std::unique_ptr<Database> database, std::filesystem::path path,
                             std::unique_ptr<detail::Checkpointer> checkpointer)
    : m_database(std::move(database)), m_path(std::move(path)), m_checkpointer(std::move(checkpointer)),
      m_observation(std::make_unique<detail::ObservationCenter>(*this))
{
}

DatabaseQueue::~DatabaseQueue()
{
    // The worker goes first: it may be running a fetch on the connection.
    m_observation.reset();
    // Then the checkpoints: closing the last connection copies the log back and removes it.
    m_database->leaveCheckpointsTo(nullptr);
    // The hook is already detached, so no commit can reach the freed checkpointer.
    m_checkpointer.reset();
    m_database.reset();
}

DatabaseQueue::Access::Access(DatabaseQueue& queue, Mode mode) : m_queue(queue)
{
    // Checked before locking, since a nested call would otherwise wait for the lock its own thread
    // holds.
    if (queue.isAccessedByCurrentThread())
        throw std::logic_error(
            "Nested database access: read() or write() was called from inside a closure on the same database");
    m_lock = std::unique_lock(queue.m_mutex);
    queue.m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Read mode lasts only for this access; the destructor clears it.
    queue.m_database->m_readOnly = mode == Mode::read;
}

DatabaseQueue::Access::~Access()
{
    Database& database = *m_queue.m_database;
    database.m_readOnly = false;
    // The lock member is released only after this body, so changes are delivered before any other
    // access can start.
    if (!database.m_committedChanges.empty()) {
        const std::set<std::string> changes = database.takeCommittedChanges();
        m_queue.m_observation->tablesChanged(changes);
    }
    m_queue.m_owner.store(std::thread::id{}, std::memory_order_relaxed);
}

void DatabaseQueue::waitForPendingObservations()
{
    if (isAccessedByCurrentThread())
        throw std::logic_error("waitForPendingObservations() called from inside a database closure");
    // Refused inside a closure, which holds the queue's lock.
    m_observation->waitForPending();
}

bool DatabaseQueue::isObservationWorkerThread() const
{
    return m_observation->isWorkerThread();
}

void DatabaseQueue::startObservation(const std::shared_ptr<detail::Observer>& observer)
{
    std::function<void()> delivery;
    {
        // The first fetch runs under a read access, just as later refetches do.
        Access access(*this, Mode::read);
        delivery = fetchObservedLocked(access.database(), *observer);
        // Registered before the lock goes, so no commit after this fetch can be missed.
        m_observation->add(observer);
    }
    try {
        // The delivery is scheduled outside the lock; if scheduling throws, the observer is
        // cancelled and unregistered before the exception continues.
        observer->scheduler(std::move(delivery));
    } catch (...) {
        observer->cancelled->store(true);
        stopObservation(*observer);
        throw;
    }
}

void DatabaseQueue::stopObservation(const detail::Observer& observer)
{
    m_observation->remove(observer);
}

// Takes its own read access; fetchObservedLocked is for callers that already hold one.
std::function<void()> DatabaseQueue::fetchObserved(detail::Observer& observer)
{
    Access access(*this, Mode::read);
    return fetchObservedLocked(access.database(), observer);
}

std::function<void()> DatabaseQueue::fetchObservedLocked(Database& database, detail::Observer& observer)
{
    std::set<std::string> region;
    std::function<void()> delivery;
    {
        ObservedRegionScope scope(database.m_observedRegion, region);
        delivery = observer.fetch(database);
    }
    // Assigned only after a fetch that returned, so a throwing fetch leaves the previous region in
    // place.
    observer.region = std::move(region);
    return delivery;
}

} // namespace ostrel
