#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel::gatetest {

// Counts occurrences of an event and lets a test wait until a number of them happened.
class EventCounter {
public:
    void hit()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_changed.notify_all();
    }

    void waitFor(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count >= count; });
    }

    int count() const
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// An ordered, thread-safe record of what happened.
class Journal {
public:
    void add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }

    std::vector<std::string> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

    long occurrences(const std::string& entry) const
    {
        std::lock_guard lock(m_mutex);
        return std::count(m_entries.begin(), m_entries.end(), entry);
    }

    // True when both entries were recorded and `first` came before `second`.
    bool inOrder(const std::string& first, const std::string& second) const
    {
        std::lock_guard lock(m_mutex);
        const auto a = std::find(m_entries.begin(), m_entries.end(), first);
        const auto b = std::find(m_entries.begin(), m_entries.end(), second);
        return a != m_entries.end() && b != m_entries.end() && a < b;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// Blocks until stop is requested on `stop`.
inline void waitForStop(const std::stop_token& stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait(lock, stop, [] { return false; });
}

// A guard against hangs in tests that expect a caller to come back: a generous bound, never a pause
// the test relies on.
template <typename Future>
bool endsSoon(const Future& future)
{
    return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

} // namespace ostrel::gatetest
