#pragma once

#include "OstrelKit/store/DatabaseQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace ostrel::detail {

struct Observer;

// The observers of one queue and the worker thread that re-runs them after commits.
//
// The worker's state is shared with the thread, so that a delivery run in place on the worker may
// drop the last reference to the queue: the queue's destructor then detaches the worker, which
// finds the stop flag and leaves without touching the queue again.
class ObservationCenter {
public:
    explicit ObservationCenter(DatabaseQueue& queue);
    ~ObservationCenter();

    void add(std::shared_ptr<Observer> observer);
    void remove(const Observer& observer);
    // Called with the queue's lock held, after a commit that changed these tables.
    void tablesChanged(const std::set<std::string>& tables) noexcept;
    void waitForPending();
    bool isWorkerThread() const;

private:
    using Task = std::variant<std::weak_ptr<Observer>, std::shared_ptr<std::promise<void>>>;

    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::vector<std::shared_ptr<Observer>> observers;
        std::deque<Task> tasks;
        bool stopping = false;
        DatabaseQueue* queue = nullptr;
    };

    static void work(const std::shared_ptr<State>& state);
    static void rerun(State& state, DatabaseQueue& queue, const std::shared_ptr<Observer>& observer);
    void startWorkerLocked();

    std::shared_ptr<State> m_state;
    std::thread m_worker;
    std::atomic<std::thread::id> m_workerID{};
};

} // namespace ostrel::detail
