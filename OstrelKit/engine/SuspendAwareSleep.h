#pragma once

#include <chrono>
#include <stop_token>

namespace ostrel {

// Sleeps for `duration` of real time measured on the boot clock (CLOCK_BOOTTIME), which keeps
// counting while the machine is suspended: an hour's pause is over an hour after it began, however
// much of that hour the machine slept. Returns false at once when stop is requested (before or
// during the sleep), true when the time has passed. After a resume it ends within a second of its
// deadline.
bool sleepThroughSuspend(std::chrono::nanoseconds duration, const std::stop_token& stop);

} // namespace ostrel
