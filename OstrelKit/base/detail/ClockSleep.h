#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace ostrel::detail {

// CLOCK_BOOTTIME as time since boot: monotonic, and it keeps counting while the machine is
// suspended.
std::chrono::nanoseconds bootClockNow();

// Sleeps until `now()` reaches `deadline`. The condition-variable wait counts on the steady clock,
// which stands still during a suspend, so it wakes at least every `recheck` to read `now()` again.
// Returns false at once when stop is requested (before or during the sleep), true at the deadline.
bool sleepUntilUnlessStopped(const std::function<std::chrono::nanoseconds()>& now, std::chrono::nanoseconds deadline,
                             std::chrono::nanoseconds recheck, const std::stop_token& stop);

} // namespace ostrel::detail
