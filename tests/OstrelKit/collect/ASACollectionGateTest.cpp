#include "OstrelKit/collect/ASACollectionGate.h"

#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/base/Error.h"
#include "tests/OstrelKit/collect/GateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using gatetest::endsSoon;
using gatetest::EventCounter;
using gatetest::Journal;
using gatetest::waitForStop;

// The name of the caller whose thread this is; set by the fixture's request().
thread_local std::string t_caller;

class ASACollectionGateTest : public ::testing::Test {
protected:
    using Pass = std::function<void(std::stop_token)>;
    using WaitEvent = ASACollectionGate::WaitEvent;

    // Holds `caller` right after its first wait for a pass ended, before it looks at the gate
    // again: `reached` opens when it gets there, and it goes on once `release` opens. Call before
    // the caller's request.
    void holdAfterWait(const std::string& caller, std::latch& reached, std::latch& release)
    {
        m_heldCaller = caller;
        m_heldReached = &reached;
        m_heldRelease = &release;
    }

    std::function<void()> recordDiscard(int64_t orgID)
    {
        return [this, orgID] { journal.add("discard " + std::to_string(orgID)); };
    }

    Pass quickPass(int64_t orgID)
    {
        return [this, orgID](std::stop_token) {
            journal.add("pass " + std::to_string(orgID) + " start");
            journal.add("pass " + std::to_string(orgID) + " end");
        };
    }

    // A pass that runs until it is displaced, then (once `finish` opens, when given) throws its
    // cancellation as the collectors do.
    Pass displaceablePass(int64_t orgID, std::latch& started, std::latch* finish = nullptr)
    {
        return [this, orgID, &started, finish](std::stop_token stop) {
            const std::string name = "pass " + std::to_string(orgID);
            journal.add(name + " start");
            started.count_down();
            waitForStop(stop);
            journal.add(name + " stopped");
            if (finish)
                finish->wait();
            journal.add(name + " end");
            throwIfStopped(stop);
        };
    }

    std::future<void> request(const std::string& caller, int64_t orgID, Pass pass,
                              std::function<void()> discard = {})
    {
        if (!discard)
            discard = recordDiscard(orgID);
        return std::async(std::launch::async, [this, caller, orgID, pass, discard] {
            t_caller = caller;
            gate.run(orgID, discard, pass);
            journal.add(caller + " returned");
        });
    }

    void observe(WaitEvent event)
    {
        if (event == WaitEvent::Waiting) {
            waiting.hit();
        } else if (!m_heldCaller.empty() && t_caller == m_heldCaller && !m_held.exchange(true)) {
            m_heldReached->count_down();
            m_heldRelease->wait();
        }
    }

    std::string m_heldCaller;
    std::latch* m_heldReached = nullptr;
    std::latch* m_heldRelease = nullptr;
    std::atomic<bool> m_held{false};

    EventCounter waiting; // callers that began waiting for a pass
    ASACollectionGate gate{[this](WaitEvent event) { observe(event); }};
    Journal journal;
};

TEST_F(ASACollectionGateTest, DiscardRunsOnlyWhenTheOrganisationChanges)
{
    struct Step {
        int64_t orgID;
        bool discards;
    };
    const std::vector<Step> steps = {{7, false}, {7, false}, {9, true}, {9, false}, {7, true}};
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const auto before = journal.entries().size();
        gate.run(step.orgID, recordDiscard(step.orgID), quickPass(step.orgID));

        const auto all = journal.entries();
        const std::vector<std::string> seen(all.begin() + static_cast<long>(before), all.end());
        const std::string org = std::to_string(step.orgID);
        std::vector<std::string> expected;
        if (step.discards)
            expected.push_back("discard " + org);
        expected.push_back("pass " + org + " start");
        expected.push_back("pass " + org + " end");
        EXPECT_EQ(seen, expected) << "step " << i;
        EXPECT_EQ(gate.lastOrgID(), step.orgID);
        EXPECT_TRUE(gate.isIdle());
    }
    EXPECT_EQ(gate.token(), steps.size());
}

TEST_F(ASACollectionGateTest, RequestForTheRunningOrganisationJoinsItsPass)
{
    std::latch started(1);
    std::latch release(1);
    std::atomic<int> passes{0};
    auto first = request("A", 7, [&](std::stop_token stop) {
        ++passes;
        started.count_down();
        release.wait();
        EXPECT_FALSE(stop.stop_requested());
        journal.add("pass 7 end");
    });
    started.wait();
    auto second = request("B", 7, quickPass(7));
    waiting.waitFor(2);
    release.count_down();
    first.get();
    second.get();

    EXPECT_EQ(passes.load(), 1);
    EXPECT_EQ(journal.occurrences("pass 7 start"), 0); // B's own pass never ran
    EXPECT_TRUE(journal.inOrder("pass 7 end", "B returned"));
    EXPECT_EQ(journal.occurrences("discard 7"), 0);
    EXPECT_TRUE(gate.isIdle());
}

TEST_F(ASACollectionGateTest, RequestForAnotherOrganisationDisplacesThePass)
{
    // A resumes only once the pass for 9 has started: it must leave that pass recorded.
    std::latch firstResumed(1);
    std::latch releaseFirst(1);
    holdAfterWait("A", firstResumed, releaseFirst);
    std::latch started7(1);
    auto first = request("A", 7, displaceablePass(7, started7));
    started7.wait();

    std::latch started9(1);
    std::latch release9(1);
    auto second = request("B", 9, [&](std::stop_token) {
        journal.add("pass 9 start");
        started9.count_down();
        release9.wait();
        journal.add("pass 9 end");
    });
    started9.wait();
    firstResumed.wait();
    releaseFirst.count_down();
    // The starter of the displaced pass comes back when its own pass ends, not with the new one.
    EXPECT_TRUE(endsSoon(first));
    EXPECT_FALSE(gate.isIdle());
    release9.count_down();
    first.get();
    second.get();

    const std::vector<std::string> order = {"pass 7 start", "pass 7 stopped", "pass 7 end",
                                            "discard 9", "pass 9 start", "pass 9 end",
                                            "B returned"};
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_TRUE(journal.inOrder(order[i - 1], order[i])) << order[i - 1] << " / " << order[i];
    EXPECT_TRUE(journal.inOrder("pass 7 end", "A returned"));
    EXPECT_TRUE(journal.inOrder("A returned", "pass 9 end"));
    EXPECT_EQ(journal.occurrences("discard 9"), 1);
    EXPECT_TRUE(gate.isIdle());
    EXPECT_EQ(gate.lastOrgID(), 9);
}

TEST_F(ASACollectionGateTest, RequestForTheDisplacedOrganisationJoinsTheEndingPass)
{
    std::latch started7(1);
    std::latch finish7(1);
    auto first = request("A", 7, displaceablePass(7, started7, &finish7));
    started7.wait();
    auto second = request("B", 9, quickPass(9));
    waiting.waitFor(2); // A on its pass, B on the displaced pass
    auto third = request("C", 7, quickPass(7));
    waiting.waitFor(3);
    finish7.count_down();
    first.get();
    second.get();
    third.get();

    EXPECT_EQ(journal.occurrences("pass 7 start"), 1);
    EXPECT_TRUE(journal.inOrder("pass 7 end", "C returned"));
    EXPECT_EQ(journal.occurrences("discard 7"), 0);
    EXPECT_EQ(journal.occurrences("discard 9"), 1);
    EXPECT_TRUE(journal.inOrder("pass 7 end", "pass 9 start"));
    EXPECT_TRUE(gate.isIdle());
    EXPECT_EQ(gate.lastOrgID(), 9);
}

TEST_F(ASACollectionGateTest, LateDisplacerJoinsThePassStartedForItsOrganisation)
{
    std::latch started7(1);
    std::latch finish7(1);
    auto first = request("A", 7, displaceablePass(7, started7, &finish7));
    started7.wait();

    std::latch started9(1);
    std::latch release9(1);
    auto second = request("B", 9, [&](std::stop_token) {
        journal.add("pass 9 start");
        started9.count_down();
        release9.wait();
        journal.add("pass 9 end");
    });
    waiting.waitFor(2);
    // C also displaces the pass for 7, but resumes only after B has started the pass for 9.
    std::latch thirdResumed(1);
    std::latch releaseThird(1);
    holdAfterWait("C", thirdResumed, releaseThird);
    auto third = request("C", 9, [&](std::stop_token) { journal.add("C's own pass"); });
    waiting.waitFor(3);
    finish7.count_down();
    thirdResumed.wait();
    started9.wait();
    releaseThird.count_down();
    waiting.waitFor(5); // A, B and C on the pass for 7, B on its own pass, C joined it
    release9.count_down();
    first.get();
    second.get();
    third.get();

    EXPECT_EQ(journal.occurrences("C's own pass"), 0);
    EXPECT_EQ(journal.occurrences("discard 9"), 1);
    EXPECT_TRUE(journal.inOrder("pass 9 end", "C returned"));
    EXPECT_TRUE(gate.isIdle());
    EXPECT_EQ(gate.token(), 2u);
}

TEST_F(ASACollectionGateTest, TwoNewOrganisationsBothDiscardAndTheLaterDisplacesTheEarlier)
{
    std::latch started7(1);
    std::latch finish7(1);
    auto first = request("A", 7, displaceablePass(7, started7, &finish7));
    started7.wait();

    // Both newcomers are held in their first discard step together; 11 finishes its first one
    // only after 9 has started its pass.
    std::latch bothDiscarding(2);
    std::latch started9(1);
    std::atomic<int> discards9{0};
    std::atomic<int> discards11{0};
    auto second = request("B", 9, displaceablePass(9, started9), [&] {
        journal.add("discard 9 #" + std::to_string(++discards9));
        if (discards9 == 1)
            bothDiscarding.arrive_and_wait();
    });
    waiting.waitFor(2);
    auto third = request("C", 11, quickPass(11), [&] {
        const int n = ++discards11;
        journal.add("discard 11 #" + std::to_string(n));
        if (n == 1) {
            bothDiscarding.arrive_and_wait();
            started9.wait();
        }
    });
    waiting.waitFor(3);
    finish7.count_down();
    first.get();
    second.get();
    third.get();

    EXPECT_EQ(discards9.load(), 1);
    EXPECT_EQ(discards11.load(), 2);
    for (const char* pass : {"pass 7 start", "pass 9 start", "pass 11 start"})
        EXPECT_EQ(journal.occurrences(pass), 1) << pass;
    const std::vector<std::pair<std::string, std::string>> order = {
        {"pass 7 end", "discard 9 #1"},     {"pass 7 end", "discard 11 #1"},
        {"discard 9 #1", "pass 9 start"},   {"pass 9 start", "pass 9 stopped"},
        {"pass 9 end", "discard 11 #2"},    {"discard 11 #2", "pass 11 start"},
        {"pass 7 end", "A returned"},       {"pass 9 end", "B returned"},
        {"pass 11 end", "C returned"},
    };
    for (const auto& [before, after] : order)
        EXPECT_TRUE(journal.inOrder(before, after)) << before << " / " << after;
    EXPECT_TRUE(gate.isIdle());
    EXPECT_EQ(gate.lastOrgID(), 11);
    EXPECT_EQ(gate.token(), 3u);
}

TEST_F(ASACollectionGateTest, ErrorsOfPassAndDiscardStayInside)
{
    EXPECT_NO_THROW(gate.run(7, recordDiscard(7),
                             [](std::stop_token) { throw std::runtime_error("pass failed"); }));
    EXPECT_TRUE(gate.isIdle());
    EXPECT_NO_THROW(gate.run(
        9, [] { throw std::runtime_error("discard failed"); }, quickPass(9)));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"pass 9 start", "pass 9 end"}));
    EXPECT_TRUE(gate.isIdle());
    EXPECT_EQ(gate.lastOrgID(), 9);
}

TEST_F(ASACollectionGateTest, APassCutShortByACancellationIsNotDoneForItsStarterNorItsJoiner)
{
    struct Case {
        const char* name;
        std::function<void()> end;
        bool done;
    };
    const std::vector<Case> cases = {
        {"ends", [] {}, true},
        {"fails", [] { throw std::runtime_error("pass failed"); }, true},
        // e.g. its transfer stopped from outside, the gate not asked to stop anything
        {"cut short", [] { throw CancellationError(); }, false},
    };
    for (const Case& c : cases) {
        std::latch started(1);
        std::latch release(1);
        const int waitingBefore = waiting.count();
        auto starter = std::async(std::launch::async, [&] {
            return gate.run(7, recordDiscard(7), [&](std::stop_token) {
                started.count_down();
                release.wait();
                c.end();
            });
        });
        started.wait();
        auto joiner = std::async(std::launch::async, [&] { return gate.run(7, recordDiscard(7), quickPass(7)); });
        waiting.waitFor(waitingBefore + 2);
        release.count_down();

        EXPECT_EQ(starter.get(), c.done) << c.name;
        EXPECT_EQ(joiner.get(), c.done) << c.name;
        EXPECT_TRUE(gate.isIdle());
    }
    EXPECT_EQ(journal.occurrences("pass 7 start"), 0); // the joiners' own passes never ran
}

} // namespace
} // namespace ostrel
