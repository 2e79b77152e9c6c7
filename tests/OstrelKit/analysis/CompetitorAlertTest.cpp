#include "OstrelKit/analysis/CompetitorAlert.h"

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
#include <optional>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using Ranks = std::vector<std::optional<int>>; // one per check, oldest first

const TimePoint kRunStart = makeUTC(2024, 5, 6, 9, 0, 0, 250);
const TimePoint kEarlier = kRunStart - 20h;
const TimePoint kInRun = kRunStart + 7s;

const CompetitorAlert::Kind kOvertook = CompetitorAlert::OvertookYou{};
const CompetitorAlert::Kind kEntered = CompetitorAlert::EnteredTop10{};

CompetitorAlert shipped(std::string name, std::string version)
{
    return {std::move(name), std::nullopt, std::nullopt, CompetitorAlert::ShippedVersion{std::move(version)}};
}

class CompetitorAlertTest : public testing::Test {
protected:
    void SetUp() override { seedApps(); }

    void seedApps()
    {
        m_mine = addApp("Sleepy", true);
        m_rival = addApp("Rival Sleep", false);
    }

    std::int64_t addApp(const std::string& name, bool isMine)
    {
        return m_db.write([&](Database& db) {
            TrackedApp app{.appStoreID = ++m_nextStoreID, .name = name, .isMine = isMine};
            insert(db, app);
            return *app.id;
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

    // Checks of one app on one keyword: the last in the run, the others a day apart before it.
    void addChecks(std::int64_t keywordID, std::int64_t appID, const Ranks& ranks, TimePoint last = kInRun)
    {
        m_db.write([&](Database& db) {
            for (std::size_t i = 0; i < ranks.size(); ++i) {
                const TimePoint at = i + 1 == ranks.size() ? last : kEarlier - 24h * static_cast<int>(ranks.size() - 2 - i);
                RankSnapshot snapshot{.keywordID = keywordID, .appID = appID, .rank = ranks[i], .fetchedAt = at};
                insert(db, snapshot);
            }
        });
    }

    void addVersion(std::int64_t id, std::int64_t appID, const std::string& version)
    {
        m_db.write([&](Database& db) {
            AppVersion row{.id = id, .appID = appID, .version = version, .releaseDate = kEarlier};
            insert(db, row);
        });
    }

    std::vector<CompetitorAlert> alerts(TimePoint after = kRunStart) const
    {
        return m_db.read([&](Database& db) { return competitorAlerts(db, after); });
    }

    std::vector<CompetitorAlert> versions(std::int64_t afterID) const
    {
        return m_db.read([&](Database& db) { return newCompetitorVersions(db, afterID); });
    }

    std::int64_t watermark() const
    {
        return m_db.read([&](Database& db) { return maxAppVersionID(db); });
    }

    AppDatabase m_db = AppDatabase::inMemory();
    std::int64_t m_nextStoreID = 0;
    std::int64_t m_mine = 0;
    std::int64_t m_rival = 0;
};

struct RuleCase {
    Ranks mine;
    Ranks competitor;
    std::optional<CompetitorAlert::Kind> kind;
};

TEST_F(CompetitorAlertTest, RulesAtEveryBoundary)
{
    const auto none = std::nullopt;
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
        m_db = AppDatabase::inMemory();
        seedApps();
        const std::int64_t keyword = addKeyword("white noise");
        addChecks(keyword, m_mine, c.mine, kEarlier + 1h);
        addChecks(keyword, m_rival, c.competitor);

        const std::vector<CompetitorAlert> found = alerts();
        if (!c.kind) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], (CompetitorAlert{"Rival Sleep", "white noise", "us", *c.kind}));
    }
}

TEST_F(CompetitorAlertTest, OnlyPairsWhoseCompetitorWasCheckedInTheRun)
{
    const std::int64_t old = addKeyword("old");
    addChecks(old, m_rival, {20, 3}, kEarlier);
    const std::int64_t atStart = addKeyword("at start");
    addChecks(atStart, m_rival, {20, 3}, kRunStart);

    // Neither a competitor's own keyword nor a second own app counts.
    const std::int64_t theirs = addKeyword("theirs", "us", m_rival);
    addChecks(theirs, m_rival, {20, 3});
    const std::int64_t otherMine = addApp("Sleepy Pro", true);
    const std::int64_t shared = addKeyword("shared");
    addChecks(shared, m_mine, {5, 6});
    addChecks(shared, otherMine, {8, 1});

    EXPECT_EQ(alerts(), (std::vector<CompetitorAlert>{{"Rival Sleep", "at start", "us", kEntered}}));
}

TEST_F(CompetitorAlertTest, OrderedByKeywordThenCompetitorIgnoringCase)
{
    const std::int64_t zed = addApp("zed Sounds", false);
    const std::int64_t alpha = addApp("Alpha Noise", false);
    for (const char* text : {"cherry", "apple", "Banana"}) {
        const std::int64_t keyword = addKeyword(text, text[0] == 'c' ? "de" : "us");
        addChecks(keyword, m_rival, {20, 5});
        addChecks(keyword, zed, {20, 6});
        addChecks(keyword, alpha, {20, 7});
    }

    const std::vector<CompetitorAlert> found = alerts();
    std::vector<std::string> order;
    for (const CompetitorAlert& alert : found)
        order.push_back(*alert.keyword + " / " + alert.competitorName);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "apple / Alpha Noise", "apple / Rival Sleep", "apple / zed Sounds",
                         "Banana / Alpha Noise", "Banana / Rival Sleep", "Banana / zed Sounds",
                         "cherry / Alpha Noise", "cherry / Rival Sleep", "cherry / zed Sounds"}));
    EXPECT_EQ(found.back().message(), "zed Sounds entered the top 10 on \u201Ccherry\u201D (DE)");
}

TEST_F(CompetitorAlertTest, NewVersionsOfCompetitorsThatHadOneBeforeTheWatermark)
{
    EXPECT_EQ(watermark(), 0);
    EXPECT_TRUE(versions(0).empty());

    const std::int64_t added = addApp("Brand New", false);
    const std::int64_t another = addApp("another Rival", false);
    addVersion(12, m_rival, "4.2.0");
    addVersion(20, m_mine, "1.0");
    addVersion(30, another, "2.0");
    EXPECT_EQ(watermark(), 30);

    // The run: the rival ships twice, the own app once; an app added during the run is first seen.
    addVersion(41, m_rival, "4.2.1");
    addVersion(42, added, "1.0");
    addVersion(43, m_mine, "1.1");
    addVersion(44, another, "2.1");
    addVersion(45, m_rival, "4.3");

    EXPECT_EQ(versions(40), (std::vector<CompetitorAlert>{
                                shipped("another Rival", "2.1"),
                                shipped("Rival Sleep", "4.2.1"),
                                shipped("Rival Sleep", "4.3"),
                            }));
    EXPECT_EQ(versions(41), (std::vector<CompetitorAlert>{
                                shipped("another Rival", "2.1"),
                                shipped("Rival Sleep", "4.3"),
                            }));
    EXPECT_TRUE(versions(45).empty());
    EXPECT_EQ(watermark(), 45);
}

using CompetitorAlertMessageTest = test::GermanLocaleTest;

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
