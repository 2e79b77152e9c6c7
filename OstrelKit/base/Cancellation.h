#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace ostrel {

// Throws CancellationError when stop was requested.
void throwIfStopped(const std::stop_token& stop);

// Sleeps on the steady clock for `duration`; returns false at once when stop is requested
// (before or during the sleep), true when the full duration passed.
bool sleepUnlessStopped(std::chrono::steady_clock::duration duration, const std::stop_token& stop);

// Like sleepUnlessStopped, but on the boot clock (CLOCK_BOOTTIME), which keeps counting while the
// machine is suspended: the pause is over once `duration` of real time has passed, however long
// the machine slept meanwhile. For pauses that pace outside services and for the hourly cycle.
// After a resume the sleep ends within a second of its deadline.
bool bootClockSleepUnlessStopped(std::chrono::nanoseconds duration, const std::stop_token& stop);

// A pause shaped like bootClockSleepUnlessStopped. Code that paces itself takes one, so that tests
// can pass one that records the pauses instead of waiting them out.
using StoppableSleep = std::function<bool(std::chrono::nanoseconds duration, const std::stop_token& stop)>;

// Like sleepUnlessStopped, but throws CancellationError when the sleep was cut short.
void cancellableSleep(std::chrono::steady_clock::duration duration, const std::stop_token& stop);

} // namespace ostrel
