#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace ostrel::detail {

// The engine's threads: every job runs on a thread of its own, and close() waits for all of them,
// so no job outlives the engine. Finished threads are joined when the next job starts.
class EngineWorkers {
public:
    EngineWorkers() = default;
    ~EngineWorkers() { close(); }
    EngineWorkers(const EngineWorkers&) = delete;
    EngineWorkers& operator=(const EngineWorkers&) = delete;

    // Starts `job`; false, and the job is dropped, once closed. An exception escaping the job is
    // dropped. Jobs may start further jobs.
    bool spawn(std::function<void()> job);

    // Refuses new jobs from now on and waits for every started one to end. Idempotent.
    void close();

private:
    struct Worker {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };

    std::mutex m_mutex;
    bool m_closed = false;
    std::list<Worker> m_workers;
};

} // namespace ostrel::detail
