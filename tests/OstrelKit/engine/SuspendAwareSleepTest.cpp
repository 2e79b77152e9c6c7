/*
 * Tests sleepThroughSuspend, which returns true when the wait ran its full time and false when the
 * stop token ended it. Zero, negative and short durations return true, and an already-stopped
 * token returns false even for zero. A stop requested from another thread ends an hour-long wait,
 * or one of nanoseconds::max, within endsSoon's bound.
 */
#include "OstrelKit/engine/SuspendAwareSleep.h"

#include "tests/OstrelKit/collect/GateTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

TEST(SuspendAwareSleep, EndsWhenTheTimeHasPassed)
{
    EXPECT_TRUE(sleepThroughSuspend(0ns, {}));
    EXPECT_TRUE(sleepThroughSuspend(-1s, {}));
    EXPECT_TRUE(sleepThroughSuspend(1ms, {}));
}

TEST(SuspendAwareSleep, AStopEndsItAtOnce)
{
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(sleepThroughSuspend(0ns, stopped.get_token()));

    // However long the sleep, and even one that cannot be added to the clock.
    for (const std::chrono::nanoseconds duration : {std::chrono::nanoseconds(1h), std::chrono::nanoseconds::max()}) {
        std::stop_source stop;
        // The sleep runs on its own thread so this thread can request the stop while it waits.
        auto sleeper = std::async(std::launch::async, [&] { return sleepThroughSuspend(duration, stop.get_token()); });
        stop.request_stop();
        ASSERT_TRUE(gatetest::endsSoon(sleeper));
        EXPECT_FALSE(sleeper.get());
    }
}

} // namespace
} // namespace ostrel
