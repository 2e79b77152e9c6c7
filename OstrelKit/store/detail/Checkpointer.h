#pragma once

#include "OstrelKit/store/DatabaseQueue.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <thread>

struct sqlite3;

namespace ostrel::detail {

// Copies a database file's write-ahead log back into the file on a connection and a thread of its
// own, so that no commit and no read of the queue's connection waits for it. SQLite's automatic
// checkpoint would run inside the commit that crosses its threshold, while the queue's mutex is
// held: one commit in about seventy of the rank collector's took 16–21 ms instead of 0.2 ms, and
// every read queued behind it waited too.
//
// The checkpoints are passive: they wait for no lock, and a writer is never held up by one. The log
// is written from its start again by the first write after a checkpoint that copied all of it, so
// its file keeps the size it grew to: about kFrames pages plus what commits add while a checkpoint
// runs. Commits that follow each other so closely that a checkpoint never finds the log still can
// keep it from starting over; once it holds kCeilingFrames pages, the committing connection waits
// for the background and copies the rest itself, so the log never grows past that and one
// transaction.
class Checkpointer {
public:
    // Pages in the log after a commit that ask for a checkpoint: SQLite's own default (4 MiB of
    // 4 KiB pages).
    static constexpr int kFrames = 1000;
    // Pages after which the committing connection checkpoints itself (32 MiB).
    static constexpr int kCeilingFrames = 8 * kFrames;

    // Opens the second connection on the file, which must already be in WAL mode. Throws
    // DatabaseError. The observer (tests) hears of each background checkpoint.
    explicit Checkpointer(const std::filesystem::path& path, CheckpointObserver observer = {});
    // Waits for a running checkpoint, then closes the connection.
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // From the WAL hook of the committing connection, after each commit: the log now holds
    // `frames` pages.
    void committed(sqlite3* committing, int frames) noexcept;

private:
    void run(const std::stop_token& stop);

    sqlite3* m_connection = nullptr;
    CheckpointObserver m_observer;
    std::mutex m_copying; // held while a checkpoint of either connection runs
    std::mutex m_mutex;   // guards m_requested
    std::condition_variable_any m_wake;
    bool m_requested = false;
    std::jthread m_thread; // last: starts once everything above is set
};

} // namespace ostrel::detail
