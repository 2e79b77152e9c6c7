#include "OstrelKit/engine/detail/EngineWorkers.h"

#include <utility>

namespace ostrel::detail {

bool EngineWorkers::spawn(std::function<void()> job)
{
    // Joined outside the lock, after it is released (declared before the guard).
    std::list<Worker> finished;
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        const auto next = std::next(it);
        if (it->done->load())
            finished.splice(finished.end(), m_workers, it);
        it = next;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back(Worker{done, std::jthread([job = std::move(job), done] {
                                   try {
                                       job();
                                   } catch (...) {
                                       // Jobs report through the engine's state; nothing may end the process.
                                   }
                                   done->store(true);
                               })});
    return true;
}

void EngineWorkers::close()
{
    std::list<Worker> running;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        running.swap(m_workers);
    }
    for (Worker& worker : running)
        worker.thread.join();
}

} // namespace ostrel::detail
