#pragma once

#include "OstrelKit/base/Decimal.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel {

// What to do with one keyword of an own app. The order is fixed: everything before `ok` is
// actionable, and the stored keys never change (they are compared with keyword.lastVerdict).
enum class Verdict {
    cannibalization,
    bidOpportunity,
    losingMoney,
    moneyPit,
    overpaying,
    trueDoubleDown,
    doubleDown,
    ok,
    collecting,
};

// The stable key stored in keyword.lastVerdict, e.g. "bid_opportunity".
std::string_view key(Verdict verdict);
// The label shown to the user, e.g. "Bid opportunity"; both double-down verdicts read "Double down".
std::string_view label(Verdict verdict);
// True for every verdict but ok and collecting.
bool isActionable(Verdict verdict);

// The thresholds of the verdict rules. Every caller uses defaults(); the fields are open for tests
// and for tuning.
struct VerdictConfig {
    int topOrganicRank = 3;                 // a rank at or better than this is already at the top
    int weakOrganicRank = 30;               // a rank at or worse than this is weak
    int moneyPitDays = 30;                  // distinct ads days needed before money verdicts
    Decimal overpayCPAMultiple = Decimal(2); // CPA above this multiple of the app's median overpays
    int minPopularity = 3;                  // lowest popularity (1 … 5) worth bidding on

    static VerdictConfig defaults() { return {}; }

    bool operator==(const VerdictConfig&) const = default;
};

// The facts about one keyword that the verdict is drawn from (the last 30 days of ads data).
struct VerdictInput {
    std::optional<int> organicRank{};         // the own app's latest rank; absent when not found or never checked
    bool hasActiveExactAd = false;            // an active ad with exact match in the window
    bool hasSuggestedBid = false;             // Apple suggested a maximum bid in the window
    int spendDaysObserved = 0;                // distinct days with ads data
    std::int64_t installs = 0;                // ads installs
    std::optional<Decimal> cpa{};             // spend ÷ installs; absent without installs
    std::optional<Decimal> medianCPA{};       // median CPA of the app's keywords that have one
    bool hasCampaign = false;                 // any ads data in the window
    bool rankImproving = false;               // latest rank strictly better than the one before
    std::optional<Decimal> attributedRevenue{}; // revenue attributed to the keyword, when any could be
    Decimal spend30d{};                       // ads spend (0 when none)
    bool rankChecked = false;                 // at least one rank check exists
    std::optional<int> popularity{};          // 1 … 5, absent when none is stored

    bool operator==(const VerdictInput&) const = default;
};

// The first rule that holds, in the order of the Verdict cases (collecting is tested first). Money is
// compared exactly, never through doubles.
Verdict verdict(const VerdictInput& input, const VerdictConfig& config);

} // namespace ostrel
