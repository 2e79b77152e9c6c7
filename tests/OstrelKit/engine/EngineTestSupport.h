#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/engine/Clock.h"
#include "OstrelKit/engine/CollectionEngine.h"
#include "OstrelKit/engine/CollectionPasses.h"
#include "OstrelKit/engine/EngineDependencies.h"
#include "OstrelKit/engine/EngineNotifications.h"
#include "OstrelKit/engine/EngineState.h"
#include "OstrelKit/engine/InMemoryPreferences.h"
#include "OstrelKit/engine/Notifier.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/OstrelKit/collect/GateTestSupport.h"
#include "tests/OstrelKit/collect/RankTestSupport.h"
#include "tests/support/FakeHttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

inline void PrintTo(const NotificationText& text, std::ostream* os)
{
    *os << "{\"" << text.title << "\", \"" << text.body << "\"}";
}

} // namespace ostrel

namespace ostrel::enginetest {

using namespace std::chrono_literals;
using gatetest::Journal;
using test::FakeHttpClient;
using test::Hit;

inline const Url kAppStore{"https://itunes.test"};
inline const Url kHints{"https://hints.test"};
inline const Url kCommunity{"https://pulse.test"};
inline const TimePoint kStart = makeUTC(2024, 6, 1, 12);

// A generous bound for waits that must end; reaching it fails the test instead of hanging it.
inline constexpr auto kPatience = 30s;

// Counts events; a test waits until some number of them happened.
class Counter {
public:
    void hit()
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }

    // True once `count` events happened (false after kPatience).
    bool waitFor(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return m_count >= count; });
    }

    int count() const
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// Every state the engine published, in order.
class StateJournal {
public:
    void add(EngineState state)
    {
        std::lock_guard lock(m_mutex);
        m_states.push_back(std::move(state));
        m_changed.notify_all();
    }

    std::vector<EngineState> states() const
    {
        std::lock_guard lock(m_mutex);
        return m_states;
    }

    // True once some published state satisfies `matches` (false after kPatience).
    bool waitFor(const std::function<bool(const EngineState&)>& matches)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] {
            for (const EngineState& state : m_states)
                if (matches(state))
                    return true;
            return false;
        });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<EngineState> m_states;
};

class RecordingNotifier : public Notifier {
public:
    void post(const std::string& title, const std::string& body) override
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back({title, body});
        m_changed.notify_all();
    }

    std::vector<NotificationText> posted() const
    {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }

    bool waitForCount(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return m_posted.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<NotificationText> m_posted;
};

// Passes that record each call in `calls` ("dueASA", "nowASA", "asaNow", "prompt",
// "revenue <key>", "revenueNow", "reviews") and run the hook of that name first, if any. Hooks are
// set before the engine starts. Like the real one, the review pass records its date.
class RecordingPasses : public CollectionPasses {
public:
    void collectDueASA(PassHost& host, TimePoint) override { record("dueASA", host); }
    void collectNowASA(PassHost& host) override { record("nowASA", host); }
    void collectASANow(PassHost& host) override { record("asaNow", host); }
    void refreshRevenueCatProjectPrompt(PassHost& host) override { record("prompt", host); }
    bool collectRevenue(PassHost& host, const std::string& apiKey) override
    {
        record("revenue " + apiKey, host);
        return revenueRecords;
    }
    void collectRevenueNow(PassHost& host) override { record("revenueNow", host); }
    void runReviewCollection(PassHost& host, TimePoint now) override
    {
        host.preferences().setDate(preference_key::lastReviewCollectionAt, now);
        record("reviews", host);
    }

    Journal calls;
    std::map<std::string, std::function<void(PassHost&)>> hooks;
    bool revenueRecords = true;

private:
    void record(const std::string& name, PassHost& host)
    {
        if (const auto hook = hooks.find(name); hook != hooks.end())
            hook->second(host);
        calls.add(name);
    }
};

// The pause between hourly cycles, held until the test lets it end (or the engine stops).
class CycleGate {
public:
    bool sleep(const std::stop_token& stop)
    {
        std::unique_lock lock(m_mutex);
        const int mine = ++m_sleeping;
        m_changed.notify_all();
        m_changed.wait(lock, stop, [&] { return m_released >= mine; });
        return !stop.stop_requested();
    }

    // True once `count` pauses have begun (that many cycles have ended).
    bool waitForSleeps(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return m_sleeping >= count; });
    }

    void releaseOne()
    {
        std::lock_guard lock(m_mutex);
        ++m_released;
        m_changed.notify_all();
    }

    int sleeps() const
    {
        std::lock_guard lock(m_mutex);
        return m_sleeping;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    int m_sleeping = 0;
    int m_released = 0;
};

// A one-time barrier a fake blocks on until the test opens it.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// An engine over an in-memory database, a scripted App Store, in-memory secrets and preferences,
// a fake clock at kStart and recording passes, with every pause zero.
class EngineTest : public testing::Test {
protected:
    EngineDependencies dependencies()
    {
        EngineDependencies deps{.db = m_db};
        deps.http = [this] { return std::static_pointer_cast<HttpClient>(m_http); };
        deps.secrets = m_secrets;
        deps.preferences = m_preferences;
        deps.notifier = m_notifier;
        deps.clock = m_clock;
        deps.endpoints.appStore = kAppStore;
        deps.endpoints.searchHints = kHints;
        deps.endpoints.community = std::nullopt;
        deps.pacing.rankSearchDelay = 0s;
        deps.pacing.discoverySearchDelay = 0s;
        deps.pacing.reviewRequestDelay = 0s;
        deps.pacing.discoverySummaryShownFor = 0s;
        deps.passes = m_passes;
        deps.cycleSleep = [this](std::chrono::nanoseconds, const std::stop_token& stop) {
            m_passes->calls.add("sleep");
            return m_cycle.sleep(stop);
        };
        deps.log = [this](const std::string& line) {
            m_logLines.add(line);
            m_logged.hit();
        };
        deps.waitObserver = [this](EngineWaitPoint point) {
            if (point == EngineWaitPoint::rankRun)
                m_rankWaits.hit();
            else if (point == EngineWaitPoint::discoveryChain)
                m_discoveryWaits.hit();
            else if (point == EngineWaitPoint::asaPass)
                m_asaWaits.hit();
            else if (m_onRankRunEnded)
                m_onRankRunEnded();
        };
        return deps;
    }

    CollectionEngine& makeEngine(const std::function<void(EngineDependencies&)>& adjust = {})
    {
        EngineDependencies deps = dependencies();
        if (adjust)
            adjust(deps);
        m_engine = std::make_unique<CollectionEngine>(std::move(deps),
                                                      [this](EngineState state) { m_journal.add(std::move(state)); });
        return *m_engine;
    }

    TrackedApp addApp(std::int64_t appStoreID, std::string name, bool isMine)
    {
        TrackedApp app{.appStoreID = appStoreID, .name = std::move(name), .isMine = isMine};
        m_db.write([&](Database& d) { insert(d, app); });
        return app;
    }

    Keyword addKeyword(const TrackedApp& app, std::string text, std::string storefront = "us")
    {
        Keyword keyword{.appID = *app.id, .text = std::move(text), .storefront = std::move(storefront)};
        m_db.write([&](Database& d) { insert(d, keyword); });
        return keyword;
    }

    void addSnapshot(const Keyword& keyword, std::optional<int> rank, TimePoint fetchedAt)
    {
        RankSnapshot snapshot{.keywordID = *keyword.id, .appID = keyword.appID, .rank = rank, .fetchedAt = fetchedAt};
        m_db.write([&](Database& d) { insert(d, snapshot); });
    }

    // The App Store answers every search with `hits[term]` (`otherTerms` for terms not in the map)
    // and every lookup with 404, so discovery works from the stored name; search hints fail and
    // community posts succeed. `before` runs first for every request (to block or count them).
    void serveAppStore(std::map<std::string, std::vector<Hit>> hits = {},
                       std::function<void(const FakeHttpClient::Request&)> before = {},
                       std::vector<Hit> otherTerms = {})
    {
        m_http->setHandler([hits = std::move(hits), before = std::move(before),
                            otherTerms = std::move(otherTerms)](const FakeHttpClient::Request& request) {
            if (before)
                before(request);
            FakeHttpClient::Reply reply;
            if (request.url.host() == kCommunity.host()) {
                reply.status = 200;
            } else if (request.url.host() == kAppStore.host() && request.url.path() == "/search") {
                std::string term;
                for (const auto& [name, value] : request.url.queryItems())
                    if (name == "term")
                        term = value;
                const auto found = hits.find(term);
                reply.body = test::searchReply(found == hits.end() ? otherTerms : found->second);
            } else {
                reply.status = 404;
            }
            return reply;
        });
    }

    // The term of an App Store search request; empty for any other request.
    static std::string termOf(const FakeHttpClient::Request& request)
    {
        if (request.url.host() != kAppStore.host() || request.url.path() != "/search")
            return {};
        for (const auto& [name, value] : request.url.queryItems())
            if (name == "term")
                return value;
        return {};
    }

    static bool isLookup(const FakeHttpClient::Request& request)
    {
        return request.url.host() == kAppStore.host() && request.url.path() == "/lookup";
    }

    // The search terms sent to the App Store, in order.
    std::vector<std::string> searchedTerms() const
    {
        std::vector<std::string> terms;
        for (const auto& request : m_http->requests())
            if (const std::string term = termOf(request); !term.empty())
                terms.push_back(term);
        return terms;
    }

    AppDatabase m_db = AppDatabase::inMemory();
    std::shared_ptr<FakeHttpClient> m_http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<InMemorySecretStore> m_secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<InMemoryPreferences> m_preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<RecordingNotifier> m_notifier = std::make_shared<RecordingNotifier>();
    std::shared_ptr<FakeClock> m_clock = std::make_shared<FakeClock>(kStart);
    std::shared_ptr<RecordingPasses> m_passes = std::make_shared<RecordingPasses>();
    CycleGate m_cycle;
    Journal m_logLines;
    Counter m_logged;
    Counter m_rankWaits;
    Counter m_discoveryWaits;
    Counter m_asaWaits;
    std::function<void()> m_onRankRunEnded; // set before the engine is made
    StateJournal m_journal;
    std::unique_ptr<CollectionEngine> m_engine; // last: goes first, while everything it uses exists
};

} // namespace ostrel::enginetest
