#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stop_token>

namespace ostrel {

// Runs one Search Ads collection pass at a time. A request for the organisation whose pass is
// running joins it; a request for another organisation asks that pass to stop, waits for it to
// end, runs the caller's discard step and then starts its own pass. Calls block, so make them from
// worker threads.
class ASACollectionGate {
public:
    // Points at which a caller is about to wait for a pass (its own, one it joins or one it
    // displaces), or has just seen it end (before it looks at the gate again). Only tests observe
    // them, to know where a caller stands.
    enum class WaitEvent { Waiting, Resumed };
    using WaitObserver = std::function<void(WaitEvent)>;

    // `observer` (optional, for tests) is called on the caller's thread with no lock held.
    explicit ASACollectionGate(WaitObserver observer = {});

    ASACollectionGate(const ASACollectionGate&) = delete;
    ASACollectionGate& operator=(const ASACollectionGate&) = delete;

    // Returns when the pass this call started or joined has ended: false when that pass was cut
    // short, that is, ended by throwing CancellationError, so that neither its starter nor any
    // joiner counts it as done; true however else it ended. Never throws: the pass and the discard
    // step are expected to handle their own errors; an exception escaping either is dropped (a
    // pass that throws has simply ended, and a discard step that throws counts as done).
    // `operation` runs on a thread of its own and is asked to stop through its token when a
    // request for another organisation displaces it.
    bool run(int64_t orgID, std::function<void()> discard, std::function<void(std::stop_token)> operation);

    // The organisation of the last pass started; never cleared.
    std::optional<int64_t> lastOrgID() const;
    // Increased each time a pass starts; names the newest pass.
    uint64_t token() const;
    // True when no pass is in flight. A pass being displaced counts as in flight until it ends.
    bool isIdle() const;

private:
    struct Pass {
        std::shared_future<bool> done; // false when the pass was cut short
        std::stop_source stop;
    };

    void waitFor(const std::shared_future<bool>& done) const;

    const WaitObserver m_observer;
    mutable std::mutex m_mutex;
    std::optional<Pass> m_inFlight;
    std::optional<int64_t> m_lastOrgID;
    uint64_t m_token = 0;
};

} // namespace ostrel
