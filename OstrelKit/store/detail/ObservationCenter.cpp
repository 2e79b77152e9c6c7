/*
 * Queues a re-run for each registered observer after a commit changes a table it read, and runs
 * those re-runs one at a time on a worker thread. The worker is started by the first add() and
 * shares State with the center through a shared_ptr, so it can outlive a detached center. Tasks
 * run in FIFO order. A task is either a weak observer, which is re-fetched through the queue and
 * handed to its scheduler, or a barrier promise, which waitForPending uses to learn when earlier
 * tasks are done.
 */
#include "OstrelKit/store/detail/ObservationCenter.h"

#include "OstrelKit/store/ValueObservation.h"

#include <algorithm>
#include <stdexcept>

namespace ostrel::detail {

namespace {

// Walks both sorted sets in step. With {"app","keyword"} and {"keyword"}, "app" is smaller, so i
// advances, then the names match and the result is true. An empty set gives false.
bool intersects(const std::set<std::string>& a, const std::set<std::string>& b)
{
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j)
            ++i;
        else if (*j < *i)
            ++j;
        else
            return true;
    }
    return false;
}

} // namespace

ObservationCenter::ObservationCenter(DatabaseQueue& queue) : m_state(std::make_shared<State>())
{
    m_state->queue = &queue;
}

// Every waiting barrier is released so that waitForPending cannot hang. The queued re-runs are
// dropped. When the last owner is released on the worker itself, joining would wait forever, so
// the thread is detached and ends on its own copy of State.
ObservationCenter::~ObservationCenter()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->queue = nullptr;
        for (auto& task : m_state->tasks)
            if (auto* barrier = std::get_if<std::shared_ptr<std::promise<void>>>(&task))
                (*barrier)->set_value();
        m_state->tasks.clear();
    }
    m_state->wake.notify_all();
    if (m_worker.joinable()) {
        if (m_worker.get_id() == std::this_thread::get_id())
            m_worker.detach();
        else
            m_worker.join();
    }
}

void ObservationCenter::add(std::shared_ptr<Observer> observer)
{
    std::lock_guard lock(m_state->mutex);
    // The worker starts lazily, under the lock, on the first observer.
    startWorkerLocked();
    m_state->observers.push_back(std::move(observer));
}

void ObservationCenter::remove(const Observer& observer)
{
    std::lock_guard lock(m_state->mutex);
    auto& observers = m_state->observers;
    // Matches by address; an observer that is not registered changes nothing.
    observers.erase(std::remove_if(observers.begin(), observers.end(),
                                   [&](const auto& candidate) { return candidate.get() == &observer; }),
                    observers.end());
}

void ObservationCenter::tablesChanged(const std::set<std::string>& tables) noexcept
{
    bool queued = false;
    {
        std::lock_guard lock(m_state->mutex);
        for (const auto& observer : m_state->observers) {
            // A pending observer is skipped because its queued re-run clears pending before
            // fetching, so it will still see this commit.
            if (observer->pending || observer->cancelled->load() || !intersects(observer->region, tables))
                continue;
            try {
                // Held weakly so a queued task does not keep a dropped observer alive; the worker
                // skips one that has expired.
                m_state->tasks.emplace_back(std::weak_ptr<Observer>(observer));
                observer->pending = true;
                queued = true;
            } catch (...) {
                // Out of memory: this observer misses one change rather than failing the writer.
            }
        }
    }
    if (queued)
        m_state->wake.notify_one();
}

void ObservationCenter::waitForPending()
{
    // The barrier would wait for the very thread that must fulfil it.
    if (isWorkerThread())
        throw std::logic_error("waitForPendingObservations() called on the observation worker");
    std::future<void> done;
    {
        std::lock_guard lock(m_state->mutex);
        // With no worker started, nothing can be pending.
        if (!m_worker.joinable())
            return;
        auto barrier = std::make_shared<std::promise<void>>();
        done = barrier->get_future();
        // Fulfilled only after every task queued before it has been handled, since the worker
        // takes tasks in order.
        m_state->tasks.emplace_back(std::move(barrier));
    }
    m_state->wake.notify_one();
    done.wait();
}

bool ObservationCenter::isWorkerThread() const
{
    return m_workerID.load() == std::this_thread::get_id();
}

void ObservationCenter::startWorkerLocked()
{
    if (m_worker.joinable())
        return;
    m_worker = std::thread([state = m_state] { work(state); });
    // Kept in an atomic so isWorkerThread reads it without the lock.
    m_workerID = m_worker.get_id();
}

void ObservationCenter::work(const std::shared_ptr<State>& state)
{
    for (;;) {
        Task task;
        DatabaseQueue* queue = nullptr;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            // Stopping wins over queued tasks, which are abandoned.
            if (state->stopping)
                return;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
            queue = state->queue;
        }
        if (auto* barrier = std::get_if<std::shared_ptr<std::promise<void>>>(&task)) {
            (*barrier)->set_value();
            continue;
        }
        if (auto observer = std::get<std::weak_ptr<Observer>>(task).lock())
            rerun(*state, *queue, observer);
    }
}

void ObservationCenter::rerun(State& state, DatabaseQueue& queue, const std::shared_ptr<Observer>& observer)
{
    // Held through fetch and scheduling, which lets cancel() wait for a re-run in flight.
    std::lock_guard running(observer->running);
    if (observer->cancelled->load())
        return;
    {
        // Cleared before the fetch: a commit from now on queues a new re-run.
        std::lock_guard lock(state.mutex);
        observer->pending = false;
    }
    std::function<void()> delivery;
    try {
        delivery = queue.fetchObserved(*observer);
    } catch (...) {
        try {
            // A failing fetch becomes the onError delivery. That delivery is empty when no onError
            // was given, and then nothing is sent.
            delivery = observer->failure(std::current_exception());
        } catch (...) {
        }
    }
    // Checked again because cancel() may have been called while the fetch ran.
    if (!delivery || observer->cancelled->load())
        return;
    try {
        observer->scheduler(std::move(delivery));
    } catch (...) {
        // A scheduler that throws loses this value; the observation goes on.
    }
}

} // namespace ostrel::detail
