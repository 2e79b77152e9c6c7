/*
 * Builds a whole program for tests on top of a throwaway folder. The folder holds an on-disk
 * database seeded with two apps, three keywords and yesterday's revenue, plus a preferences file
 * with onboarding marked complete. The network is a fake HTTP client, the keyring is an in-memory
 * store, and notifications go to a notifier that drops them. `start` gathers these into engine
 * dependencies with no pacing delays and builds and shows the Application. `HoldingPasses`
 * replaces the hourly Search Ads pass with one that blocks until the engine asks it to stop.
 */
#pragma once

#include "OstrelApp/app/Application.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/engine/Notifier.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/RevenueDay.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel::app::test {

using namespace std::chrono_literals;

// The hourly Search Ads pass holds its engine thread until the engine stops, as a slow request would.
class HoldingPasses : public CollectionPasses {
public:
    // Blocks the engine thread for the whole pass and records whether it was a stop request that
    // let it go.
    void collectDueASA(PassHost& host, TimePoint) override
    {
        // A program started again on the same files enters again.
        if (!announced.exchange(true))
            entered.set_value();
        // The mutex and condition variable are local and never notified, so only the stop token
        // can end the wait.
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // With the stop-token overload of `wait`, the wait returns when a stop is requested, and
        // the predicate never holds, so nothing else wakes it.
        wake.wait(lock, host.stopToken(), [] { return false; });
        leftAfterStop = host.stopToken().stop_requested();
    }

    // Fulfilled on the first entry only, guarded by `announced`. A promise can be set just once,
    // and a second `set_value` would throw.
    std::promise<void> entered;
    std::atomic<bool> announced = false;
    std::atomic<bool> leftAfterStop = false;
};

// Drops every notification, so tests show nothing outside the window.
struct Silent : Notifier {
    void post(const std::string&, const std::string&) override {}
};

// A database on disk, as the program opens it, with an own app, a competitor, keywords and
// yesterday's revenue; the program's pieces around it made of fakes (no network, no keyring).
struct Program {
    ostrel::test::TempDir dir;
    // `dir` is declared first, so the folder exists before the database opens in it and outlives
    // the database on destruction.
    AppDatabase db = AppDatabase::onDisk(dir.path());
    std::shared_ptr<HoldingPasses> passes = std::make_shared<HoldingPasses>();
    std::shared_ptr<app::Preferences> preferences
        = std::make_shared<app::Preferences>(QString::fromStdString((dir / "Tessik.conf").string()));
    std::shared_ptr<ostrel::test::FakeHttpClient> http = std::make_shared<ostrel::test::FakeHttpClient>();
    std::shared_ptr<SecretStore> secrets = std::make_shared<InMemorySecretStore>();

    Program()
    {
        db.write([](Database& d) {
            TrackedApp mine{std::nullopt,       1002, "Sleep Sounds", true, "https://example.com/sleep.png",
                            "com.example.sleep"};
            TrackedApp rival{std::nullopt,      1001, "Calm Waves", false, "https://example.com/calm.png",
                             "com.example.calm"};
            // The keywords and revenue below dereference `mine.id`, so they rely on `insert`
            // having given `mine` its id.
            insert(d, mine);
            insert(d, rival);
            for (const char* text : {"sleep", "rain sounds", "white noise"}) {
                Keyword keyword;
                keyword.appID = *mine.id;
                keyword.text = text;
                keyword.storefront = "us";
                insert(d, keyword);
            }
            RevenueDay revenue{std::nullopt, *mine.id, utcDaysAgo(1, std::chrono::system_clock::now()), "48.2", 3};
            insert(d, revenue);
        });
        preferences->setBool(preference_key::onboardingComplete, true);
    }

    // The own app's keywords made up to 30, and a month of Search Ads spend on a few of them: the
    // chart and the verdict strip show.
    void seedThirtyKeywordsWithAds()
    {
        const auto now = std::chrono::system_clock::now();
        db.write([&](Database& d) {
            const std::int64_t app = *d.fetchOne<std::int64_t>("SELECT id FROM trackedApp WHERE isMine = 1");
            // These 27 plus the constructor's three make 30. Popularity runs from 1 to 5 and
            // difficulty from 1 to 9; for example, i = 7 gives popularity 3 and difficulty 8.
            for (int i = 1; i <= 27; ++i) {
                Keyword keyword;
                keyword.appID = app;
                keyword.text = "sleep aid " + std::to_string(i);
                keyword.storefront = "us";
                keyword.popularity = 1 + i % 5;
                keyword.difficulty = 1 + i % 9;
                insert(d, keyword);
            }
            for (const char* text : {"sleep", "rain sounds", "sleep aid 3", "sleep aid 8"}) {
                // Thirty days per keyword, from 29 days ago up to today. Day 8 gives spend "5",
                // taps 2 and one install; day 7 gives spend "4", taps 1 and none.
                for (int day = 29; day >= 0; --day) {
                    KeywordMetricDay row{.appID = app,
                                         .campaignID = 1,
                                         .keywordText = text,
                                         .storefront = "us",
                                         .day = utcDaysAgo(day, now),
                                         .spend = std::to_string(2 + day % 5),
                                         .taps = day % 3,
                                         .installs = day % 4 == 0 ? 1 : 0,
                                         .matchType = std::string("EXACT"),
                                         .activeAd = true,
                                         .suggestedBidMax = std::string("1.80"),
                                         .orgID = 1};
                    // `upsert` rather than `insert`, so calling this twice overwrites the same
                    // rows.
                    upsert(d, row);
                }
            }
        });
    }

    std::unique_ptr<Application> start(bool tray)
    {
        EngineDependencies engine{.db = db};
        // The lambda holds its own copy of the shared pointer, so every call hands the engine the
        // same fake the test inspects.
        engine.http = [http = http] { return std::static_pointer_cast<HttpClient>(http); };
        engine.secrets = secrets;
        engine.notifier = std::make_shared<Silent>();
        engine.pacing = EnginePacing{0ms, 0ms, 0ms, 0ns, std::chrono::hours(1), std::chrono::hours(1)};
        engine.passes = passes;
        engine.log = [](const std::string&) {};
        // The tray flag is passed through unchanged, and the QUrl callback does nothing.
        auto shell = std::make_unique<Application>(
            Application::Setup{std::move(engine), preferences, [](const QUrl&) {}, tray});
        shell->show();
        return shell;
    }
};

} // namespace ostrel::app::test
