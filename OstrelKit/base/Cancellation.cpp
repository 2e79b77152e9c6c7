/*
 * Implements the stop-aware pauses. sleepUnlessStopped waits on the steady clock through a
 * condition_variable_any tied to the stop token. bootClockSleepUnlessStopped measures against
 * CLOCK_BOOTTIME instead, waking at least once per recheck interval to re-read that clock. The
 * mutex and condition variable are local to each call; they exist only so that a stop request can
 * wake the wait.
 */
#include "OstrelKit/base/Cancellation.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/detail/ClockSleep.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <time.h>

namespace ostrel {

namespace detail {

std::chrono::nanoseconds bootClockNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool sleepUntilUnlessStopped(const std::function<std::chrono::nanoseconds()>& now, std::chrono::nanoseconds deadline,
                             std::chrono::nanoseconds recheck, const std::stop_token& stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
        // The clock is read again on each pass. Time that passed while the machine was suspended
        // shortens the remaining wait at the next wake-up, which comes at most one recheck
        // interval later.
        const std::chrono::nanoseconds remaining = deadline - now();
        if (remaining <= std::chrono::nanoseconds::zero())
            return true;
        // Ends early only for a stop request, which the loop condition then sees.
        wake.wait_for(lock, stop, std::min(remaining, recheck), [] { return false; });
    }
    return false;
}

} // namespace detail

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
    // A stop requested just as the deadline passes still gives false.
    return !stopped && !stop.stop_requested();
}

bool bootClockSleepUnlessStopped(std::chrono::nanoseconds duration, const std::stop_token& stop)
{
    using namespace std::chrono_literals;
    if (stop.stop_requested())
        return false;
    if (duration <= 0ns)
        return true;
    const std::chrono::nanoseconds start = detail::bootClockNow();
    // An absurd duration must not overflow the deadline: it then never comes.
    const std::chrono::nanoseconds deadline = start + std::min(duration, std::chrono::nanoseconds::max() - start);
    return detail::sleepUntilUnlessStopped(detail::bootClockNow, deadline, 1s, stop);
}

void cancellableSleep(std::chrono::steady_clock::duration duration, const std::stop_token& stop)
{
    if (!sleepUnlessStopped(duration, stop))
        throw CancellationError();
}

} // namespace ostrel
