#pragma once

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/DatabaseQueue.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace ostrel {

namespace detail {

// One registered observation, shared by its handle and the queue's observation center.
struct Observer {
    // Runs the fetch (as an observed read) and returns the delivery of its value.
    std::function<std::function<void()>(Database&)> fetch;
    // The delivery of a re-run whose fetch threw.
    std::function<std::function<void()>(std::exception_ptr)> failure;
    Scheduler scheduler;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::set<std::string> region; // lower-case tables the last fetch read; guarded by the queue's lock
    bool pending = false;         // a re-run is queued; guarded by the center's lock
    std::mutex running;           // held while the worker re-runs the fetch and hands on its value
};

} // namespace detail

// Keeps an observation alive; cancels it when destroyed (or on cancel()). After cancel() returns,
// the observation's fetch is not running and will not run again, and no value is delivered any
// more, even one already handed to the scheduler. Move-only.
class ObservationHandle {
public:
    ObservationHandle() = default;
    ObservationHandle(std::weak_ptr<DatabaseQueue> queue, std::shared_ptr<detail::Observer> observer);
    ObservationHandle(ObservationHandle&& other) noexcept = default;
    ObservationHandle& operator=(ObservationHandle&& other) noexcept;
    ~ObservationHandle();

    void cancel();
    bool isActive() const { return m_observer != nullptr; }

private:
    std::weak_ptr<DatabaseQueue> m_queue;
    std::shared_ptr<detail::Observer> m_observer;
};

// Observes the result of a read: the fetch runs once when the observation starts and again after
// every committed transaction that changed a table the last fetch read.
//
//   ObservationHandle handle = ValueObservation<std::vector<Keyword>>(
//       [appID](Database& db) { return Query<Keyword>().filter("appID = ?", appID).fetchAll(db); })
//       .start(database, postToGuiThread, [this](std::vector<Keyword> keywords) { show(keywords); });
//
// - Tables read: while the fetch runs, the layer notes every table its statements read (SQLite's
//   authorizer, at compile time), so the fetch may read different tables each time.
// - Changes: every changed row is noted per table (SQLite's update hook: foreign-key cascades and
//   trigger actions included). Only a commit notifies; a rolled-back transaction notifies nobody.
// - Start: start() runs the fetch on the calling thread (it throws what the fetch throws) and
//   hands the first value to the scheduler before it returns.
// - Re-runs: never inside the writer's transaction, and the writer does not wait for them. They
//   run on the queue's observation worker thread, one observer at a time, and hand each value to
//   the scheduler: onChange runs wherever the scheduler runs it. At most one re-run per observer is
//   pending: several commits in a row may give one re-run that sees them all. A delivery that
//   runs after a newer one of the same observation is dropped, so onChange never goes back to an
//   older value (the first value may reach the scheduler after the first re-run's).
// - A re-run whose fetch throws hands the exception to onError (when given) and keeps observing.
// - The fetch must only read; it runs under the queue's lock, like a read closure. Do not destroy
//   the handle from inside a database closure, nor make the scheduler wait for the GUI thread.
template<class Value>
class ValueObservation {
public:
    using Fetch = std::function<Value(Database&)>;

    explicit ValueObservation(Fetch fetch) : m_fetch(std::move(fetch)) {}

    ObservationHandle start(const std::shared_ptr<DatabaseQueue>& queue, Scheduler scheduler,
                            std::function<void(Value)> onChange,
                            std::function<void(std::exception_ptr)> onError = {}) const
    {
        auto observer = std::make_shared<detail::Observer>();
        observer->scheduler = std::move(scheduler);
        auto cancelled = observer->cancelled;
        auto change = std::make_shared<std::function<void(Value)>>(std::move(onChange));
        // Fetches are numbered in the order they ran (under the queue's lock). The first value is
        // handed to the scheduler after the lock is released, so a re-run may reach the scheduler
        // before it: a delivery older than one already made is dropped instead of undoing it.
        auto fetches = std::make_shared<std::uint64_t>(0);
        auto delivered = std::make_shared<std::atomic<std::uint64_t>>(0);
        observer->fetch = [fetch = m_fetch, change, cancelled, fetches,
                           delivered](Database& db) -> std::function<void()> {
            auto value = std::make_shared<Value>(fetch(db));
            const std::uint64_t number = ++*fetches;
            return [value, change, cancelled, delivered, number] {
                if (cancelled->load())
                    return;
                std::uint64_t latest = delivered->load();
                do {
                    if (latest >= number)
                        return;
                } while (!delivered->compare_exchange_weak(latest, number));
                (*change)(std::move(*value));
            };
        };
        observer->failure = [onError = std::move(onError), cancelled](std::exception_ptr error) -> std::function<void()> {
            if (!onError)
                return {};
            return [onError, error, cancelled] {
                if (!cancelled->load())
                    onError(error);
            };
        };
        queue->startObservation(observer);
        return ObservationHandle(queue, observer);
    }

    ObservationHandle start(const AppDatabase& database, Scheduler scheduler, std::function<void(Value)> onChange,
                            std::function<void(std::exception_ptr)> onError = {}) const;

private:
    Fetch m_fetch;
};

template<class Value>
ObservationHandle ValueObservation<Value>::start(const AppDatabase& database, Scheduler scheduler,
                                                 std::function<void(Value)> onChange,
                                                 std::function<void(std::exception_ptr)> onError) const
{
    return start(database.dbQueue(), std::move(scheduler), std::move(onChange), std::move(onError));
}

} // namespace ostrel
