/*
 * Turns one keyword's facts into a Verdict and maps each verdict to a stored key and a shown
 * label. verdict() tries its rules in a fixed order and returns the first that holds, so an
 * earlier rule hides every later one. isActionable() depends on the enum's declaration order, and
 * key() strings are compared with stored values, so both must stay stable.
 */
#include "OstrelKit/analysis/Verdict.h"

namespace ostrel {

std::string_view key(Verdict verdict)
{
    switch (verdict) {
    case Verdict::cannibalization: return "cannibalization";
    case Verdict::bidOpportunity: return "bid_opportunity";
    case Verdict::losingMoney: return "losing_money";
    case Verdict::moneyPit: return "money_pit";
    case Verdict::overpaying: return "overpaying";
    case Verdict::trueDoubleDown: return "true_double_down";
    case Verdict::doubleDown: return "double_down";
    case Verdict::ok: return "ok";
    case Verdict::collecting: return "collecting";
    }
    // Reached only for a value outside the enumerators, which then reads as ok.
    return "ok";
}

std::string_view label(Verdict verdict)
{
    switch (verdict) {
    case Verdict::cannibalization: return "Cannibalizing";
    case Verdict::bidOpportunity: return "Bid opportunity";
    case Verdict::losingMoney: return "Losing money";
    case Verdict::moneyPit: return "Money pit";
    case Verdict::overpaying: return "Overpaying";
    case Verdict::trueDoubleDown:
    case Verdict::doubleDown: return "Double down";
    case Verdict::ok: return "OK";
    case Verdict::collecting: return "Collecting";
    }
    return "OK";
}

bool isActionable(Verdict verdict)
{
    // This relies on the enum's order. For example, overpaying (4) is below ok (7) and is
    // actionable, while collecting (8) is not.
    return static_cast<int>(verdict) < static_cast<int>(Verdict::ok);
}

Verdict verdict(const VerdictInput& in, const VerdictConfig& config)
{
    // An absent popularity counts as 0, so without a suggested bid it never makes the keyword
    // eligible.
    const bool eligible = in.hasSuggestedBid || in.popularity.value_or(0) >= config.minPopularity;
    const bool moneyDataEnough = in.spendDaysObserved >= config.moneyPitDays;

    if (!in.hasSuggestedBid && !in.rankChecked && !in.hasCampaign && !in.organicRank && !eligible)
        return Verdict::collecting;
    // Example: rank 2 with an active exact ad is cannibalization even when the ad also loses
    // money, because this rule is tested first.
    if (in.organicRank && *in.organicRank <= config.topOrganicRank && in.hasActiveExactAd)
        return Verdict::cannibalization;
    if (eligible && !in.hasActiveExactAd && (!in.organicRank || *in.organicRank >= config.weakOrganicRank))
        return Verdict::bidOpportunity;
    // Example: with 30 days observed, revenue 40 against spend 100 is losing money, while revenue
    // 100 against spend 100 is not.
    if (in.hasActiveExactAd && in.attributedRevenue && moneyDataEnough && *in.attributedRevenue < in.spend30d)
        return Verdict::losingMoney;
    if (moneyDataEnough
        && ((!in.attributedRevenue && in.installs == 0) || (in.attributedRevenue && *in.attributedRevenue == Decimal())))
        return Verdict::moneyPit;
    // The product is formed first, then compared strictly: exactly the multiple is not overpaying.
    if (in.hasActiveExactAd && in.cpa && in.medianCPA && *in.medianCPA * config.overpayCPAMultiple < *in.cpa)
        return Verdict::overpaying;
    // Example: revenue 150 against spend 100 with a campaign is a true double down, whether or not
    // the rank improves.
    if (in.attributedRevenue && in.spend30d < *in.attributedRevenue && (in.rankImproving || in.hasCampaign))
        return Verdict::trueDoubleDown;
    if (in.hasCampaign && in.rankImproving)
        return Verdict::doubleDown;
    return Verdict::ok;
}

} // namespace ostrel
