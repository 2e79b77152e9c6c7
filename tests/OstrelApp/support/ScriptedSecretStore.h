#pragma once

#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/secrets/KeychainError.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace ostrel::app::test {

// An in-memory secret store whose operations can be made to fail per key, which counts reads and
// writes, and which can hold every call the way a keyring does while it asks for its password, or
// its writes alone (a keyring that prompts to store, while reads answer from what it holds), or
// its writes from a given one on. Views call it from worker threads; the fail sets are changed,
// and the counts read, only while no call is in flight.
class ScriptedSecretStore : public SecretStore {
public:
    void set(const std::string& value, const std::string& key) override
    {
        pass(true);
        std::lock_guard lock(m_mutex);
        if (failSet.count(key))
            throw KeychainError(KeychainError::Status::failed, "The system keyring could not save the secret.");
        ++writes[key];
        m_inner.set(value, key);
    }
    std::optional<std::string> get(const std::string& key) override
    {
        pass(false);
        std::lock_guard lock(m_mutex);
        ++reads[key];
        if (failGet.count(key))
            throw KeychainError(KeychainError::Status::locked, "The system keyring is locked.");
        return m_inner.get(key);
    }
    void remove(const std::string& key) override
    {
        pass(true);
        std::lock_guard lock(m_mutex);
        if (failRemove.count(key))
            throw KeychainError(KeychainError::Status::failed, "The system keyring could not delete the secret.");
        m_inner.remove(key);
    }

    // From hold() until release(), every call waits (at most 10 s, so that a call made on the GUI
    // thread shows as a slow test rather than a hung one); from holdWrites(), stores and removals
    // only. A held write has not happened: reads meanwhile see what was there before it.
    void hold()
    {
        std::lock_guard lock(m_gateMutex);
        m_heldReads = m_heldWrites = true;
    }
    void holdWrites()
    {
        std::lock_guard lock(m_gateMutex);
        m_heldWrites = true;
    }
    // Holds writes as holdWrites() does, but lets the next `passing` of them through first: a
    // keyring that stores at once, then asks for its password at the next write.
    void holdWritesAfter(int passing)
    {
        std::lock_guard lock(m_gateMutex);
        m_heldWrites = true;
        m_passingWrites = passing;
    }
    void release()
    {
        {
            std::lock_guard lock(m_gateMutex);
            m_heldReads = m_heldWrites = false;
            m_passingWrites = 0;
        }
        m_gate.notify_all();
    }
    // Calls waiting at the gate now (once released, a call no longer counts, though its thread
    // may not have woken yet).
    int waiting() const
    {
        std::lock_guard lock(m_gateMutex);
        return (m_heldReads ? m_waitingReads : 0) + (m_heldWrites ? m_waitingWrites : 0);
    }
    // Every thread a call came from.
    std::set<std::thread::id> callers() const
    {
        std::lock_guard lock(m_gateMutex);
        return m_callers;
    }
    // Forgets them: calls a test makes itself to set up come from its own thread.
    void forgetCallers()
    {
        std::lock_guard lock(m_gateMutex);
        m_callers.clear();
    }

    std::set<std::string> failGet, failSet, failRemove;
    std::map<std::string, int> reads, writes;

private:
    void pass(bool write)
    {
        std::unique_lock lock(m_gateMutex);
        m_callers.insert(std::this_thread::get_id());
        if (write && m_passingWrites > 0) {
            --m_passingWrites;
            return;
        }
        int& waiting = write ? m_waitingWrites : m_waitingReads;
        ++waiting;
        m_gate.wait_for(lock, std::chrono::seconds(10), [&] { return !(write ? m_heldWrites : m_heldReads); });
        --waiting;
    }

    InMemorySecretStore m_inner;
    std::mutex m_mutex;
    mutable std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_heldReads = false;
    bool m_heldWrites = false;
    int m_waitingReads = 0;
    int m_waitingWrites = 0;
    int m_passingWrites = 0;
    std::set<std::thread::id> m_callers;
};

} // namespace ostrel::app::test
