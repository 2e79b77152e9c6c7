/*
 * Tests the rank alerts raised after a rank-check run for the own app's keywords. The run is the
 * set of snapshots with ids above a watermark read just before it. An alert compares a keyword's
 * newest snapshot, which must be one of the run's, with the one before it, ordered by fetch time
 * and then by id. The rule function rankAlertKind is checked both alone and through rankAlerts on
 * a database. A seeded history is also compared against a reference SQL statement, and messages
 * are checked under a German locale.
 */
#include "OstrelKit/analysis/RankAlert.h"

#include "tests/OstrelKit/analysis/AnalysisTestSupport.h"

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using Kind = RankAlert::Kind;

// The run's start carries milliseconds, so the reference statement's fetchedAt >= start comparison
// is exact.
const TimePoint kRunStart = makeUTC(2024, 5, 6, 9, 0, 0, 250);
// kEarlier is a check 20 hours before the run; kInRun falls 7 seconds into it.
const TimePoint kEarlier = kRunStart - 20h;
const TimePoint kInRun = kRunStart + 7s;

// Fixture with an own app ("Sleepy", isMine) and a rival app; keywords default to the own app in
// the "us" storefront.
class RankAlertTest : public testing::Test {
protected:
    void SetUp() override { seedApps(); }

    void seedApps()
    {
        m_db.write([&](Database& db) {
            TrackedApp mine{.appStoreID = 1, .name = "Sleepy", .isMine = true};
            insert(db, mine);
            m_mine = *mine.id;
            TrackedApp rival{.appStoreID = 2, .name = "Rival Sleep"};
            insert(db, rival);
            m_rival = *rival.id;
        });
    }

    std::int64_t addKeyword(const std::string& text, const std::string& storefront = "us",
                            std::optional<std::int64_t> appID = std::nullopt)
    {
        return m_db.write([&](Database& db) {
            Keyword keyword{.appID = appID.value_or(m_mine), .text = text, .storefront = storefront};
            insert(db, keyword);
            return *keyword.id;
        });
    }

    // A rank of nullopt stores an unranked check.
    void addSnapshot(std::int64_t keywordID, std::int64_t appID, std::optional<int> rank, TimePoint fetchedAt)
    {
        m_db.write([&](Database& db) {
            RankSnapshot snapshot{.keywordID = keywordID, .appID = appID, .rank = rank, .fetchedAt = fetchedAt};
            insert(db, snapshot);
        });
    }

    // Snapshots added from here on are the run's: the watermark is read now, as the engine reads it.
    void beginRun()
    {
        // Takes the highest snapshot id so far; rankAlerts treats rows with higher ids as written
        // by the run.
        m_watermark = m_db.read([](Database& db) { return maxRankSnapshotID(db); });
    }

    std::vector<RankAlert> alerts(int threshold = 10) const
    {
        return m_db.read([&](Database& db) { return rankAlerts(db, m_watermark, threshold); });
    }

    AppDatabase m_db = AppDatabase::inMemory();
    std::int64_t m_mine = 0;
    std::int64_t m_rival = 0;
    std::int64_t m_watermark = 0;
};

// One rule case: the two ranks, the threshold, the expected kind (none means no alert) and its
// message.
struct RuleCase {
    std::optional<int> previous;
    std::optional<int> now;
    int threshold;
    std::optional<Kind> kind;
    std::string message; // of the alert, when there is one
};

// Entering the top 10 means now is at most 10 and previous is above 10 or unranked; leaving is the
// reverse, and either takes priority over a big move. A big move on one side of the line needs at
// least the threshold: 30 to 20 is 10 places and alerts, 30 to 21 is 9 and does not. An unranked
// end outside the top 10 never alerts.
TEST_F(RankAlertTest, RulesAtEveryBoundaryWithTheirMessages)
{
    const std::vector<RuleCase> cases = {
        // Entering the top 10.
        {11, 10, 10, Kind::enteredTop10, "\u201Chabit tracker\u201D (US) entered the top 10: #10"},
        {std::nullopt, 3, 10, Kind::enteredTop10, "\u201Chabit tracker\u201D (US) entered the top 10: #3"},
        {std::nullopt, 10, 10, Kind::enteredTop10, "\u201Chabit tracker\u201D (US) entered the top 10: #10"},
        {40, 1, 10, Kind::enteredTop10, "\u201Chabit tracker\u201D (US) entered the top 10: #1"}, // never also a gain
        {std::nullopt, 11, 10, std::nullopt, ""},
        {std::nullopt, 30, 10, std::nullopt, ""},
        // Leaving it.
        {10, 11, 10, Kind::leftTop10, "\u201Chabit tracker\u201D (US) left the top 10: #11"},
        {10, std::nullopt, 10, Kind::leftTop10, "\u201Chabit tracker\u201D (US) left the top 10: unranked"},
        {1, 60, 10, Kind::leftTop10, "\u201Chabit tracker\u201D (US) left the top 10: #60"}, // never also a drop
        {30, std::nullopt, 10, std::nullopt, ""},
        {11, std::nullopt, 10, std::nullopt, ""},
        {std::nullopt, std::nullopt, 10, std::nullopt, ""},
        // Big moves on one side of the line: at least the threshold.
        {30, 20, 10, Kind::bigGain, "\u201Chabit tracker\u201D (US) climbed 10 places to #20"},
        {30, 21, 10, std::nullopt, ""},
        {20, 35, 10, Kind::bigDrop, "\u201Chabit tracker\u201D (US) dropped 15 places to #35"},
        {20, 30, 10, Kind::bigDrop, "\u201Chabit tracker\u201D (US) dropped 10 places to #30"},
        {20, 29, 10, std::nullopt, ""},
        {9, 1, 10, std::nullopt, ""},
        {17, 17, 10, std::nullopt, ""},
        {5, 1, 4, Kind::bigGain, "\u201Chabit tracker\u201D (US) climbed 4 places to #1"},
        {1, 5, 4, Kind::bigDrop, "\u201Chabit tracker\u201D (US) dropped 4 places to #5"},
        {12, 11, 1, Kind::bigGain, "\u201Chabit tracker\u201D (US) climbed 1 places to #11"},
        {11, 12, 1, Kind::bigDrop, "\u201Chabit tracker\u201D (US) dropped 1 places to #12"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "previous " << c.previous.value_or(0) << ", now " << c.now.value_or(0)
                                        << ", threshold " << c.threshold);
        // The rule is checked alone first, then through the database below.
        EXPECT_EQ(rankAlertKind(c.previous, c.now, c.threshold), c.kind);

        // A fresh database per case keeps earlier cases' snapshots out of this one. SetUp ran only
        // once, so the apps are seeded again.
        m_db = AppDatabase::inMemory();
        seedApps();
        const std::int64_t keyword = addKeyword("habit tracker");
        // The previous check is written before the watermark and the current one after it, so only
        // the current one is the run's.
        addSnapshot(keyword, m_mine, c.previous, kEarlier);
        beginRun();
        addSnapshot(keyword, m_mine, c.now, kInRun);

        const std::vector<RankAlert> found = alerts(c.threshold);
        if (!c.kind) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        // The alert carries the app name, keyword text, lowercase storefront, both ranks and the
        // kind; the message shows the storefront in capitals.
        EXPECT_EQ(found[0], (RankAlert{"Sleepy", "habit tracker", "us", c.previous, c.now, *c.kind}));
        EXPECT_EQ(found[0].message(), c.message);
    }
}

// Only "checked" alerts. "single" has no earlier check, and "stale" was not checked in the run.
// The newest check of "ahead" by time is its pre-run 41 at kInRun + 1h, so its run check is not
// the newest.
TEST_F(RankAlertTest, OnlyKeywordsWhoseNewestCheckIsTheRunsAndHasAPredecessor)
{
    const std::int64_t single = addKeyword("single");
    const std::int64_t stale = addKeyword("stale");
    addSnapshot(stale, m_mine, 40, kEarlier - 24h);
    addSnapshot(stale, m_mine, 2, kEarlier);
    const std::int64_t checked = addKeyword("checked");
    addSnapshot(checked, m_mine, 40, kEarlier);
    // Recorded before the run with a later time than the run's check: still the newest.
    const std::int64_t ahead = addKeyword("ahead");
    addSnapshot(ahead, m_mine, 40, kEarlier);
    addSnapshot(ahead, m_mine, 41, kInRun + 1h);

    beginRun();
    addSnapshot(single, m_mine, 3, kInRun);
    addSnapshot(checked, m_mine, 2, kInRun);
    addSnapshot(ahead, m_mine, 2, kInRun);

    const std::vector<RankAlert> found = alerts();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].keyword, "checked");
}

// For "out of order", the newest by time is 4 (lower id) and the predecessor is 30, which was
// written later but fetched earlier. For "same time", 6 beats 30 at the equal time by its higher
// id, so the predecessor is 30, not the older 50. Alerts come sorted by text.
TEST_F(RankAlertTest, NewestIsByFetchTimeThenByRowId)
{
    const std::int64_t outOfOrder = addKeyword("out of order");
    const std::int64_t sameTime = addKeyword("same time");
    addSnapshot(sameTime, m_mine, 50, kEarlier);
    beginRun();
    // Written out of time order: the later check has the lower id.
    addSnapshot(outOfOrder, m_mine, 4, kInRun);
    addSnapshot(outOfOrder, m_mine, 30, kEarlier);
    // One fetch time twice: the higher id is the newer.
    addSnapshot(sameTime, m_mine, 30, kInRun);
    addSnapshot(sameTime, m_mine, 6, kInRun);

    const std::vector<RankAlert> found = alerts();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (RankAlert{"Sleepy", "out of order", "us", 30, 4, Kind::enteredTop10}));
    EXPECT_EQ(found[1], (RankAlert{"Sleepy", "same time", "us", 30, 6, Kind::enteredTop10}));
}

// The rival's keyword is skipped, and so are the rival's snapshots on an own keyword. The own
// app's 40 to 41 move on "almond" raises nothing. The order apple, Banana, cherry shows the sort
// ignores case.
TEST_F(RankAlertTest, OnlyTheOwnAppOnItsOwnKeywordsSortedByTextIgnoringCase)
{
    const std::int64_t cherry = addKeyword("cherry", "gb");
    const std::int64_t apple = addKeyword("apple");
    const std::int64_t banana = addKeyword("Banana", "de");
    // A competitor's keyword, and a competitor entering the top 10 of an own keyword.
    const std::int64_t theirs = addKeyword("avocado", "us", m_rival);
    const std::int64_t shared = addKeyword("almond");
    for (const std::int64_t keyword : {cherry, apple, banana})
        addSnapshot(keyword, m_mine, 20, kEarlier);
    addSnapshot(theirs, m_rival, 20, kEarlier);
    addSnapshot(shared, m_mine, 40, kEarlier);
    addSnapshot(shared, m_rival, 20, kEarlier);

    beginRun();
    for (const std::int64_t keyword : {cherry, apple, banana})
        addSnapshot(keyword, m_mine, 5, kInRun);
    addSnapshot(theirs, m_rival, 5, kInRun);
    addSnapshot(shared, m_mine, 41, kInRun);
    addSnapshot(shared, m_rival, 5, kInRun);

    const std::vector<RankAlert> found = alerts();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].keyword, "apple");
    EXPECT_EQ(found[1].keyword, "Banana");
    EXPECT_EQ(found[2].keyword, "cherry");
    EXPECT_EQ(found[2].message(), "\u201Ccherry\u201D (GB) entered the top 10: #5");
}

// The alerts of the run's rows are the alerts of the statement that took every own keyword whose
// newest snapshot was fetched at or after the run's start, on a seeded history (the engine stamps
// the run's snapshots with a time at or after that start).
TEST_F(RankAlertTest, TheRunsRowsGiveTheAlertsOfTheNewestChecksSinceTheRunsStart)
{
    // A second own app, so that alerts of more than one own app are compared.
    const std::int64_t pro = m_db.write([](Database& db) {
        TrackedApp app{.appStoreID = 3, .name = "Sleepy Pro", .isMine = true};
        insert(db, app);
        return *app.id;
    });
    std::vector<std::pair<std::int64_t, std::int64_t>> keywords; // keyword, its app
    // Forty keywords: every fourth from k = 3 belongs to the rival, other odd k to Sleepy Pro,
    // even k to Sleepy. Texts pair "word n" with "Word n" to force case-insensitive ties that fall
    // back to the keyword id. Every fifth keyword is in "gb".
    for (int k = 0; k < 40; ++k) {
        const std::int64_t owner = k % 4 == 3 ? m_rival : (k % 2 ? pro : m_mine);
        const std::string text = (k % 2 ? "Word " : "word ") + std::to_string(k / 2);
        keywords.emplace_back(addKeyword(text, k % 5 ? "us" : "gb", owner), owner);
    }
    // A deterministic spread of ranks: the seed is multiplied by a fixed constant and the bits
    // above 40 are kept. One in seven values is unranked; the rest map into 1 to 45.
    const auto rank = [](std::uint64_t seed) -> std::optional<int> {
        const std::uint64_t h = seed * 0x9E3779B97F4A7C15ULL >> 40;
        return h % 7 == 0 ? std::nullopt : std::optional<int>(static_cast<int>(h % 45) + 1);
    };
    // Six checks 20 hours apart end at kEarlier, each shifted back k seconds. Keywords with k % 11
    // == 0 get none, and the other multiples of 9 get only the last. Snapshots are written for all
    // three apps, though only the owner's count.
    for (int check = 0; check < 6; ++check)
        for (std::size_t k = 0; k < keywords.size(); ++k)
            // Some keywords have no check before the run, some one.
            if (k % 11 != 0 && (check == 5 || k % 9 != 0))
                for (const std::int64_t app : {m_mine, pro, m_rival})
                    addSnapshot(keywords[k].first, app, rank(check * 1000 + k * 10 + app),
                                kEarlier - 20h * (5 - check) - std::chrono::seconds(k));

    beginRun();
    // Even keywords are checked in the run. k / 4 gives two consecutive even keywords the same
    // fetch time, 3.5 s apart from the next pair.
    for (std::size_t k = 0; k < keywords.size(); k += 2) // half the keywords checked, one time for two
        for (const std::int64_t app : {m_mine, pro, m_rival})
            addSnapshot(keywords[k].first, app, rank(7000 + k * 10 + app), kInRun + 3500ms * static_cast<int>(k / 4));

    // Reference: for each own keyword, take the owner's newest (s1) and second-newest (s2)
    // snapshot, keep those whose newest was fetched at or after the run's start, and order by text
    // ignoring case, then id. The inner join on s2 drops keywords without a predecessor.
    const auto byStartTime = m_db.read([](Database& db) {
        return db.fetchAll<std::tuple<std::string, std::string, std::string, std::optional<int>, std::optional<int>>>(
            R"(SELECT a.name, k.text, k.storefront, s2.rank, s1.rank
FROM keyword k
JOIN trackedApp a ON a.id = k.appID AND a.isMine
JOIN rankSnapshot s1 ON s1.id = (
    SELECT id FROM rankSnapshot WHERE keywordID = k.id AND appID = a.id
    ORDER BY fetchedAt DESC, id DESC LIMIT 1)
JOIN rankSnapshot s2 ON s2.id = (
    SELECT id FROM rankSnapshot WHERE keywordID = k.id AND appID = a.id
    ORDER BY fetchedAt DESC, id DESC LIMIT 1 OFFSET 1)
WHERE s1.fetchedAt >= ?
ORDER BY k.text COLLATE NOCASE, k.id)",
            kRunStart);
    });
    // Both thresholds are compared; the size check keeps the comparison from passing on an empty
    // list.
    for (const int threshold : {1, 10}) {
        std::vector<RankAlert> expected;
        for (const auto& [app, text, storefront, previous, now] : byStartTime)
            if (const auto kind = rankAlertKind(previous, now, threshold))
                expected.push_back({app, text, storefront, previous, now, *kind});
        EXPECT_GE(expected.size(), 5u) << "too few alerts to compare";
        EXPECT_EQ(alerts(threshold), expected) << "threshold " << threshold;
    }
}

using RankAlertMessageTest = test::GermanLocaleTest;

// Under a German locale, numbers in messages stay plain (1250, not a grouped form). Hand-built
// alerts with an unranked end leave out the place count ("climbed to #23", "dropped to unranked"),
// and enteredTop10 with an unranked now prints "unranked".
TEST_F(RankAlertMessageTest, PlainNumbersAndSoundTextsForAlertsBuiltByHand)
{
    const struct {
        RankAlert alert;
        const char* message;
    } cases[] = {
        {{"A", "sleep sounds", "de", 1250, 23, Kind::bigGain}, "\u201Csleep sounds\u201D (DE) climbed 1227 places to #23"},
        {{"A", "sleep sounds", "de", 23, 4096, Kind::bigDrop}, "\u201Csleep sounds\u201D (DE) dropped 4073 places to #4096"},
        {{"A", "sleep sounds", "de", std::nullopt, 23, Kind::bigGain}, "\u201Csleep sounds\u201D (DE) climbed to #23"},
        {{"A", "sleep sounds", "de", 23, std::nullopt, Kind::bigDrop}, "\u201Csleep sounds\u201D (DE) dropped to unranked"},
        {{"A", "sleep sounds", "de", 30, std::nullopt, Kind::enteredTop10}, "\u201Csleep sounds\u201D (DE) entered the top 10: unranked"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.alert.message(), c.message);
}

} // namespace
} // namespace ostrel
