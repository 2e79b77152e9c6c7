/*
 * Checks the Verdict keys, labels and actionable flags, and the rules by which verdict() turns a
 * VerdictInput and a VerdictConfig into one verdict. The cases expect the rules to be tried in a
 * fixed order: collecting, cannibalization, bid opportunity, losing money, money pit, overpaying,
 * true double down, double down, and ok when none matches. Builder lambdas produce inputs that sit
 * just at, below or above one rule's threshold while keeping every other rule from matching. The
 * `with` helper derives a config from the defaults by changing a single field. Cases named "comes
 * before" combine two matching rules to pin down which one wins.
 */
#include "OstrelKit/analysis/Verdict.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

using namespace ostrel;

namespace ostrel {
// Readable failures: the key instead of an ordinal.
void PrintTo(Verdict verdict, std::ostream* out) { *out << key(verdict); }
} // namespace ostrel

namespace {

// A literal that fails to parse marks the test failed but still yields a default Decimal, so the
// rest of the case table can still be built.
Decimal dec(std::string_view text)
{
    const auto value = Decimal::parse(text);
    if (!value)
        ADD_FAILURE() << "does not parse: " << text;
    return value.value_or(Decimal());
}

TEST(Verdict, KeysLabelsAndActionableFlag)
{
    struct Row {
        Verdict verdict;
        std::string_view key;
        std::string_view label;
        bool actionable;
    };
    // Both double-down verdicts share the label "Double down" but keep distinct keys; ok and
    // collecting are the only rows here that are not actionable.
    const Row rows[] = {
        {Verdict::cannibalization, "cannibalization", "Cannibalizing", true},
        {Verdict::bidOpportunity, "bid_opportunity", "Bid opportunity", true},
        {Verdict::losingMoney, "losing_money", "Losing money", true},
        {Verdict::moneyPit, "money_pit", "Money pit", true},
        {Verdict::overpaying, "overpaying", "Overpaying", true},
        {Verdict::trueDoubleDown, "true_double_down", "Double down", true},
        {Verdict::doubleDown, "double_down", "Double down", true},
        {Verdict::ok, "ok", "OK", false},
        {Verdict::collecting, "collecting", "Collecting", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(key(row.verdict), row.key);
        EXPECT_EQ(label(row.verdict), row.label);
        EXPECT_EQ(isActionable(row.verdict), row.actionable) << row.key;
    }
}

// One row per rule, its boundaries (equal, one below, one above) and the order in which the rules
// are tried. The boundaries are those of the default thresholds (top rank 3, weak rank 30, 30 days,
// twice the median CPA, popularity 3), so a changed default shows here. Rank 10 is neither at the
// top nor weak under the defaults.
TEST(Verdict, RulesInOrderWithTheirBoundaries)
{
    const VerdictConfig defaults = VerdictConfig::defaults();
    // Copies the defaults and applies one change, so a custom case differs from the defaults only
    // in the field it names.
    auto with = [&](auto change) {
        VerdictConfig config = defaults;
        change(config);
        return config;
    };
    // An own app with an active exact ad at rank 10 and ads data on `days` days.
    auto running = [](int days) {
        // Rank 10 is neither at the top (3) nor weak (30), 3 installs rule out a money pit, and
        // the exact ad with no popularity rules out a bid opportunity, so only the rule under test
        // can match.
        return VerdictInput{.organicRank = 10, .hasActiveExactAd = true, .spendDaysObserved = days, .installs = 3,
                            .hasCampaign = true, .spend30d = Decimal(12), .rankChecked = true};
    };
    // Replaces the spend so attributed revenue and spend can be compared; for example revenue(30,
    // "5.00", "12.00") is 5 earned against 12 spent on the 30-day threshold, which is the
    // losing-money case.
    auto revenue = [&](int days, std::string_view attributed, std::string_view spend) {
        VerdictInput in = running(days);
        in.attributedRevenue = dec(attributed);
        in.spend30d = dec(spend);
        return in;
    };
    // Zero installs and no attributed revenue is the shape a money pit needs once enough days have
    // passed.
    auto pit = [&](int days) {
        VerdictInput in = running(days);
        in.installs = 0;
        return in;
    };
    // Fixed at 10 days, under the 30-day threshold, so losing money and money pit cannot match and
    // the CPA comparison decides. With the default multiple of 2, a CPA of 4.01 against a median
    // of 2.00 exceeds 4.00.
    auto costly = [&](std::string_view cpa, std::string_view median) {
        VerdictInput in = running(10);
        in.cpa = dec(cpa);
        in.medianCPA = dec(median);
        return in;
    };
    // Not eligible, no exact ad, ranked 10, with campaign data.
    auto organic = [](std::optional<std::string_view> attributed, bool improving, bool campaign) {
        // With no exact ad, neither cannibalization nor the ad-spend rules apply. With no
        // popularity and no suggested bid the keyword is not eligible for a bid, so only the two
        // double-down rules remain.
        VerdictInput in{.organicRank = 10, .spendDaysObserved = campaign ? 5 : 0, .hasCampaign = campaign,
                        .rankImproving = improving, .spend30d = Decimal(12), .rankChecked = true};
        if (attributed)
            in.attributedRevenue = dec(*attributed);
        return in;
    };
    auto eligibleAt = [](std::optional<int> rank) {
        // Popularity 3 equals the default minimum, so the rank alone decides between a bid
        // opportunity and ok.
        return VerdictInput{.organicRank = rank, .rankChecked = true, .popularity = 3};
    };

    struct Case {
        const char* name;
        VerdictInput input;
        VerdictConfig config;
        Verdict expected;
    };
    const Case cases[] = {
        // 1. collecting: nothing known yet.
        {"nothing known", {}, defaults, Verdict::collecting},
        {"popularity below the minimum", {.popularity = 2}, defaults, Verdict::collecting},
        {"popularity at the minimum is eligible", {.popularity = 3}, defaults, Verdict::bidOpportunity},
        {"popularity above the minimum", {.popularity = 4}, defaults, Verdict::bidOpportunity},
        {"minimum 0 makes absent popularity eligible", {}, with([](auto& c) { c.minPopularity = 0; }),
         Verdict::bidOpportunity},
        {"a suggested bid alone is eligible", {.hasSuggestedBid = true}, defaults, Verdict::bidOpportunity},
        {"a rank check alone ends collecting", {.rankChecked = true}, defaults, Verdict::ok},
        {"campaign data alone ends collecting", {.hasCampaign = true}, defaults, Verdict::ok},

        // 2. cannibalization: paying for an exact ad while ranking at the top.
        {"rank at the top with an exact ad", {.organicRank = 3, .hasActiveExactAd = true, .rankChecked = true},
         defaults, Verdict::cannibalization},
        {"rank better than the top", {.organicRank = 2, .hasActiveExactAd = true, .rankChecked = true}, defaults,
         Verdict::cannibalization},
        {"rank just below the top",
         {.organicRank = 4, .hasActiveExactAd = true, .spendDaysObserved = 5, .hasCampaign = true, .rankChecked = true},
         defaults, Verdict::ok},
        {"top rank without an exact ad", {.organicRank = 1, .rankChecked = true}, defaults, Verdict::ok},
        {"custom top rank", {.organicRank = 5, .hasActiveExactAd = true, .rankChecked = true},
         with([](auto& c) { c.topOrganicRank = 5; }), Verdict::cannibalization},
        {"cannibalization comes before losing money", [&] {
             // On its own this input would be losing money, but rank 1 with an active exact ad is
             // cannibalization, which is tried first.
             VerdictInput in = revenue(30, "5.00", "12.00");
             in.organicRank = 1;
             in.popularity = 5;
             return in;
         }(), defaults, Verdict::cannibalization},

        // 3. bid opportunity: eligible, no exact ad, weak or no rank.
        {"eligible at the weak rank", eligibleAt(30), defaults, Verdict::bidOpportunity},
        {"eligible just better than weak", eligibleAt(29), defaults, Verdict::ok},
        {"eligible worse than weak", eligibleAt(31), defaults, Verdict::bidOpportunity},
        {"eligible and unranked", eligibleAt(std::nullopt), defaults, Verdict::bidOpportunity},
        {"custom weak rank", eligibleAt(10), with([](auto& c) { c.weakOrganicRank = 10; }), Verdict::bidOpportunity},
        {"eligible with an exact ad", [&] {
             // No rank and popularity 5 make the keyword eligible, but the active exact ad blocks
             // a bid opportunity, and 5 days are too few for the money rules, so the result is ok.
             VerdictInput in = running(5);
             in.organicRank = std::nullopt;
             in.popularity = 5;
             return in;
         }(), defaults, Verdict::ok},
        {"bid opportunity comes before money pit", [&] {
             // pit(30) alone would be a money pit; removing the ad and the rank and adding a
             // suggested bid makes the keyword an eligible, unranked one, and the bid-opportunity
             // rule wins.
             VerdictInput in = pit(30);
             in.hasActiveExactAd = false;
             in.organicRank = std::nullopt;
             in.hasSuggestedBid = true;
             return in;
         }(), defaults, Verdict::bidOpportunity},

        // 4. losing money: attributed revenue below spend after enough days.
        {"revenue below spend on the day threshold", revenue(30, "5.00", "12.00"), defaults, Verdict::losingMoney},
        {"one day short of the threshold", revenue(29, "5.00", "12.00"), defaults, Verdict::ok},
        {"one day past the threshold", revenue(31, "5.00", "12.00"), defaults, Verdict::losingMoney},
        {"revenue a cent below spend", revenue(30, "11.99", "12"), defaults, Verdict::losingMoney},
        {"revenue equal to spend", revenue(30, "12.00", "12"), defaults, Verdict::ok},
        {"revenue a cent above spend", revenue(30, "12.01", "12"), defaults, Verdict::trueDoubleDown},
        {"losing money needs an exact ad", [&] {
             // The same 5 earned against 12 spent gives ok without the exact ad, and revenue below
             // spend also keeps true double down out.
             VerdictInput in = revenue(30, "5.00", "12.00");
             in.hasActiveExactAd = false;
             return in;
         }(), defaults, Verdict::ok},
        {"losing money comes before overpaying", [&] {
             // A CPA of 100 against a median of 1 is far above twice the median, yet losing money
             // is tried first.
             VerdictInput in = revenue(30, "5.00", "12.00");
             in.cpa = dec("100");
             in.medianCPA = dec("1");
             return in;
         }(), defaults, Verdict::losingMoney},
        {"custom day threshold", revenue(7, "5.00", "12.00"), with([](auto& c) { c.moneyPitDays = 7; }),
         Verdict::losingMoney},

        // 5. money pit: enough days and nothing earned.
        {"no revenue, no installs on the threshold", pit(30), defaults, Verdict::moneyPit},
        {"one day short", pit(29), defaults, Verdict::ok},
        {"one day past", pit(31), defaults, Verdict::moneyPit},
        {"installs without revenue", running(30), defaults, Verdict::ok},
        {"revenue 0 below spend is losing money first", revenue(30, "0", "12"), defaults, Verdict::losingMoney},
        {"revenue 0 and spend 0", revenue(30, "0.00", "0"), defaults, Verdict::moneyPit},
        {"money pit needs no exact ad", [&] {
             // Unlike losing money and overpaying, a money pit still matches without an active
             // exact ad.
             VerdictInput in = pit(30);
             in.hasActiveExactAd = false;
             return in;
         }(), defaults, Verdict::moneyPit},
        {"money pit comes before overpaying", [&] {
             // A CPA of 100 against a median of 1 would be overpaying, but 30 days with no
             // installs is a money pit, which is tried first.
             VerdictInput in = pit(30);
             in.cpa = dec("100");
             in.medianCPA = dec("1");
             return in;
         }(), defaults, Verdict::moneyPit},

        // 6. overpaying: CPA strictly above the multiple of the median.
        {"CPA exactly twice the median", costly("4.00", "2.00"), defaults, Verdict::ok},
        {"CPA a cent below", costly("3.99", "2.00"), defaults, Verdict::ok},
        {"CPA a cent above", costly("4.01", "2.00"), defaults, Verdict::overpaying},
        {"no median CPA", [&] {
             // Without a median there is nothing to compare a CPA of 40 against, so overpaying
             // cannot match.
             VerdictInput in = costly("40", "2");
             in.medianCPA = std::nullopt;
             return in;
         }(), defaults, Verdict::ok},
        {"overpaying needs an exact ad", [&] {
             // A CPA of 40 is twenty times the median, but without an exact ad overpaying does not
             // apply.
             VerdictInput in = costly("40", "2");
             in.hasActiveExactAd = false;
             return in;
         }(), defaults, Verdict::ok},
        {"custom multiple, equal", costly("3", "2"), with([](auto& c) { c.overpayCPAMultiple = dec("1.5"); }),
         Verdict::ok},
        {"custom multiple, above", costly("3.01", "2"), with([](auto& c) { c.overpayCPAMultiple = dec("1.5"); }),
         Verdict::overpaying},
        // In binary floating point 0.1 × 3 exceeds 0.30000000000000001; exactly it does not.
        {"exact decimal product", costly("0.30000000000000001", "0.1"),
         with([](auto& c) { c.overpayCPAMultiple = Decimal(3); }), Verdict::overpaying},
        {"overpaying comes before true double down", [&] {
             // A CPA of 5 exceeds 2 × 2, and 100 earned against 12 spent would be a true double
             // down, but overpaying is tried first.
             VerdictInput in = costly("5", "2");
             in.attributedRevenue = dec("100");
             return in;
         }(), defaults, Verdict::overpaying},

        // 7. true double down: revenue above spend, with a campaign or a climbing rank.
        {"revenue equal to spend", organic("12", false, true), defaults, Verdict::ok},
        {"revenue above spend with a campaign", organic("12.01", false, true), defaults, Verdict::trueDoubleDown},
        {"revenue above spend while climbing", organic("12.01", true, false), defaults, Verdict::trueDoubleDown},
        {"revenue above spend, neither", organic("12.01", false, false), defaults, Verdict::ok},

        // 8. double down: a campaign and a climbing rank.
        {"campaign and climbing, no revenue", organic(std::nullopt, true, true), defaults, Verdict::doubleDown},
        {"campaign and climbing, revenue not above spend", organic("3", true, true), defaults, Verdict::doubleDown},
        {"climbing without a campaign", organic(std::nullopt, true, false), defaults, Verdict::ok},
        {"campaign without climbing", organic(std::nullopt, false, true), defaults, Verdict::ok},
    };
    // Streams the case name so a failing row can be found in the table.
    for (const Case& c : cases)
        EXPECT_EQ(verdict(c.input, c.config), c.expected) << c.name;
}

} // namespace
