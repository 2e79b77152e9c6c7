#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ostrel::app::test {

// A barrier a test closes to hold worker threads at a chosen point (a transport's reply, say) and
// opens to let them on. A held thread waits at most 10 s, so that a gate left closed shows as a
// failed test rather than a hung one.
class Gate {
public:
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = false;
        }
        m_opened.notify_all();
    }
    // Called by the held thread.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_opened.wait_for(lock, std::chrono::seconds(10), [this] { return !m_closed; });
        --m_waiting;
    }
    // Threads held now (once opened, none, though they may not have woken yet).
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_closed ? m_waiting : 0;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_closed = false;
    int m_waiting = 0;
};

} // namespace ostrel::app::test
