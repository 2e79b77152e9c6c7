#pragma once

#include "OstrelKit/analysis/VerdictFlip.h"
#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/engine/Clock.h"
#include "OstrelKit/engine/CollectionPasses.h"
#include "OstrelKit/engine/Notifier.h"
#include "OstrelKit/engine/Preferences.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "OstrelKit/secrets/SecretStore.h"
#include "OstrelKit/store/AppDatabase.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

class Database;

// A keyword whose verdict changed into one that asks the user to act.
struct VerdictChange {
    std::string keywordText;
    std::optional<std::string> previous; // the verdict key stored before the change
    std::string verdictLabel;            // the new verdict as shown, e.g. "Bid opportunity"
    bool operator==(const VerdictChange&) const = default;
};

// The verdict watch the watchdog runs for each own app; by default the analysis of the stored rows.
struct VerdictWatch {
    // Inside the caller's write: recomputes the app's verdicts, stores those that changed and
    // returns the changes that landed on an actionable verdict, in row order. Throws the
    // database's error (the caller's write then rolls back).
    std::function<std::vector<VerdictChange>(Database&, std::int64_t appID, TimePoint now)> verdictFlips =
        storedVerdictFlips;
    // Inside the caller's read: the number of the app's keywords whose verdict asks for action.
    std::function<int(Database&, std::int64_t appID, TimePoint now)> actionableCount = ostrel::actionableCount;

    static std::vector<VerdictChange> storedVerdictFlips(Database& db, std::int64_t appID, TimePoint now);
};

// Places where an engine thread waits for other engine work. Only tests observe them.
enum class EngineWaitPoint {
    rankRun,        // about to wait for the rank run in flight (its own, a joined one, or a discovery
                    // waiting until it ends)
    rankRunEnded,   // has just seen the rank run it waited for end
    discoveryChain, // about to wait for the newest discovery (a rank request) or the one before (a
                    // discovery)
    asaPass,        // about to wait for a Search Ads pass (its own, a joined one, or one it displaces)
};

// Everything the engine works with. Shared objects must be safe to use from any thread.
struct EngineDependencies {
    AppDatabase db;
    // A new transport for each client the engine builds.
    std::function<std::shared_ptr<HttpClient>()> http{};
    std::shared_ptr<SecretStore> secrets{};
    std::shared_ptr<Preferences> preferences{};
    std::shared_ptr<Notifier> notifier{};
    std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    ServiceEndpoints endpoints{};
    EnginePacing pacing{};
    VerdictWatch verdictWatch{};
    std::shared_ptr<CollectionPasses> passes = std::make_shared<CollectionPasses>();
    // The pause between hourly cycles; false when stopped early.
    StoppableSleep cycleSleep = bootClockSleepUnlessStopped;
    // Requested when the program quits: the engine stops at that moment, as shutdown() would stop
    // it, without waiting for its threads (shutdown() still joins them). The program requests it
    // together with stopping its transfers and abandoning its keyring calls, so no pass goes on
    // with work those cut short.
    std::stop_token quit{};
    // Lines for the people who look after the program, never for the user. Default: the system log.
    std::function<void(const std::string&)> log{};
    // Tests only.
    std::function<void(EngineWaitPoint)> waitObserver{};
};

} // namespace ostrel
