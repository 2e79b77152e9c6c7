/*
 * Tests competitor alerts read from rank snapshots and app versions against a watermark, and the
 * texts those alerts render. The fixture keeps an in-memory database with one own app and one
 * competitor. It writes history checks at once and queues in m_run the checks dated at or after
 * the run's start. alerts() then reads the snapshot watermark before writing that queue, as a run
 * would, and asks competitorAlerts for the rows above it. The rule cases also call
 * competitorAlertKind directly, one test checks the run's alerts against a plain statement over a
 * seeded history, and the version tests drive newCompetitorVersions through maxAppVersionID.
 */
#include "OstrelKit/analysis/CompetitorAlert.h"
#include "OstrelKit/analysis/RankAlert.h"

#include "tests/OstrelKit/analysis/AnalysisTestSupport.h"

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/AppVersion.h"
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
using Ranks = std::vector<std::optional<int>>; // one per check, oldest first

// Every time in the file is set from this start: checks at or after it join the run, earlier ones
// the history.
const TimePoint kRunStart = makeUTC(2024, 5, 6, 9, 0, 0, 250);
// The newest history check of addChecks, and the release date of every version written.
const TimePoint kEarlier = kRunStart - 20h;
// The default time of a check's last rank, seven seconds into the run.
const TimePoint kInRun = kRunStart + 7s;

const CompetitorAlert::Kind kOvertook = CompetitorAlert::OvertookYou{};
const CompetitorAlert::Kind kEntered = CompetitorAlert::EnteredTop10{};

// A version alert carries only the competitor's name and version; keyword and storefront stay
// empty, and message() leaves them out.
CompetitorAlert shipped(std::string name, std::string version)
{
    return {std::move(name), std::nullopt, std::nullopt, CompetitorAlert::ShippedVersion{std::move(version)}};
}

class CompetitorAlertTest : public testing::Test {
protected:
    void SetUp() override { seedApps(); }

    // Store IDs come from a counter that is not reset with the database, so each reseed still
    // gives every app a new one.
    void seedApps()
    {
        m_mine = addApp("Sleepy", true);
        m_rival = addApp("Rival Sleep", false);
    }

    // Each app is its own write and returns the id that insert set on the row.
    std::int64_t addApp(const std::string& name, bool isMine)
    {
        return m_db.write([&](Database& db) {
            TrackedApp app{.appStoreID = ++m_nextStoreID, .name = name, .isMine = isMine};
            insert(db, app);
            return *app.id;
        });
    }

    // The keyword belongs to the own app unless appID names another.
    std::int64_t addKeyword(const std::string& text, const std::string& storefront = "us",
                            std::optional<std::int64_t> appID = std::nullopt)
    {
        return m_db.write([&](Database& db) {
            Keyword keyword{.appID = appID.value_or(m_mine), .text = text, .storefront = storefront};
            insert(db, keyword);
            return *keyword.id;
        });
    }

    // Checks of one app on one keyword, the others a day apart before the last; the last is written in
    // the run (by alerts()) when it is at or after the run's start, else now with the others.
    void addChecks(std::int64_t keywordID, std::int64_t appID, const Ranks& ranks, TimePoint last = kInRun)
    {
        m_db.write([&](Database& db) {
            for (std::size_t i = 0; i < ranks.size(); ++i) {
                // For n ranks, the last goes at last and rank i at kEarlier minus (n − 2 − i)
                // days: three ranks give kEarlier − 24h, kEarlier, then last. The subtraction is
                // only reached for i < n − 1, so the unsigned count never wraps.
                const TimePoint at = i + 1 == ranks.size() ? last : kEarlier - 24h * static_cast<int>(ranks.size() - 2 - i);
                RankSnapshot snapshot{.keywordID = keywordID, .appID = appID, .rank = ranks[i], .fetchedAt = at};
                // Queued rather than written, so its id lands above the watermark that alerts()
                // reads first.
                if (at >= kRunStart)
                    m_run.push_back(snapshot);
                else
                    insert(db, snapshot);
            }
        });
    }

    // The id is given, not assigned, so tests can place versions on either side of a watermark.
    void addVersion(std::int64_t id, std::int64_t appID, const std::string& version)
    {
        m_db.write([&](Database& db) {
            AppVersion row{.id = id, .appID = appID, .version = version, .releaseDate = kEarlier};
            insert(db, row);
        });
    }

    // The run: the watermark read as the engine reads it, then the run's checks written in the order
    // they were added. Then the alerts of the run.
    std::vector<CompetitorAlert> alerts()
    {
        // Only the first call reads the watermark and writes the queue. Later calls reuse both, so
        // no check is written twice and the watermark stays the one read before the run.
        if (!m_watermark) {
            m_watermark = m_db.read([](Database& db) { return maxRankSnapshotID(db); });
            m_db.write([&](Database& db) {
                for (RankSnapshot& snapshot : m_run)
                    insert(db, snapshot);
            });
        }
        return m_db.read([&](Database& db) { return competitorAlerts(db, *m_watermark); });
    }

    std::vector<CompetitorAlert> versions(std::int64_t afterID) const
    {
        return m_db.read([&](Database& db) { return newCompetitorVersions(db, afterID); });
    }

    std::int64_t watermark() const
    {
        return m_db.read([&](Database& db) { return maxAppVersionID(db); });
    }

    // Replaced by a fresh in-memory database for each rule case.
    AppDatabase m_db = AppDatabase::inMemory();
    std::int64_t m_nextStoreID = 0;
    std::int64_t m_mine = 0;
    std::int64_t m_rival = 0;
    std::vector<RankSnapshot> m_run; // the run's checks, written by alerts()
    std::optional<std::int64_t> m_watermark; // once the run was written
};

struct RuleCase {
    Ranks mine;
    Ranks competitor;
    // Empty when the pair must give no alert.
    std::optional<CompetitorAlert::Kind> kind;
};

TEST_F(CompetitorAlertTest, RulesAtEveryBoundary)
{
    const auto none = std::nullopt;
    // Each case lists the own app's ranks and the competitor's, oldest first; the last two of each
    // are the previous and the current rank.
    const std::vector<RuleCase> cases = {
        // Overtaking: above the own app now, not above it before, both own ranks known.
        {{5, 5}, {6, 4}, kOvertook},
        {{5, 5}, {5, 4}, kOvertook},          // level before counts as not above
        {{5, 5}, {4, 4}, none},               // already above, already in the top 10
        {{5, 6}, {4, 3}, none},
        {{20, 20}, {none, 19}, kOvertook},    // unranked before
        {{20, 20}, {25, 20}, none},           // level now is not above
        {{30, 40}, {35, 12}, kOvertook},
        {{12, 12}, {15, 9}, kOvertook},       // also entered the top 10: reported once
        // Without both own ranks it can only be entering the top 10.
        {{none, 5}, {none, 3}, kEntered},
        {{5}, {none, 3}, kEntered},
        {{}, {12, 9}, kEntered},
        {{8, none}, {12, 9}, kEntered},
        {{none, none}, {11, 10}, kEntered},
        {{none, none}, {none, 10}, kEntered},
        {{none, none}, {12, 11}, none},
        {{none, none}, {10, 9}, none},
        {{none, none}, {12, none}, none},
        // The competitor needs two checks.
        {{30, 30}, {3}, none},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases.data()));
        // Every case starts from an empty database and empty run state, so no earlier case's
        // snapshots or watermark leak in.
        m_db = AppDatabase::inMemory();
        m_run.clear();
        m_watermark.reset();
        seedApps();
        const std::int64_t keyword = addKeyword("white noise");
        // The own checks end an hour after kEarlier, still before the run, so only the competitor
        // is checked in the run; an empty own list writes nothing.
        addChecks(keyword, m_mine, c.mine, kEarlier + 1h);
        addChecks(keyword, m_rival, c.competitor);
        // Where both sides have two ranks, the pure rule must agree with what the database read
        // gives.
        if (c.mine.size() >= 2 && c.competitor.size() >= 2) {
            EXPECT_EQ(competitorAlertKind(c.mine[c.mine.size() - 2], c.mine.back(),
                                          c.competitor[c.competitor.size() - 2], c.competitor.back()),
                      c.kind);
        }

        const std::vector<CompetitorAlert> found = alerts();
        // A case without a kind must give no alert at all, not merely a different one.
        if (!c.kind) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        // Keyword text and storefront come from the keyword row: "white noise" in us.
        EXPECT_EQ(found[0], (CompetitorAlert{"Rival Sleep", "white noise", "us", *c.kind}));
    }
}

TEST_F(CompetitorAlertTest, OnlyPairsWhoseCompetitorWasCheckedInTheRun)
{
    // Both of its checks fall before the run's start, so it has none in the run.
    const std::int64_t old = addKeyword("old");
    addChecks(old, m_rival, {20, 3}, kEarlier);
    const std::int64_t atStart = addKeyword("at start");
    // A last check exactly at the start counts as in the run: 20 then 3, with no own ranks, enters
    // the top 10.
    addChecks(atStart, m_rival, {20, 3}, kRunStart);
    // Recorded before the run with a later time than the run's check: still the newest.
    const std::int64_t ahead = addKeyword("ahead");
    // Written before the watermark is read, so this newest check has no id above it. The pair
    // gives no alert, though its 20 then 3 in time order would enter the top 10.
    m_db.write([&](Database& db) {
        RankSnapshot early{.keywordID = ahead, .appID = m_rival, .rank = 3, .fetchedAt = kInRun + 1h};
        insert(db, early);
    });
    addChecks(ahead, m_rival, {20});

    // Neither a competitor's own keyword nor a second own app counts.
    const std::int64_t theirs = addKeyword("theirs", "us", m_rival);
    // A keyword owned by the competitor is no own keyword, so it forms no pair.
    addChecks(theirs, m_rival, {20, 3});
    const std::int64_t otherMine = addApp("Sleepy Pro", true);
    const std::int64_t shared = addKeyword("shared");
    addChecks(shared, m_mine, {5, 6});
    // A second own app rising from 8 to 1 is no competitor, and the rival has no checks here.
    addChecks(shared, otherMine, {8, 1});

    EXPECT_EQ(alerts(), (std::vector<CompetitorAlert>{{"Rival Sleep", "at start", "us", kEntered}}));
}

TEST_F(CompetitorAlertTest, OrderedByKeywordThenCompetitorIgnoringCase)
{
    const std::int64_t zed = addApp("zed Sounds", false);
    const std::int64_t alpha = addApp("Alpha Noise", false);
    for (const char* text : {"cherry", "apple", "Banana"}) {
        // Only cherry is in de, which the last message shows as (DE).
        const std::int64_t keyword = addKeyword(text, text[0] == 'c' ? "de" : "us");
        // Each competitor goes from 20 into the top 10 while the own app has no checks, so every
        // pair enters the top 10.
        addChecks(keyword, m_rival, {20, 5});
        addChecks(keyword, zed, {20, 6});
        addChecks(keyword, alpha, {20, 7});
    }

    const std::vector<CompetitorAlert> found = alerts();
    std::vector<std::string> order;
    for (const CompetitorAlert& alert : found)
        order.push_back(*alert.keyword + " / " + alert.competitorName);
    // Keywords compare without case, so Banana falls between apple and cherry; competitor names
    // likewise, so zed Sounds comes last in each keyword.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "apple / Alpha Noise", "apple / Rival Sleep", "apple / zed Sounds",
                         "Banana / Alpha Noise", "Banana / Rival Sleep", "Banana / zed Sounds",
                         "cherry / Alpha Noise", "cherry / Rival Sleep", "cherry / zed Sounds"}));
    // The storefront is shown upper-cased in parentheses and the keyword in curly quotes.
    EXPECT_EQ(found.back().message(), "zed Sounds entered the top 10 on \u201Ccherry\u201D (DE)");
}

// The alerts of the run's rows are the alerts of the statement that took every own keyword ×
// competitor pair whose competitor's newest snapshot was fetched at or after the run's start, on a
// seeded history (the engine stamps the run's snapshots with a time at or after that start).
TEST_F(CompetitorAlertTest, TheRunsRowsGiveTheAlertsOfTheNewestChecksSinceTheRunsStart)
{
    // A second own app, so the keywords of both own apps are paired with the three competitors.
    const std::int64_t pro = addApp("Sleepy Pro", true);
    const std::vector<std::int64_t> apps{m_mine, pro, m_rival, addApp("zed Sounds", false),
                                         addApp("Alpha Noise", false)};
    std::vector<std::int64_t> keywords;
    for (int k = 0; k < 40; ++k) {
        // Every fourth keyword (k = 3, 7, …) belongs to the rival and forms no pair; of the rest,
        // odd ones go to pro and even ones to the first own app.
        const std::int64_t owner = k % 4 == 3 ? m_rival : (k % 2 ? pro : m_mine);
        // Keywords 2j and 2j + 1 share their text but differ in case, so the ordering must break
        // ties by id; every fifth keyword is in gb.
        keywords.push_back(addKeyword((k % 2 ? "Word " : "word ") + std::to_string(k / 2), k % 5 ? "us" : "gb", owner));
    }
    // A fixed hash of the seed keeps the history the same on every run: ranks 1 to 30, or unranked
    // where the hashed value is a multiple of 7.
    const auto rank = [](std::uint64_t seed) -> std::optional<int> {
        const std::uint64_t h = seed * 0x9E3779B97F4A7C15ULL >> 40;
        return h % 7 == 0 ? std::nullopt : std::optional<int>(static_cast<int>(h % 30) + 1);
    };
    const auto check = [&](std::size_t k, std::int64_t app, std::uint64_t seed, TimePoint at) {
        m_db.write([&](Database& db) {
            RankSnapshot snapshot{.keywordID = keywords[k], .appID = app, .rank = rank(seed), .fetchedAt = at};
            insert(db, snapshot);
        });
    };
    // Five rounds 20 hours apart, all before the run, each keyword k seconds earlier within a
    // round. Pairs whose k + a is a multiple of 11 get no history; multiples of 7 get only the
    // last round.
    for (int round = 0; round < 5; ++round)
        for (std::size_t k = 0; k < keywords.size(); ++k)
            for (std::size_t a = 0; a < apps.size(); ++a)
                // Some pairs have no check before the run, some one.
                if ((k + a) % 11 != 0 && (round == 4 || (k + a) % 7 != 0))
                    check(k, apps[a], round * 1000 + k * 10 + a,
                          kEarlier - 20h * (4 - round) - std::chrono::seconds(k));

    // Read after the history and before the run's checks, as alerts() does.
    const std::int64_t watermark = m_db.read([](Database& db) { return maxRankSnapshotID(db); });
    // Only even keywords are checked in the run, for every app including the own ones. k / 4 gives
    // keywords 0 and 2 the time kInRun, 4 and 6 kInRun + 3.5 s, and so on.
    for (std::size_t k = 0; k < keywords.size(); k += 2) // half the keywords checked, one time for two
        for (std::size_t a = 0; a < apps.size(); ++a)
            check(k, apps[a], 9000 + k * 10 + a, kInRun + 3500ms * static_cast<int>(k / 4));

    using Row = std::tuple<std::string, std::string, std::string, std::optional<int>, std::optional<int>,
                           std::optional<int>, std::optional<int>>;
    // Each own keyword is paired with each competitor whose newest check is at or after the start.
    // The inner joins need two competitor checks, the left joins leave own ranks optional, and
    // equal fetch times are broken by id.
    const auto byStartTime = m_db.read([](Database& db) {
        return db.fetchAll<Row>(R"(SELECT c.name, k.text, k.storefront, ms2.rank, ms1.rank, cs2.rank, cs1.rank
FROM keyword k
JOIN trackedApp mine ON mine.id = k.appID AND mine.isMine
JOIN trackedApp c ON NOT c.isMine
JOIN rankSnapshot cs1 ON cs1.id = (
    SELECT id FROM rankSnapshot WHERE keywordID = k.id AND appID = c.id
    ORDER BY fetchedAt DESC, id DESC LIMIT 1)
JOIN rankSnapshot cs2 ON cs2.id = (
    SELECT id FROM rankSnapshot WHERE keywordID = k.id AND appID = c.id
    ORDER BY fetchedAt DESC, id DESC LIMIT 1 OFFSET 1)
LEFT JOIN rankSnapshot ms1 ON ms1.id = (
    SELECT id FROM rankSnapshot WHERE keywordID = k.id AND appID = mine.id
    ORDER BY fetchedAt DESC, id DESC LIMIT 1)
LEFT JOIN rankSnapshot ms2 ON ms2.id = (
    SELECT id FROM rankSnapshot WHERE keywordID = k.id AND appID = mine.id
    ORDER BY fetchedAt DESC, id DESC LIMIT 1 OFFSET 1)
WHERE cs1.fetchedAt >= ?
ORDER BY k.text COLLATE NOCASE, c.name COLLATE NOCASE, k.id, c.id)",
                                kRunStart);
    });
    // The expected alerts apply the pure rule to the statement's four ranks per pair.
    std::vector<CompetitorAlert> expected;
    for (const auto& [competitor, text, storefront, minePrevious, mineNow, competitorPrevious, competitorNow] :
         byStartTime)
        if (auto kind = competitorAlertKind(minePrevious, mineNow, competitorPrevious, competitorNow))
            expected.push_back({competitor, text, storefront, std::move(*kind)});
    // Ensures the seeded history yields enough alerts for the comparison to mean something.
    EXPECT_GE(expected.size(), 10u) << "too few alerts to compare";
    EXPECT_EQ(m_db.read([&](Database& db) { return competitorAlerts(db, watermark); }), expected);
}

TEST_F(CompetitorAlertTest, NewVersionsOfCompetitorsThatHadOneBeforeTheWatermark)
{
    // With no versions, the watermark is 0.
    EXPECT_EQ(watermark(), 0);
    EXPECT_TRUE(versions(0).empty());

    const std::int64_t added = addApp("Brand New", false);
    const std::int64_t another = addApp("another Rival", false);
    // Ids are given so that 12, 20 and 30 lie at or below the watermark 30, and 41 to 45 above it.
    addVersion(12, m_rival, "4.2.0");
    addVersion(20, m_mine, "1.0");
    addVersion(30, another, "2.0");
    EXPECT_EQ(watermark(), 30);

    // The run: the rival ships twice, the own app once; an app added during the run is first seen.
    addVersion(41, m_rival, "4.2.1");
    // Brand New had no version before, so its first version is not reported.
    addVersion(42, added, "1.0");
    // The own app's versions never alert.
    addVersion(43, m_mine, "1.1");
    addVersion(44, another, "2.1");
    addVersion(45, m_rival, "4.3");

    // Both rival versions appear in id order. "another Rival" comes first, so names compare
    // without regard to case.
    EXPECT_EQ(versions(40), (std::vector<CompetitorAlert>{
                                shipped("another Rival", "2.1"),
                                shipped("Rival Sleep", "4.2.1"),
                                shipped("Rival Sleep", "4.3"),
                            }));
    // The bound is exclusive, so version 41 itself drops out.
    EXPECT_EQ(versions(41), (std::vector<CompetitorAlert>{
                                shipped("another Rival", "2.1"),
                                shipped("Rival Sleep", "4.3"),
                            }));
    // Nothing lies after the newest id, which is now the watermark for a next run.
    EXPECT_TRUE(versions(45).empty());
    EXPECT_EQ(watermark(), 45);
}

using CompetitorAlertMessageTest = test::GermanLocaleTest;

// Under the fixture's German locale these texts must still read as given: fixed English words, the
// storefront upper-cased in parentheses, the keyword in curly quotes, and missing parts left out.
TEST_F(CompetitorAlertMessageTest, Texts)
{
    const struct {
        CompetitorAlert alert;
        const char* message;
    } cases[] = {
        {shipped("Rival Sleep", "4.2.1"), "Rival Sleep shipped 4.2.1"},
        {{"Rival Sleep", "white noise", "us", kOvertook}, "Rival Sleep now ranks above you on \u201Cwhite noise\u201D (US)"},
        {{"Rival Sleep", "white noise", "de", kEntered}, "Rival Sleep entered the top 10 on \u201Cwhite noise\u201D (DE)"},
        // Built by hand without the keyword or market their kind needs.
        {{"Rival Sleep", std::nullopt, std::nullopt, kOvertook}, "Rival Sleep now ranks above you"},
        {{"Rival Sleep", "white noise", std::nullopt, kEntered}, "Rival Sleep entered the top 10 on \u201Cwhite noise\u201D"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.alert.message(), c.message);
}

} // namespace
} // namespace ostrel
