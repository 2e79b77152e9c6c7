#include "OstrelKit/store/detail/Checkpointer.h"

#include "OstrelKit/store/DatabaseError.h"

#include <sqlite3.h>

#include <string>

namespace ostrel::detail {

Checkpointer::Checkpointer(const std::filesystem::path& path, CheckpointObserver observer)
    : m_observer(std::move(observer))
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(path.c_str(), &m_connection, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(m_connection, 5000);
        // A first read opens the log, which a checkpoint on a fresh connection would otherwise skip.
        if (sqlite3_exec(m_connection, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) == SQLITE_OK) {
            m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
            return;
        }
    }
    const std::string message = m_connection ? sqlite3_errmsg(m_connection) : sqlite3_errstr(rc);
    const int code = m_connection ? sqlite3_extended_errcode(m_connection) : rc;
    sqlite3_close_v2(m_connection);
    throw DatabaseError(code, message);
}

Checkpointer::~Checkpointer()
{
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
    sqlite3_close_v2(m_connection);
}

void Checkpointer::committed(sqlite3* committing, int frames) noexcept
{
    if (frames >= kCeilingFrames) {
        // Commits came too close together for the background to ever copy the whole log. This one
        // waits for a running checkpoint, then copies the rest itself while its queue admits no
        // other write, so that the next write starts the log from its beginning again.
        std::lock_guard copying(m_copying);
        sqlite3_wal_checkpoint_v2(committing, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return;
    }
    if (frames < kFrames)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_requested = true;
    }
    m_wake.notify_one();
}

void Checkpointer::run(const std::stop_token& stop)
{
    std::unique_lock lock(m_mutex);
    while (m_wake.wait(lock, stop, [&] { return m_requested; })) {
        m_requested = false;
        lock.unlock();
        if (m_observer)
            m_observer(BackgroundCheckpoint::starting);
        {
            // Busy (another connection checkpointing) or failed: the next commit past the threshold
            // asks again.
            std::lock_guard copying(m_copying);
            sqlite3_wal_checkpoint_v2(m_connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        if (m_observer)
            m_observer(BackgroundCheckpoint::finished);
        lock.lock();
    }
}

} // namespace ostrel::detail
