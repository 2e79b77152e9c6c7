#include "OstrelKit/base/Cancellation.h"

#include "OstrelKit/base/Error.h"

#include <condition_variable>
#include <mutex>

namespace ostrel {

void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw CancellationError();
}

bool sleepUnlessStopped(std::chrono::steady_clock::duration duration, const std::stop_token& stop)
{
    if (stop.stop_requested())
        return false;
    if (duration <= std::chrono::steady_clock::duration::zero())
        return true;
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + duration;
    // Returns true only when the predicate (stop requested) became true.
    const bool stopped = wake.wait_until(lock, stop, deadline, [] { return false; });
    return !stopped && !stop.stop_requested();
}

void cancellableSleep(std::chrono::steady_clock::duration duration, const std::stop_token& stop)
{
    if (!sleepUnlessStopped(duration, stop))
        throw CancellationError();
}

} // namespace ostrel
