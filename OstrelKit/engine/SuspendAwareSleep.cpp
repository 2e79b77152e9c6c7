#include "OstrelKit/engine/SuspendAwareSleep.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <time.h>

namespace ostrel {

namespace {

using namespace std::chrono_literals;

// The condition variable waits on the steady clock, which stands still during a suspend; waking at
// least this often lets the boot clock end the sleep soon after a resume.
constexpr std::chrono::nanoseconds kRecheck = 1s;

std::chrono::nanoseconds bootTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

bool sleepThroughSuspend(std::chrono::nanoseconds duration, const std::stop_token& stop)
{
    if (stop.stop_requested())
        return false;
    if (duration <= 0ns)
        return true;
    const std::chrono::nanoseconds start = bootTime();
    // A duration too large to add never ends (until stopped) instead of wrapping around.
    const std::chrono::nanoseconds deadline = start + std::min(duration, std::chrono::nanoseconds::max() - start);
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
        const std::chrono::nanoseconds remaining = deadline - bootTime();
        if (remaining <= 0ns)
            return true;
        wake.wait_for(lock, stop, std::min(remaining, kRecheck), [] { return false; });
    }
    return false;
}

} // namespace ostrel
