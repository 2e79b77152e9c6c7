#pragma once

#include "OstrelKit/base/DateTime.h"

#include <atomic>

namespace ostrel {

// The wall clock, injected so that interval decisions can be tested at chosen times.
class Clock {
public:
    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// A clock that stands still until it is set or advanced; safe to use from any thread.
class FakeClock final : public Clock {
public:
    explicit FakeClock(TimePoint start) : m_now(start) {}

    TimePoint now() const override { return m_now.load(); }
    void set(TimePoint time) { m_now.store(time); }
    void advance(std::chrono::system_clock::duration by)
    {
        TimePoint current = m_now.load();
        while (!m_now.compare_exchange_weak(current, current + by)) {
        }
    }

private:
    std::atomic<TimePoint> m_now;
};

} // namespace ostrel
