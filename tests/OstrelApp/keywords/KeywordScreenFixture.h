#pragma once

#include "OstrelApp/keywords/KeywordScreenController.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/engine/Clock.h"
#include "OstrelKit/store/AppVersion.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/MetadataPushLog.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/RevenueDay.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QTest>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::app::test {

// Writers for keyword-screen fixtures on a TestAppContext's database, dated from its clock.
struct KeywordSeeder {
    TestAppContext& app;
    TimePoint now = app.context().clock->now();

    std::int64_t keyword(std::int64_t appID, const std::string& text, const std::string& storefront = "us",
                         std::optional<int> popularity = std::nullopt, std::optional<int> difficulty = std::nullopt,
                         std::optional<int> relevance = std::nullopt)
    {
        Keyword row{.appID = appID,
                    .text = text,
                    .storefront = storefront,
                    .difficulty = difficulty,
                    .popularity = popularity,
                    .relevance = relevance};
        app.db.write([&](Database& db) { insert(db, row); });
        return *row.id;
    }

    // One check per rank, oldest first, 20 hours apart; the newest an hour before now.
    void ranks(std::int64_t keywordID, std::int64_t appID, const std::vector<std::optional<int>>& ranks)
    {
        app.db.write([&](Database& db) {
            for (std::size_t i = 0; i < ranks.size(); ++i) {
                const auto age = std::chrono::hours(1 + 20 * (ranks.size() - 1 - i));
                RankSnapshot row{.keywordID = keywordID, .appID = appID, .rank = ranks[i], .fetchedAt = now - age};
                insert(db, row);
            }
        });
    }

    TimePoint checkTime(std::size_t checks, std::size_t i) const
    {
        return now - std::chrono::hours(1 + 20 * (checks - 1 - i));
    }

    // Search Ads rows of one keyword on the days `fromDaysAgo` down to `toDaysAgo` (inclusive).
    struct Ads {
        std::string spend = "0";
        std::int64_t installs = 0;
        bool exact = false;
        std::optional<std::string> suggestedBid{};
    };
    void ads(std::int64_t appID, const std::string& text, int fromDaysAgo, int toDaysAgo, const Ads& a,
             const std::string& storefront = "us")
    {
        app.db.write([&](Database& db) {
            for (int d = fromDaysAgo; d >= toDaysAgo; --d) {
                KeywordMetricDay row{.appID = appID,
                                     .campaignID = a.exact ? 1 : 2,
                                     .keywordText = text,
                                     .storefront = storefront,
                                     .day = utcDaysAgo(d, now),
                                     .spend = a.spend,
                                     .taps = a.installs,
                                     .installs = a.installs,
                                     .matchType = std::string(a.exact ? "EXACT" : "BROAD"),
                                     .activeAd = true,
                                     .suggestedBidMax = a.suggestedBid,
                                     .orgID = 1};
                upsert(db, row);
            }
        });
    }

    void revenue(std::int64_t appID, int fromDaysAgo, int toDaysAgo, const std::string& amount)
    {
        app.db.write([&](Database& db) {
            for (int d = fromDaysAgo; d >= toDaysAgo; --d) {
                RevenueDay row{.appID = appID, .day = utcDaysAgo(d, now), .revenue = amount};
                upsert(db, row);
            }
        });
    }

    void version(std::int64_t appID, const std::string& version, std::chrono::hours age)
    {
        AppVersion row{.appID = appID, .version = version, .releaseDate = now - age};
        app.db.write([&](Database& db) { insert(db, row); });
    }

    void push(std::int64_t appID, std::chrono::hours age)
    {
        MetadataPushLog row{.appID = appID,
                            .locale = "en-US",
                            .field = "keywords",
                            .previousValue = "a",
                            .newValue = "b",
                            .pushedAt = now - age};
        app.db.write([&](Database& db) { insert(db, row); });
    }
};

// An own app whose "us" keywords carry one verdict of every kind (figures worked out in the
// comments), with two keywords in "de"; and a competitor with three.
struct FinanceApp {
    TrackedApp app;
    TrackedApp competitor;
    std::map<std::string, std::int64_t> ids; // "text|market" → keyword id

    std::int64_t id(const std::string& text, const std::string& market = "us") const
    {
        return ids.at(text + "|" + market);
    }
};

inline FinanceApp seedFinanceApp(TestAppContext& context)
{
    KeywordSeeder s{context};
    FinanceApp f;
    f.app = context.addApp("Pocket Ledger", true, 5001);
    f.competitor = context.addApp("Coin Keeper", false, 5002);
    const std::int64_t app = *f.app.id;
    const auto add = [&](const std::string& text, const std::string& market, std::optional<int> pop,
                         std::optional<int> diff, std::optional<int> rel) {
        const std::int64_t id = s.keyword(app, text, market, pop, diff, rel);
        f.ids[text + "|" + market] = id;
        return id;
    };

    // Revenue 10 a day on the 15 older days of the window; only the keywords spending then share it.
    s.revenue(app, 29, 15, "10");

    // Top organic rank and an exact ad: cannibalizing. CPA 1.
    s.ranks(add("money manager", "us", 4, 6, 5), app, {3, 2, 2});
    s.ads(app, "money manager", 9, 0, {.spend = "1", .installs = 1, .exact = true, .suggestedBid = "1.20"});
    // Popular, never in the results, no exact ad: bid opportunity.
    s.ranks(add("budget app", "us", 5, 8, 4), app, {std::nullopt, std::nullopt});
    // Exact ad for 30 days; revenue 10 × 5/7 on 15 days = 107.14… against 150 spent: losing money.
    s.ranks(add("budget planner", "us", 3, 4, 4), app, {18, 14});
    s.ads(app, "budget planner", 29, 0, {.spend = "5", .installs = 1, .exact = true, .suggestedBid = "2.40"});
    // 30 days of ads, spend only on days without revenue, no installs: money pit.
    s.ranks(add("receipt scanner", "us", 2, 5, std::nullopt), app, {25, 25});
    s.ads(app, "receipt scanner", 29, 15, {.spend = "0"});
    s.ads(app, "receipt scanner", 14, 0, {.spend = "3"});
    // Exact ad, CPA 100 against a median of 1: overpaying.
    s.ranks(add("bill reminder", "us", 4, 7, 2), app, {15, 15});
    s.ads(app, "bill reminder", 4, 0, {.spend = "20", .exact = true});
    s.ads(app, "bill reminder", 0, 0, {.spend = "20", .installs = 1, .exact = true});
    // Revenue 10 × 2/7 on 15 days = 42.86 against 30 spent: true double down.
    s.ranks(add("expense tracker", "us", 3, 3, 5), app, {9, 8});
    s.ads(app, "expense tracker", 29, 15, {.spend = "2", .installs = 2});
    // A campaign and a rank that improves: double down.
    s.ranks(add("savings goal", "us", 3, 2, std::nullopt), app, {20, 12});
    s.ads(app, "savings goal", 9, 0, {.spend = "1", .installs = 1});
    // Ranked, unpopular, no ads: ok.
    s.ranks(add("finance", "us", 2, std::nullopt, 4), app, {5, 5});
    // Nothing known yet: collecting.
    add("new keyword", "us", std::nullopt, std::nullopt, std::nullopt);

    s.ranks(add("haushaltsbuch", "de", 3, 5, 4), app, {12, 9});
    s.ranks(add("budget planer", "de", std::nullopt, 4, std::nullopt), app, {30, 33});

    const std::int64_t rival = *f.competitor.id;
    for (const char* text : {"budget app", "coin jar", "piggy bank"})
        s.ranks(s.keyword(rival, text, "us", 3, 4), rival, {40, 31});
    return f;
}

// Waits until the controller shows the app's first loaded values: its rows, its chart and its own
// record (the one shown before stays until then, so a name alone may still be the last app's).
inline bool waitForLoad(const KeywordScreenController& controller, const TrackedApp& app)
{
    return QTest::qWaitFor([&] {
        const KeywordScreenState& state = controller.state();
        return state.appID == app.id && state.rowsData->appID == app.id && state.chartData->appID == app.id
            && state.appName == QString::fromStdString(app.name);
    });
}

} // namespace ostrel::app::test
