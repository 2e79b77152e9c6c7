#include "OstrelKit/collect/ASACollectionGate.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/collect/CollectionFlight.h"

#include <utility>

namespace ostrel {

ASACollectionGate::ASACollectionGate(WaitObserver observer) : m_observer(std::move(observer)) {}

bool ASACollectionGate::run(int64_t orgID, std::function<void()> discard,
                            std::function<void(std::stop_token)> operation)
{
    std::unique_lock lock(m_mutex);
    // Set right after this caller's discard step; a displacement afterwards calls for a new one.
    bool discarded = false;
    for (;;) {
        if (m_inFlight) {
            const std::shared_future<bool> done = m_inFlight->done;
            if (m_lastOrgID == orgID) {
                // Join the running pass of this organisation, and take its outcome as ours.
                lock.unlock();
                waitFor(done);
                return done.get();
            }
            // Displace the pass of another organisation. Other calls run while this one waits, so
            // the handle is cleared only when no newer pass has started meanwhile.
            const uint64_t seen = m_token;
            m_inFlight->stop.request_stop();
            lock.unlock();
            waitFor(done);
            lock.lock();
            if (m_token == seen)
                m_inFlight.reset();
            discarded = false;
            continue;
        }
        if (!discarded && m_lastOrgID && *m_lastOrgID != orgID) {
            lock.unlock();
            try {
                discard();
            } catch (...) {
                // The discard step handles its own errors; one that escapes must not stop the
                // pass or reach the caller.
            }
            lock.lock();
            discarded = true;
            continue;
        }

        const uint64_t own = ++m_token;
        m_lastOrgID = orgID;
        Pass pass;
        pass.done = detail::startDetachedTask<bool>([operation = std::move(operation), stop = pass.stop.get_token()] {
            try {
                operation(stop);
            } catch (const CancellationError&) {
                return false;
            } catch (...) {
                // A pass ends however it ends.
            }
            return true;
        });
        m_inFlight = pass;
        lock.unlock();
        waitFor(pass.done);
        lock.lock();
        if (m_token == own)
            m_inFlight.reset();
        return pass.done.get();
    }
}

void ASACollectionGate::waitFor(const std::shared_future<bool>& done) const
{
    if (m_observer)
        m_observer(WaitEvent::Waiting);
    done.wait();
    if (m_observer)
        m_observer(WaitEvent::Resumed);
}

std::optional<int64_t> ASACollectionGate::lastOrgID() const
{
    std::lock_guard lock(m_mutex);
    return m_lastOrgID;
}

uint64_t ASACollectionGate::token() const
{
    std::lock_guard lock(m_mutex);
    return m_token;
}

bool ASACollectionGate::isIdle() const
{
    std::lock_guard lock(m_mutex);
    return !m_inFlight.has_value();
}

} // namespace ostrel
