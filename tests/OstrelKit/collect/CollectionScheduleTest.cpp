#include "OstrelKit/collect/CollectionSchedule.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

TEST(Schedule, ShouldCollectNeedsStrictlyMoreThanTheInterval)
{
    const auto now = makeUTC(2024, 6, 1, 12);
    EXPECT_TRUE(shouldCollect(std::nullopt, now, 72000s));
    EXPECT_FALSE(shouldCollect(now - 72000s, now, 72000s));
    EXPECT_TRUE(shouldCollect(now - 72000s - 1ms, now, 72000s));
    EXPECT_FALSE(shouldCollect(now + 1s, now, 0s)); // a last run in the future is never due
}

} // namespace
} // namespace ostrel
