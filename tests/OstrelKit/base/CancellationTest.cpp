#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/detail/ClockSleep.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

TEST(Cancellation, SleepEndsWhenStopIsRequested)
{
    std::stop_source source;
    std::latch sleeping(1);
    bool completed = true;
    std::thread sleeper([&] {
        sleeping.count_down();
        completed = sleepUnlessStopped(1h, source.get_token());
    });
    sleeping.wait();
    source.request_stop();
    sleeper.join();
    EXPECT_FALSE(completed);
    EXPECT_THROW(cancellableSleep(1h, source.get_token()), CancellationError);
    EXPECT_THROW(throwIfStopped(source.get_token()), CancellationError);
}

TEST(Cancellation, UnstoppedSleepCompletes)
{
    EXPECT_TRUE(sleepUnlessStopped(1ms, {}));
    EXPECT_TRUE(sleepUnlessStopped(0ms, {}));
    EXPECT_NO_THROW(throwIfStopped({}));
}

TEST(Cancellation, BootClockSleepCompletesOrEndsOnStop)
{
    const auto started = detail::bootClockNow();
    EXPECT_TRUE(bootClockSleepUnlessStopped(2ms, {}));
    EXPECT_GE(detail::bootClockNow() - started, 2ms);
    EXPECT_TRUE(bootClockSleepUnlessStopped(0ms, {}));

    std::stop_source source;
    std::latch sleeping(1);
    bool completed = true;
    std::thread sleeper([&] {
        sleeping.count_down();
        completed = bootClockSleepUnlessStopped(std::chrono::nanoseconds::max(), source.get_token());
    });
    sleeping.wait();
    source.request_stop();
    sleeper.join();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(bootClockSleepUnlessStopped(0ms, source.get_token()));
}

TEST(Cancellation, ClockSleepReadsTheClockAgainAfterASuspend)
{
    // Between the first and the second reading the clock moves two hours, as across a suspend:
    // the one-hour sleep is over at the next reading instead of an hour of steady time later.
    int readings = 0;
    const auto now = [&]() -> std::chrono::nanoseconds { return readings++ == 0 ? 0h : 2h; };
    EXPECT_TRUE(detail::sleepUntilUnlessStopped(now, 1h, 1ms, {}));
    EXPECT_EQ(readings, 2);
}

TEST(Cancellation, CancellationIsNotAUserFacingError)
{
    // Code that reports ostrel::Error to the user must never catch a cancellation.
    EXPECT_FALSE((std::is_base_of_v<Error, CancellationError>));
}

} // namespace
