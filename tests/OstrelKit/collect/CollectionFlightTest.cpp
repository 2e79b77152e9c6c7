#include "OstrelKit/collect/CollectionFlight.h"

#include "tests/OstrelKit/collect/GateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

using gatetest::EventCounter;
using gatetest::Journal;
using gatetest::endsSoon;

// Stands in for a collection run's outcome: a non-trivial value every waiter receives a copy of.
struct Summary {
    int run = 0;
    std::vector<std::string> failures;
    bool operator==(const Summary&) const = default;
};

using Flight = CollectionFlight<Summary>;

TEST(CollectionFlightTest, RequestsDuringARunShareItsResult)
{
    EventCounter waiting;
    Flight flight([&](Flight::WaitEvent event) {
        if (event == Flight::WaitEvent::Waiting)
            waiting.hit();
    });
    std::atomic<int> runs{0};
    std::latch started(1);
    std::latch release(1);
    std::promise<std::thread::id> operationThread;
    auto operation = [&] {
        const int run = ++runs;
        operationThread.set_value(std::this_thread::get_id());
        started.count_down();
        release.wait();
        return Summary{run, {"gb: timed out"}};
    };

    std::promise<std::thread::id> starterThread;
    auto starter = std::async(std::launch::async, [&] {
        starterThread.set_value(std::this_thread::get_id());
        return flight.run(operation);
    });
    started.wait();
    std::vector<std::future<Summary>> joiners;
    for (int i = 0; i < 3; ++i)
        joiners.push_back(std::async(std::launch::async, [&] {
            return flight.run([&] { return Summary{-1, {}}; });
        }));
    waiting.waitFor(4); // the starter and the three joiners
    release.count_down();

    const Summary expected{1, {"gb: timed out"}};
    EXPECT_EQ(starter.get(), expected);
    for (auto& joiner : joiners)
        EXPECT_EQ(joiner.get(), expected);
    EXPECT_EQ(runs.load(), 1);
    // The run is a task of its own, not work done on the thread of the caller that started it.
    EXPECT_NE(operationThread.get_future().get(), starterThread.get_future().get());

    // Once the starter has resumed the flight is idle: the next request is a new run.
    EXPECT_EQ(flight.run([] { return Summary{2, {}}; }), (Summary{2, {}}));
}

TEST(CollectionFlightTest, RequestBetweenRunEndAndStarterResumingReceivesThatRun)
{
    std::atomic<bool> parked{false};
    std::latch starterParked(1);
    std::latch releaseStarter(1);
    // Holds the first caller to see a run end (the starter) before it looks at the flight again.
    Flight flight([&](Flight::WaitEvent event) {
        if (event == Flight::WaitEvent::Resumed && !parked.exchange(true)) {
            starterParked.count_down();
            releaseStarter.wait();
        }
    });

    auto starter = std::async(std::launch::async,
                              [&] { return flight.run([] { return Summary{1, {}}; }); });
    starterParked.wait();

    std::atomic<int> lateRuns{0};
    auto late = [&] {
        ++lateRuns;
        return Summary{2, {}};
    };
    EXPECT_EQ(flight.run(late), (Summary{1, {}}));
    EXPECT_EQ(lateRuns.load(), 0);

    releaseStarter.count_down();
    EXPECT_EQ(starter.get(), (Summary{1, {}}));
    EXPECT_EQ(flight.run(late), (Summary{2, {}}));
    EXPECT_EQ(lateRuns.load(), 1);
}

TEST(CollectionFlightTest, WaitUntilIdleOnAnIdleFlightDoesNotWait)
{
    EventCounter waits;
    Flight flight([&](Flight::WaitEvent) { waits.hit(); });
    flight.waitUntilIdle();
    EXPECT_EQ(waits.count(), 0);

    flight.run([] { return Summary{}; });
    const int afterRun = waits.count();
    flight.waitUntilIdle();
    EXPECT_EQ(waits.count(), afterRun);
}

thread_local bool t_idleWaiter = false;

TEST(CollectionFlightTest, WaitUntilIdleWaitsForTheRunInFlightOnly)
{
    std::latch idleWaiting(1);
    std::latch idleResumed(1);
    std::latch releaseIdle(1);
    // Holds the idle waiter right after its run ended, so a new run starts before it goes on.
    Flight flight([&](Flight::WaitEvent event) {
        if (!t_idleWaiter)
            return;
        if (event == Flight::WaitEvent::Waiting) {
            idleWaiting.count_down();
        } else {
            idleResumed.count_down();
            releaseIdle.wait();
        }
    });
    Journal journal;

    std::latch firstStarted(1);
    std::latch releaseFirst(1);
    auto first = std::async(std::launch::async, [&] {
        return flight.run([&] {
            firstStarted.count_down();
            releaseFirst.wait();
            journal.add("first ended");
            return Summary{1, {}};
        });
    });
    firstStarted.wait();

    auto idle = std::async(std::launch::async, [&] {
        t_idleWaiter = true;
        flight.waitUntilIdle();
        journal.add("idle returned");
    });
    idleWaiting.wait();
    releaseFirst.count_down();
    idleResumed.wait();
    EXPECT_EQ(first.get(), (Summary{1, {}}));

    std::latch secondStarted(1);
    std::latch releaseSecond(1);
    auto second = std::async(std::launch::async, [&] {
        return flight.run([&] {
            secondStarted.count_down();
            releaseSecond.wait();
            return Summary{2, {}};
        });
    });
    secondStarted.wait();

    releaseIdle.count_down();
    EXPECT_TRUE(endsSoon(idle)) << "waitUntilIdle waited for a run that started after the call";
    releaseSecond.count_down();
    EXPECT_EQ(second.get(), (Summary{2, {}}));
    idle.get();
    EXPECT_TRUE(journal.inOrder("first ended", "idle returned"));
}

TEST(CollectionFlightTest, AnOperationThatThrowsReachesEveryWaiter)
{
    EventCounter waiting;
    Flight flight([&](Flight::WaitEvent event) {
        if (event == Flight::WaitEvent::Waiting)
            waiting.hit();
    });
    std::latch started(1);
    std::latch release(1);
    auto starter = std::async(std::launch::async, [&] {
        return flight.run([&]() -> Summary {
            started.count_down();
            release.wait();
            throw std::runtime_error("broken run");
        });
    });
    started.wait();
    auto joiner = std::async(std::launch::async,
                             [&] { return flight.run([] { return Summary{9, {}}; }); });
    waiting.waitFor(2);
    release.count_down();

    EXPECT_THROW(starter.get(), std::runtime_error);
    EXPECT_THROW(joiner.get(), std::runtime_error);
    EXPECT_EQ(flight.run([] { return Summary{3, {}}; }), (Summary{3, {}}));
}

} // namespace
} // namespace ostrel
