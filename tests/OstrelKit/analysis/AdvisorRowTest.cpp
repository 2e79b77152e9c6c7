#include "OstrelKit/analysis/AdvisorRow.h"

#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/KeywordPopularity.h"
#include "OstrelKit/store/RevenueDay.h"
#include "OstrelKit/store/SearchTermDay.h"
#include "tests/OstrelKit/analysis/AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace ostrel;

namespace {

// The window of these tests runs from 2025-05-31 on.
const TimePoint kNow = makeUTC(2025, 6, 30, 12);

std::optional<std::string> text(const std::optional<Decimal>& value)
{
    return value ? std::optional<std::string>(value->toString()) : std::nullopt;
}

struct Ads {
    std::string keyword;
    std::string storefront = "us";
    std::string day = "2025-06-10";
    std::string spend = "0";
    std::int64_t installs = 0;
    std::optional<std::string> matchType = "BROAD";
    bool activeAd = true;
    std::optional<std::string> suggestedBid{};
    std::int64_t orgID = 7;
    std::int64_t campaignID = 1;
};

struct Term {
    std::string text;
    std::string storefront = "us";
    std::string day = "2025-06-10";
    std::string spend = "0";
    std::int64_t installs = 0;
    std::int64_t orgID = 7;
};

class AdvisorFixture : public test::AnalysisFixture {
protected:
    std::int64_t mine = app("Mine", true);

    void ads(const Ads& a, std::optional<std::int64_t> appID = std::nullopt)
    {
        KeywordMetricDay row{.appID = appID.value_or(mine),
                             .campaignID = a.campaignID,
                             .keywordText = a.keyword,
                             .storefront = a.storefront,
                             .day = a.day,
                             .spend = a.spend,
                             .taps = a.installs,
                             .installs = a.installs,
                             .matchType = a.matchType,
                             .activeAd = a.activeAd,
                             .suggestedBidMax = a.suggestedBid,
                             .orgID = a.orgID};
        database.write([&](Database& db) { upsert(db, row); });
    }

    void term(const Term& t)
    {
        SearchTermDay row{.appID = mine,
                          .campaignID = 1,
                          .text = t.text,
                          .storefront = t.storefront,
                          .day = t.day,
                          .taps = 1,
                          .installs = t.installs,
                          .spend = t.spend,
                          .orgID = t.orgID};
        database.write([&](Database& db) { insert(db, row); });
    }

    void revenue(std::string day, std::string amount, std::optional<std::int64_t> appID = std::nullopt)
    {
        RevenueDay row{.appID = appID.value_or(mine), .day = std::move(day), .revenue = std::move(amount)};
        database.write([&](Database& db) { upsert(db, row); });
    }

    std::vector<AdvisorRow> rows(std::int64_t appID)
    {
        return database.read([&](Database& db) { return advisorRows(db, appID, VerdictConfig::defaults(), kNow); });
    }
};

// What a row shows, money as its exact text.
struct Figures {
    std::int64_t installs = 0;
    std::string spend = "0";
    std::optional<std::string> cpa{};
    std::optional<std::string> bid{};
    bool exact = false;
    std::string revenue = "0";
    std::optional<std::string> roas{};
    Verdict verdict = Verdict::ok;

    bool operator==(const Figures&) const = default;
};

void PrintTo(const Figures& f, std::ostream* out)
{
    *out << "{installs " << f.installs << ", spend " << f.spend << ", cpa " << f.cpa.value_or("-") << ", bid "
         << f.bid.value_or("-") << ", exact " << f.exact << ", revenue " << f.revenue << ", roas "
         << f.roas.value_or("-") << ", " << key(f.verdict) << "}";
}

Figures figuresOf(const AdvisorRow& row)
{
    return {row.installs30d,     row.spend30d.toString(), text(row.cpa),      text(row.suggestedBidMax),
            row.hasActiveExactAd, row.revenue30d.toString(), text(row.roas), row.verdict};
}

// --- The worked examples: median CPA, revenue split by share of the day's spend, ROAS ---------------

struct Example {
    const char* name;
    std::vector<Ads> ads;
    std::vector<std::pair<std::string, std::string>> revenue; // day, amount
    std::map<std::string, Figures> expected;                  // by keyword text (all in "us")
};

class AdvisorExamplesTest : public ::testing::TestWithParam<Example>, protected AdvisorFixture {};

TEST_P(AdvisorExamplesTest, FiguresAreExact)
{
    const Example& example = GetParam();
    for (const auto& [keywordText, figures] : example.expected)
        keyword(mine, keywordText);
    for (const Ads& a : example.ads)
        ads(a);
    for (const auto& [day, amount] : example.revenue)
        revenue(day, amount);

    std::map<std::string, Figures> actual;
    for (const AdvisorRow& row : rows(mine))
        actual[row.keyword.text] = figuresOf(row);
    EXPECT_EQ(actual, example.expected);
}

Ads exactAd(std::string keyword, std::string spend, std::int64_t installs)
{
    return {.keyword = std::move(keyword), .spend = std::move(spend), .installs = installs, .matchType = "EXACT"};
}

Ads broadAd(std::string keyword, std::string spend, std::int64_t installs, std::string day = "2025-06-10")
{
    return {.keyword = std::move(keyword), .day = std::move(day), .spend = std::move(spend), .installs = installs};
}

INSTANTIATE_TEST_SUITE_P(
    Examples, AdvisorExamplesTest,
    ::testing::Values(
        // Odd count: the middle CPA, 4, so a CPA of 9 is above twice it.
        Example{"MedianOfThree",
                {broadAd("a", "2", 1), broadAd("b", "4", 1), exactAd("c", "9", 1)},
                {},
                {{"a", {1, "2", "2"}},
                 {"b", {1, "4", "4"}},
                 {"c", {1, "9", "9", {}, true, "0", {}, Verdict::overpaying}}}},
        // A median of 4.5 makes 9 exactly twice it: not overpaying.
        Example{"MedianBoundary",
                {broadAd("a", "2", 1), broadAd("b", "4.5", 1), exactAd("c", "9", 1)},
                {},
                {{"a", {1, "2", "2"}}, {"b", {1, "4.5", "4.5"}}, {"c", {1, "9", "9", {}, true}}}},
        // Even count: the mean of the two middle ones, (4 + 6) ÷ 2 = 5; twice it is 10.
        Example{"MedianOfFour",
                {broadAd("a", "2", 1), broadAd("b", "4", 1), broadAd("c", "6", 1), exactAd("d", "10.01", 1)},
                {},
                {{"a", {1, "2", "2"}},
                 {"b", {1, "4", "4"}},
                 {"c", {1, "6", "6"}},
                 {"d", {1, "10.01", "10.01", {}, true, "0", {}, Verdict::overpaying}}}},
        Example{"MedianOfFourBoundary",
                {broadAd("a", "2", 1), broadAd("b", "4", 1), broadAd("c", "6", 1), exactAd("d", "10", 1)},
                {},
                {{"a", {1, "2", "2"}}, {"b", {1, "4", "4"}}, {"c", {1, "6", "6"}}, {"d", {1, "10", "10", {}, true}}}},
        // No installs anywhere: no CPA, no median, no overpaying.
        Example{"NoMedian",
                {exactAd("a", "5", 0), broadAd("b", "1", 0)},
                {},
                {{"a", {0, "5", {}, {}, true}}, {"b", {0, "1"}}}},
        // CPA and shares round half-even to 38 significant digits.
        Example{"RepeatingQuotients",
                {broadAd("a", "10", 3), broadAd("b", "20", 3)},
                {{"2025-06-10", "10"}},
                {{"a",
                  {3, "10", "3.3333333333333333333333333333333333333", {}, false,
                   "3.3333333333333333333333333333333333333", "0.33333333333333333333333333333333333333",
                   Verdict::ok}},
                 {"b",
                  {3, "20", "6.6666666666666666666666666666666666667", {}, false,
                   "6.6666666666666666666666666666666666667", "0.33333333333333333333333333333333333334",
                   Verdict::ok}}}},
        // Day d: A 3, B 1, revenue 8 → 6 and 2. A also spent 2 on day e, whose revenue is 0: A keeps 6
        // of 5 spent, ROAS 1.2.
        Example{"SplitBySpendShare",
                {broadAd("a", "3", 0, "2025-06-10"), broadAd("b", "1", 0, "2025-06-10"),
                 broadAd("a", "2", 0, "2025-06-11")},
                {{"2025-06-10", "8"}, {"2025-06-11", "0"}},
                {{"a", {0, "5", {}, {}, false, "6", "1.2", Verdict::trueDoubleDown}},
                 {"b", {0, "1", {}, {}, false, "2", "2", Verdict::trueDoubleDown}}}},
        // ROAS needs a day with both the keyword's spend and revenue: a has spend but no revenue that
        // day, b spent 0 on the revenue day, c's day brought no revenue (the day still overlaps, so
        // revenue 0 and ROAS 0).
        Example{"RoasOnlyWithOverlapAndSpend",
                {broadAd("a", "4", 0, "2025-06-12"), broadAd("b", "0", 0, "2025-06-13"),
                 broadAd("b", "2", 0, "2025-06-15"), broadAd("c", "5", 0, "2025-06-14")},
                {{"2025-06-13", "9"}, {"2025-06-14", "0"}},
                {{"a", {0, "4"}}, {"b", {0, "2"}}, {"c", {0, "5", {}, {}, false, "0", "0"}}}}),
    [](const ::testing::TestParamInfo<Example>& example) { return example.param.name; });

// --- One own app in two markets, two organisations, rollups, search terms and revenue --------------

class AdvisorRowsTest : public ::testing::Test, protected AdvisorFixture {
protected:
    std::int64_t rival = app("Rival", false);

    std::int64_t photoUS = keyword(mine, "Photo Editor", "us");
    std::int64_t photoShout = keyword(mine, "PHOTO editor", "us"); // same key as photoUS
    std::int64_t photoGB = keyword(mine, "photo editor", "gb");
    std::int64_t collage = keyword(mine, "collage", "us");        // search terms only
    std::int64_t filters = keyword(mine, "filters", "gb");        // nothing at all
    std::int64_t eclair = keyword(mine, "\u00c9clair", "us");     // É composed

    void SetUp() override
    {
        snapshot(photoUS, mine, 12, makeUTC(2025, 6, 28));
        snapshot(photoUS, mine, 8, makeUTC(2025, 6, 29));
        snapshot(eclair, mine, 2, makeUTC(2025, 6, 29));
        database.write([&](Database& db) {
            selectASAOrg(db, 7);
            for (auto [org, keywordID, popularity] : {std::tuple{7, photoGB, 4}, std::tuple{9, photoGB, 1}}) {
                KeywordPopularity row{.orgID = org, .keywordID = keywordID, .popularity = popularity};
                insert(db, row);
            }
            db.execute("UPDATE keyword SET popularity = 2 WHERE id = ?", photoGB);
        });

        // Organisation 7 (selected). Exact match in lower case counts; bids 1.20 then 0.90 keep 1.20.
        ads({.keyword = "photo editor", .day = "2025-05-31", .spend = "3", .installs = 1, .matchType = "exact",
             .suggestedBid = "1.20"});
        ads({.keyword = "Photo Editor", .spend = "1.5", .installs = 2, .suggestedBid = "0.90", .campaignID = 2});
        ads({.keyword = "photo editor", .day = "2025-05-30", .spend = "100", .installs = 50, .matchType = "EXACT",
             .suggestedBid = "9"}); // the day before the window
        // An inactive exact ad sets nothing; a bid that is no number is ignored.
        ads({.keyword = "photo editor", .storefront = "gb", .spend = "2", .matchType = "EXACT", .activeAd = false,
             .suggestedBid = "abc"});
        ads({.keyword = "E\u0301CLAIR", .spend = "0.5", .installs = 1, .matchType = std::nullopt}); // É decomposed
        ads({.keyword = "untracked", .spend = "1.5", .campaignID = 2}); // counts in the day's spend
        ads({.keyword = std::string(KeywordMetricDay::campaignRollup), .storefront = "*", .spend = "50",
             .installs = 9, .matchType = std::nullopt, .activeAd = false}); // never enters
        // Organisation 9, and a competitor's campaign.
        ads({.keyword = "photo editor", .spend = "4", .installs = 4, .matchType = "EXACT", .suggestedBid = "2.5",
             .orgID = 9, .campaignID = 5});
        ads({.keyword = "photo editor", .spend = "10", .installs = 10, .matchType = "EXACT"}, rival);

        term({.text = "collage", .day = "2025-06-20", .spend = "2", .installs = 1});
        term({.text = "collage", .day = "2025-05-31", .spend = "0"});
        term({.text = "photo editor", .spend = "7", .installs = 3}); // has ads rows: ignored
        term({.text = "blur", .day = "2025-06-20", .spend = "3"});   // untracked: ignored
        term({.text = "collage", .day = "2025-06-20", .spend = "5", .installs = 5, .orgID = 9});

        revenue("2025-05-30", "1000");
        revenue("2025-05-31", "6");
        revenue("2025-06-10", "11");
        revenue("2025-06-20", "0");
        revenue("2025-06-10", "500", rival);
    }

    std::map<std::int64_t, Figures> figures()
    {
        std::map<std::int64_t, Figures> byID;
        for (const AdvisorRow& row : rows(mine))
            byID[row.id()] = figuresOf(row);
        return byID;
    }
};

TEST_F(AdvisorRowsTest, JoinsTheSelectedOrganisationsFiguresRowByRow)
{
    // keywordRows() order: text without regard to ASCII case (the two spellings of photo editor in
    // us tie, in no set order).
    std::vector<std::int64_t> order;
    for (const AdvisorRow& row : rows(mine)) {
        order.push_back(row.id());
        if (row.id() == photoUS) {
            EXPECT_EQ(row.keyword.latestRank, 8);
        }
    }
    ASSERT_EQ(order.size(), 6u);
    if (order[2] == photoShout)
        std::swap(order[2], order[3]);
    EXPECT_EQ(order, (std::vector<std::int64_t>{collage, filters, photoUS, photoShout, photoGB, eclair}));

    // Day spend: 31 May 3 (collage's 0 adds nothing), 10 June 5.5 (1.5 + 2 + 0.5 + 1.5, no rollup),
    // 20 June 2. photo editor|us: 3 of 3 on 31 May → 6, then 1.5 ÷ 5.5 (cut to 38 digits) × 11.
    const Figures photo{3,
                        "4.5",
                        "1.5",
                        "1.2",
                        true,
                        "8.99999999999999999999999999999999999997",
                        "2",
                        Verdict::trueDoubleDown};
    EXPECT_EQ(figures(), (std::map<std::int64_t, Figures>{
                             {photoUS, photo},
                             {photoShout, photo},
                             // Popularity 4 (organisation 7's) and no active exact ad.
                             {photoGB,
                              {0, "2", {}, {}, false, "3.99999999999999999999999999999999999996", "2",
                               Verdict::bidOpportunity}},
                             // From its search terms; its revenue day's text is no number.
                             {collage, {1, "2", "2", {}, false, "0", "0", Verdict::ok}},
                             {filters, {0, "0", {}, {}, false, "0", {}, Verdict::collecting}},
                             {eclair,
                              {1, "0.5", "0.5", {}, false, "1.000000000000000000000000000000000000001", "2",
                               Verdict::trueDoubleDown}},
                         }));
}

TEST_F(AdvisorRowsTest, WithoutASelectedOrganisationEveryOrganisationCounts)
{
    database.write([&](Database& db) { db.execute("DELETE FROM asaSelectedOrg"); });

    const auto byID = figures();
    // photo editor|us gains organisation 9's row: 10 June spend is now 9.5.
    EXPECT_EQ(byID.at(photoUS), (Figures{7, "8.5", "1.2142857142857142857142857142857142857", "2.5", true,
                                         "12.36842105263157894736842105263157894738",
                                         "1.4551083591331269349845201238390092879", Verdict::trueDoubleDown}));
    // collage takes organisation 9's term too; photo editor|gb has the keyword's own popularity, 2.
    EXPECT_EQ(byID.at(collage), (Figures{6, "7", "1.1666666666666666666666666666666666667", {}, false, "0", "0"}));
    EXPECT_EQ(byID.at(photoGB).verdict, Verdict::trueDoubleDown);
}

// The reads walk the window day by day for one organisation, or read it whole for all; either must
// give exactly the rows of the plain statements. Every row here spends a different power of two, so
// each keyword's spend says which rows were read.
class AdvisorWindowTest : public ::testing::Test, protected AdvisorFixture {
protected:
    std::int64_t rival = app("Rival", false);
    std::int64_t alpha = keyword(mine, "alpha");
    std::int64_t beta = keyword(mine, "beta", "gb");
    std::int64_t gamma = keyword(mine, "gamma"); // search terms only
    // Named like the rollups: their rows never count, but a blob of those bytes is no text and does.
    std::int64_t rollupNamed = keyword(mine, std::string(KeywordMetricDay::campaignRollup), "*");

    void SetUp() override
    {
        database.write([&](Database& db) {
            db.execute("INSERT INTO keywordMetricDay (orgID, appID, campaignID, keywordText, storefront, day, spend, "
                       "taps, installs, activeAd) VALUES (7, ?, 9, CAST(? AS BLOB), '*', '2025-06-06', '0.5', 0, 1, 0)",
                       mine, KeywordMetricDay::campaignRollup);
        });
        // Before the window, on its first day, inside with gaps, today and a day yet to come.
        const char* days[] = {"2025-05-30", "2025-05-31", "2025-06-05", "2025-06-06", "2025-06-30", "2025-07-15"};
        // Some 85 rows: their powers of two pass 2^63, so they are worked out exactly.
        Decimal power(1);
        const auto next = [&] { return (power = power * Decimal(2)).toString(); };
        for (const std::int64_t org : {0, 7, 9, 12}) {
            for (std::size_t d = 0; d < std::size(days); ++d) {
                if ((org == 0 && d < 4) || (org == 12 && d % 2 == 1))
                    continue; // organisations without rows on some days
                ads({.keyword = "alpha", .day = days[d], .spend = next(), .installs = 1, .orgID = org});
                ads({.keyword = "beta", .storefront = "gb", .day = days[d], .spend = next(), .installs = 1,
                     .orgID = org, .campaignID = 2});
                ads({.keyword = "alpha", .day = days[d], .spend = next(), .installs = 1, .orgID = org}, rival);
                ads({.keyword = std::string(KeywordMetricDay::campaignRollup), .storefront = "*", .day = days[d],
                     .spend = next(), .installs = 1, .matchType = std::nullopt, .orgID = org, .campaignID = 3});
                term({.text = "gamma", .day = days[d], .spend = next(), .installs = 1, .orgID = org});
            }
        }
    }

    // Spend and installs of each keyword as the plain statements give them.
    std::map<std::int64_t, std::pair<std::string, std::int64_t>> expected(std::optional<std::int64_t> orgID)
    {
        return database.read([&](Database& db) {
            std::map<std::string, std::pair<Decimal, std::int64_t>> byText;
            const auto add = [&](const std::string& text, const std::string& spend, std::int64_t installs) {
                auto& [sum, count] = byText[text];
                sum = sum + *Decimal::parse(spend);
                count += installs;
            };
            for (const auto& [text, spend, installs] : db.fetchAll<std::tuple<std::string, std::string, std::int64_t>>(
                     "SELECT keywordText, spend, installs FROM keywordMetricDay WHERE appID = :appID\n"
                     "AND day >= :cutoff AND keywordText != :rollup AND (:orgID IS NULL OR orgID = :orgID)",
                     mine, "2025-05-31", KeywordMetricDay::campaignRollup, orgID))
                add(text, spend, installs);
            for (const auto& [text, spend, installs] : db.fetchAll<std::tuple<std::string, std::string, std::int64_t>>(
                     "SELECT text, spend, installs FROM searchTermDay WHERE appID = :appID AND day >= :cutoff\n"
                     "AND (:orgID IS NULL OR orgID = :orgID)",
                     mine, "2025-05-31", orgID))
                add(text, spend, installs);
            std::map<std::int64_t, std::pair<std::string, std::int64_t>> byID;
            for (const auto& [id, text] : {std::pair{alpha, "alpha"}, std::pair{beta, "beta"}, std::pair{gamma, "gamma"},
                                           std::pair{rollupNamed, "__campaign__"}}) {
                const auto& [sum, count] = byText[text];
                byID[id] = {sum.toString(), count};
            }
            return byID;
        });
    }

    std::map<std::int64_t, std::pair<std::string, std::int64_t>> actual()
    {
        std::map<std::int64_t, std::pair<std::string, std::int64_t>> byID;
        for (const AdvisorRow& row : rows(mine))
            byID[row.id()] = {row.spend30d.toString(), row.installs30d};
        return byID;
    }
};

TEST_F(AdvisorWindowTest, ReadsExactlyTheRowsOfTheWindowForEachOrganisationAndForAll)
{
    for (const std::optional<std::int64_t> orgID : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0},
                                                    std::optional<std::int64_t>{7}, std::optional<std::int64_t>{9},
                                                    std::optional<std::int64_t>{12}, std::optional<std::int64_t>{99}}) {
        SCOPED_TRACE(orgID ? std::to_string(*orgID) : "none selected");
        database.write([&](Database& db) {
            db.execute("DELETE FROM asaSelectedOrg");
            if (orgID)
                selectASAOrg(db, *orgID);
        });
        const auto want = expected(orgID);
        EXPECT_EQ(actual(), want);
        if (orgID != 99) {
            EXPECT_NE(want.at(alpha).second, 0); // the case reads something
        }
    }
}

TEST_F(AdvisorRowsTest, AppsWithoutKeywordsHaveNoRows)
{
    EXPECT_TRUE(rows(rival).empty());
}

} // namespace
