#pragma once

#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace ostrel {

namespace detail {

// Starts `operation` on a thread of its own and returns the shared handle of its outcome (value or
// exception). The thread is detached: the work outlives whoever started it, and dropping every
// handle never stops it. The operation is destroyed before the outcome is published, so nothing it
// captured is touched once a waiter has resumed.
template <typename T>
std::shared_future<T> startDetachedTask(std::function<T()> operation)
{
    std::promise<T> promise;
    std::shared_future<T> outcome = promise.get_future().share();
    std::thread([promise = std::move(promise), operation = std::move(operation)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                operation();
                operation = nullptr;
                promise.set_value();
            } else {
                T value = operation();
                operation = nullptr;
                promise.set_value(std::move(value));
            }
        } catch (...) {
            operation = nullptr;
            promise.set_exception(std::current_exception());
        }
    }).detach();
    return outcome;
}

} // namespace detail

// Runs one operation at a time; every request that arrives while a run is in flight waits for that
// run and receives its result. Calls block, so make them from worker threads.
//
// The operation reports its own failures inside T and is not expected to throw. If it throws
// anyway, the exception reaches the starter and every joiner of that run, and the flight is idle
// again afterwards. T must be copyable: every waiter receives its own copy of the result.
template <typename T>
class CollectionFlight {
public:
    // Points at which a caller is about to wait for a run, or has just seen it end (before it looks
    // at the flight again). Only tests observe them, to know where a caller stands.
    enum class WaitEvent { Waiting, Resumed };
    using WaitObserver = std::function<void(WaitEvent)>;

    // `observer` (optional, for tests) is called on the caller's thread with no lock held.
    explicit CollectionFlight(WaitObserver observer = {}) : m_observer(std::move(observer)) {}

    CollectionFlight(const CollectionFlight&) = delete;
    CollectionFlight& operator=(const CollectionFlight&) = delete;

    // Joins the run in flight, or starts `operation` as a new run on its own thread; returns that
    // run's result once it has ended.
    T run(std::function<T()> operation)
    {
        std::shared_future<T> task;
        bool started = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_inFlight.valid()) {
                task = m_inFlight;
            } else {
                task = detail::startDetachedTask<T>(std::move(operation));
                m_inFlight = task;
                started = true;
            }
        }
        waitFor(task);
        if (started) {
            // Only the starter clears the handle, and only after it resumed: a request arriving
            // between the run's end and this point still receives this run's result.
            std::lock_guard lock(m_mutex);
            m_inFlight = {};
        }
        return task.get();
    }

    // Returns at once when idle; otherwise waits for the run in flight now (not for a later one).
    void waitUntilIdle()
    {
        std::shared_future<T> task;
        {
            std::lock_guard lock(m_mutex);
            task = m_inFlight;
        }
        if (task.valid())
            waitFor(task);
    }

private:
    void waitFor(const std::shared_future<T>& task) const
    {
        notify(WaitEvent::Waiting);
        task.wait();
        notify(WaitEvent::Resumed);
    }

    void notify(WaitEvent event) const
    {
        if (m_observer)
            m_observer(event);
    }

    const WaitObserver m_observer;
    std::mutex m_mutex;
    std::shared_future<T> m_inFlight; // invalid when idle
};

} // namespace ostrel
