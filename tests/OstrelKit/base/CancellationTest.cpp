#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/base/Error.h"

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

TEST(Cancellation, CancellationIsNotAUserFacingError)
{
    // Code that reports ostrel::Error to the user must never catch a cancellation.
    EXPECT_FALSE((std::is_base_of_v<Error, CancellationError>));
}

} // namespace
