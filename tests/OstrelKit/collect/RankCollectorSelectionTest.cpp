/*
 * Checks how keywords are chosen for a rank check. staleKeywords returns the keywords with no
 * snapshot after a cutoff, optionally filtered by app and storefront and capped by a limit.
 * Never-checked keywords come first, then the own app's keywords, then the rest by earliest
 * snapshot and id. The fixture keeps four keywords with snapshots at known times and compares the
 * selected ids with the expected order. searchedBy drives RankCollector's entry points against a
 * transport that fails every search and reads the selection back from the order of the terms
 * requested. A last test compares staleKeywords with a plain SQL statement over a pseudo-random
 * fixture, across many cutoffs, filters and limits.
 */
#include "OstrelKit/collect/RankCollector.h"

#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/OstrelKit/collect/RankTestSupport.h"
#include "tests/support/FakeHttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpClient;

// An own app and a competitor, each with keywords checked at different times:
//   yesterday   own, "us"   only check a day ago
//   never       competitor, "us", never checked
//   month       own, "de"   first checked a month ago, last an hour ago
//   old         competitor, "us", first checked two months ago, last two days ago
class KeywordSelectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_db.write([&](Database& db) {
            TrackedApp own{.appStoreID = 100, .name = "Own", .isMine = true};
            TrackedApp competitor{.appStoreID = 200, .name = "Rival", .isMine = false};
            insert(db, own);
            insert(db, competitor);
            m_own = *own.id;
            m_competitor = *competitor.id;

            // Inserts a keyword and returns the id that insert assigned to it.
            auto keyword = [&](std::int64_t appID, const char* text, const char* storefront) {
                Keyword k{.appID = appID, .text = text, .storefront = storefront};
                insert(db, k);
                return *k.id;
            };
            // The keyword's owner does not matter here: every check stores one snapshot per
            // tracked app, all with the same time.
            auto check = [&](std::int64_t keywordID, TimePoint at) {
                // Snapshots for both apps, as a real check writes them.
                for (std::int64_t appID : {m_own, m_competitor}) {
                    RankSnapshot snapshot{.keywordID = keywordID, .appID = appID, .rank = 3, .fetchedAt = at};
                    insert(db, snapshot);
                }
            };
            m_yesterday = keyword(m_own, "yesterday", "us");
            m_never = keyword(m_competitor, "never", "us");
            m_month = keyword(m_own, "month", "de");
            m_old = keyword(m_competitor, "old", "us");
            // Snapshot times relative to m_now: yesterday at -24h, month at -30 days and -1h, old
            // at -60 days and -48h, never none.
            check(m_yesterday, m_now - 24h);
            check(m_month, m_now - 30 * 24h);
            check(m_month, m_now - 1h);
            check(m_old, m_now - 60 * 24h);
            check(m_old, m_now - 48h);
        });
    }

    // Omitted filters stay nullopt, which staleKeywords treats as "no filter" and "no limit".
    std::vector<std::int64_t> stale(TimePoint cutoff, std::optional<std::int64_t> appID = std::nullopt,
                                    std::optional<std::string> storefront = std::nullopt,
                                    std::optional<std::int64_t> limit = std::nullopt) const
    {
        const auto keywords =
            m_db.read([&](Database& db) { return staleKeywords(db, cutoff, appID, storefront, limit); });
        std::vector<std::int64_t> ids;
        for (const Keyword& keyword : keywords)
            ids.push_back(*keyword.id);
        return ids;
    }

    // The terms the collector searched, in order. Every search fails, so runs leave the fixture as
    // it was.
    std::vector<std::string> searchedBy(CollectionSummary (*run)(const RankCollector&, TimePoint), TimePoint now)
    {
        auto http = std::make_shared<FakeHttpClient>();
        // A 503 on every search means no run stores a snapshot, so each call of searchedBy starts
        // from the same fixture.
        http->setHandler([](const FakeHttpClient::Request&) { return test::replyWith(503); });
        // A zero delay, so runs never wait between keywords.
        run(RankCollector(m_db, ITunesClient(http, Url("https://itunes.example.test")), 0s), now);
        std::vector<std::string> terms;
        for (const auto& request : http->requests())
            terms.push_back(request.url.queryItems().front().second);
        return terms;
    }

    AppDatabase m_db = AppDatabase::inMemory();
    const TimePoint m_now = makeUTC(2024, 6, 1, 12);
    std::int64_t m_own = 0, m_competitor = 0;
    std::int64_t m_yesterday = 0, m_never = 0, m_month = 0, m_old = 0;
};

TEST_F(KeywordSelectionTest, NeverCheckedThenOwnAppsThenByFirstCheckThenId)
{
    // "never" has no snapshot and leads. The own app's "month" (first check -30 days) and
    // "yesterday" (-1 day) follow, then the competitor's "old".
    EXPECT_EQ(stale(m_now), (std::vector<std::int64_t>{m_never, m_month, m_yesterday, m_old}));
    // The earliest snapshot decides, not the latest: "month" was checked an hour ago.
    EXPECT_EQ(stale(m_now, std::nullopt, std::nullopt, 2), (std::vector<std::int64_t>{m_never, m_month}));
    // A limit of 0 selects nothing rather than meaning "no limit".
    EXPECT_EQ(stale(m_now, std::nullopt, std::nullopt, 0), std::vector<std::int64_t>{});
}

TEST_F(KeywordSelectionTest, FiltersByAgeAppAndStorefront)
{
    const TimePoint twentyHoursAgo = m_now - 72000s;
    // With the cutoff 20 hours back, "month" is fresh because its last snapshot (-1h) is later
    // than the cutoff. "yesterday" (-24h) and "old" (-48h) are not.
    EXPECT_EQ(stale(twentyHoursAgo), (std::vector<std::int64_t>{m_never, m_yesterday, m_old}));
    EXPECT_EQ(stale(m_now, m_own), (std::vector<std::int64_t>{m_month, m_yesterday}));
    EXPECT_EQ(stale(m_now, std::nullopt, "us"), (std::vector<std::int64_t>{m_never, m_yesterday, m_old}));
    // Filters combine: the own app has "yesterday" in "us" and "month" in "de".
    EXPECT_EQ(stale(m_now, m_own, "us"), (std::vector<std::int64_t>{m_yesterday}));
    EXPECT_EQ(stale(m_now, m_competitor, "us", 1), (std::vector<std::int64_t>{m_never}));
    // The fixture's storefronts are lowercase "us", so an uppercase filter matches none of them.
    EXPECT_EQ(stale(m_now, std::nullopt, "US"), std::vector<std::int64_t>{}) << "storefronts compare exactly";
}

TEST_F(KeywordSelectionTest, ASnapshotExactlyAtTheCutoffIsNotFresh)
{
    const TimePoint checked = m_now - 24h;
    // A snapshot counts as fresh only when strictly later than the cutoff, so one exactly at it
    // leaves the keyword stale.
    EXPECT_EQ(stale(checked, m_own, "us"), (std::vector<std::int64_t>{m_yesterday}));
    // Moving the cutoff 1 ms earlier makes the -24h snapshot later than it, and the keyword drops
    // out.
    EXPECT_EQ(stale(checked - 1ms, m_own, "us"), std::vector<std::int64_t>{});
}

TEST_F(KeywordSelectionTest, EntryPointsCheckTheirSelectionInOrder)
{
    EXPECT_EQ(
        searchedBy([](const RankCollector& c, TimePoint now) { return c.collectStale(now, 0s, {}, {}, 2); }, m_now),
        (std::vector<std::string>{"never", "month"}));
    // 72,000 s: "month" was checked an hour ago.
    EXPECT_EQ(searchedBy([](const RankCollector& c, TimePoint now) { return c.collectStale(now, 72000s); }, m_now),
              (std::vector<std::string>{"never", "yesterday", "old"}));
    // collectMissing searches only keywords with no snapshot at all.
    EXPECT_EQ(searchedBy([](const RankCollector& c, TimePoint now) { return c.collectMissing(now); }, m_now),
              (std::vector<std::string>{"never"}));
    // collectAll searches every keyword, never-checked first, in an order that differs from the
    // stale selection: "yesterday" comes before "month" here.
    EXPECT_EQ(searchedBy([](const RankCollector& c, TimePoint now) { return c.collectAll(now); }, m_now),
              (std::vector<std::string>{"never", "yesterday", "month", "old"}));
}

TEST_F(KeywordSelectionTest, AgesBeyondTheClocksRangeAreClamped)
{
    using Duration = std::chrono::system_clock::duration;
    // now minus the largest duration would overflow, so the cutoff is clamped to the earliest
    // time. No snapshot is at or before it, so only the never-checked keyword is stale.
    EXPECT_EQ(
        searchedBy([](const RankCollector& c, TimePoint now) { return c.collectStale(now, Duration::max()); }, m_now),
        (std::vector<std::string>{"never"}));
    // now minus the smallest (negative) duration would overflow the other way. Clamped to the
    // latest time, the cutoff leaves every keyword stale, in the full order of stale(m_now).
    EXPECT_EQ(
        searchedBy([](const RankCollector& c, TimePoint now) { return c.collectStale(now, Duration::min()); }, m_now),
        (std::vector<std::string>{"never", "month", "yesterday", "old"}));
}

// The selection seeks the lookup index once per tracked app; the plain form below reads every
// snapshot of a keyword. Both must return the same rows in the same order, ties included.
constexpr const char* kPlainStaleSQL
    = "SELECT k.* FROM keyword k\n"
      "WHERE NOT EXISTS (\n"
      "    SELECT 1 FROM rankSnapshot s\n"
      "    WHERE s.keywordID = k.id AND s.fetchedAt > ?\n"
      ") AND (?2 IS NULL OR k.appID = ?2) AND (?3 IS NULL OR k.storefront = ?3)\n"
      " ORDER BY CASE WHEN EXISTS (\n"
      "     SELECT 1 FROM rankSnapshot s WHERE s.keywordID = k.id\n"
      " ) THEN 1 ELSE 0 END,\n"
      " CASE WHEN (SELECT isMine FROM trackedApp t WHERE t.id = k.appID) THEN 0 ELSE 1 END,\n"
      " (SELECT MIN(fetchedAt) FROM rankSnapshot s WHERE s.keywordID = k.id),\n"
      " k.id LIMIT coalesce(?4, -1)";

// Each query is run both ways. kPlainStaleSQL binds the cutoff to its first parameter, and a null
// limit becomes -1, which SQLite takes as no limit.
TEST(StaleSelection, AgreesWithThePlainStatement)
{
    AppDatabase database = AppDatabase::inMemory();
    const TimePoint now = makeUTC(2024, 6, 1, 12);
    // Five check times a day apart: many keywords share their first and last check.
    std::vector<TimePoint> times;
    // Five times in ascending order, from five days before now to one day before.
    for (int day = 5; day >= 1; --day)
        times.push_back(now - day * 24h);

    std::vector<std::int64_t> apps;
    database.write([&](Database& db) {
        // One own app and two competitors; the last one is tracked only from the third check on.
        for (const auto& [storeID, mine] : {std::pair{100, true}, {200, false}, {300, false}}) {
            TrackedApp app{.appStoreID = storeID, .name = "App", .isMine = mine};
            insert(db, app);
            apps.push_back(*app.id);
        }
        // A fixed seed makes the skipped checks the same on every run, so a failure can be
        // reproduced.
        std::uint32_t seed = 7;
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int k = 0; k < 30; ++k) {
            // k % 3 spreads keywords evenly over the three apps; every fourth keyword (k = 0, 4,
            // 8…) is in "de".
            Keyword keyword{.appID = apps[static_cast<std::size_t>(k % 3)],
                            .text = "keyword " + std::to_string(k),
                            .storefront = k % 4 ? "us" : "de"};
            insert(db, keyword);
            // k = 0, 7, 14, 21 and 28 get no snapshot and must sort first whenever they are
            // selected.
            if (k % 7 == 0)
                continue; // never checked
            for (std::size_t check = 0; check < times.size(); ++check) {
                // About a third of the checks are skipped, so keywords differ in both their first
                // and their last check.
                if (next() % 3 == 0)
                    continue;
                for (std::size_t a = 0; a < apps.size(); ++a) {
                    // The third app has no snapshots at the first two times, so its earliest
                    // snapshot differs from the other apps'.
                    if (a == 2 && check < 2)
                        continue;
                    // Now and then only one app's snapshot carries the latest time.
                    if (check + 1 == times.size() && a != 2 && k % 5 == 0)
                        continue;
                    RankSnapshot snapshot{.keywordID = *keyword.id, .appID = apps[a], .fetchedAt = times[check]};
                    insert(db, snapshot);
                }
            }
        }
    });

    // Cutoffs at now, far before any check, exactly at each check time and 1 ms before it, so ties
    // at the cutoff are covered: 12 cutoffs in all.
    std::vector<TimePoint> cutoffs{now, now - 100 * 24h};
    for (const TimePoint at : times) {
        cutoffs.push_back(at);
        cutoffs.push_back(at - 1ms);
    }
    // No app filter plus each app: with three storefront filters and four limits, each cutoff is
    // compared 48 times.
    std::vector<std::optional<std::int64_t>> appFilters{std::nullopt};
    appFilters.insert(appFilters.end(), apps.begin(), apps.end());

    int nonEmpty = 0;
    for (const TimePoint cutoff : cutoffs) {
        for (const auto& appID : appFilters) {
            for (const std::optional<std::string>& storefront : {std::optional<std::string>{}, {"us"}, {"de"}}) {
                for (const std::optional<std::int64_t>& limit : {std::optional<std::int64_t>{}, {0}, {1}, {4}}) {
                    const auto [selected, plain] = database.read([&](Database& db) {
                        return std::pair{staleKeywords(db, cutoff, appID, storefront, limit),
                                         db.fetchAll<Keyword>(kPlainStaleSQL, cutoff, appID, storefront, limit)};
                    });
                    // ASSERT stops at the first mismatch; the message names the parameters that
                    // produced it.
                    ASSERT_EQ(selected, plain)
                        << "cutoff " << formatDatabaseDateTime(cutoff) << ", app " << appID.value_or(0)
                        << ", storefront " << storefront.value_or("-") << ", limit " << limit.value_or(-1);
                    nonEmpty += !selected.empty();
                }
            }
        }
    }
    // Guards against a fixture in which most selections are empty and the comparison would prove
    // little.
    EXPECT_GT(nonEmpty, 100) << "the fixture selects too little to compare";
}

} // namespace
} // namespace ostrel
