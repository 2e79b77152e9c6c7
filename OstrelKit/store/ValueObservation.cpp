#include "OstrelKit/store/ValueObservation.h"

namespace ostrel {

ObservationHandle::ObservationHandle(std::weak_ptr<DatabaseQueue> queue, std::shared_ptr<detail::Observer> observer)
    : m_queue(std::move(queue)), m_observer(std::move(observer))
{
}

ObservationHandle& ObservationHandle::operator=(ObservationHandle&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_queue = std::move(other.m_queue);
        m_observer = std::move(other.m_observer);
    }
    return *this;
}

ObservationHandle::~ObservationHandle()
{
    cancel();
}

void ObservationHandle::cancel()
{
    auto observer = std::exchange(m_observer, nullptr);
    if (!observer)
        return;
    observer->cancelled->store(true);
    auto queue = m_queue.lock();
    m_queue.reset();
    if (!queue)
        return;
    queue->stopObservation(*observer);
    // Let a re-run in flight finish, unless waiting could deadlock: on the worker itself (a
    // delivery run in place), or inside a closure of the queue (the re-run waits for its lock).
    if (!queue->isObservationWorkerThread() && !queue->isAccessedByCurrentThread())
        std::lock_guard wait(observer->running);
}

} // namespace ostrel
