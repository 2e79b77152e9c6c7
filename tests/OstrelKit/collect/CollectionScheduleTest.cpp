#include "OstrelKit/collect/CollectionSchedule.h"

#include "OstrelKit/OstrelKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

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

TEST(Schedule, Constants)
{
    EXPECT_EQ(scheduledRankCollectLimit, 20);
    EXPECT_EQ(std::string(OstrelKit::version), "0.1.0");
}

} // namespace
} // namespace ostrel
