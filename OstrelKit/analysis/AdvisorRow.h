#pragma once

#include "OstrelKit/analysis/KeywordRow.h"
#include "OstrelKit/analysis/Verdict.h"
#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/base/Decimal.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel {

class Database;

// One keyword of an own app with its last 30 days of Search Ads figures, the revenue attributed to
// it and its verdict.
struct AdvisorRow {
    KeywordRow keyword;
    std::int64_t installs30d = 0;          // ads installs in the window
    Decimal spend30d;                      // ads spend in the window
    bool hasActiveExactAd = false;         // some row had an active ad with exact match
    std::optional<Decimal> suggestedBidMax; // the highest suggested maximum bid seen
    std::optional<Decimal> cpa;            // spend ÷ installs; absent without installs
    Decimal revenue30d;                    // revenue attributed to the keyword (0 when none was)
    std::optional<Decimal> roas;           // revenue ÷ spend; only with attributed revenue and spend > 0
    Verdict verdict = Verdict::collecting;

    std::int64_t id() const { return keyword.id; }

    bool operator==(const AdvisorRow&) const = default;
};

// The advisor row of every keyword of the app, in the order of keywordRows().
//
// The window holds the days from 30 UTC days before `now` on (today included). Ads figures are the
// app's keyword rows of keywordMetricDay (never the campaign rollups), of the selected Search Ads
// organisation or of every organisation while none is selected. They are joined to keywords by
// key: the text lower-cased (root locale) + "|" + the storefront as stored, so keywords that
// differ only in case share their figures. A tracked keyword without ads rows takes its figures
// from its search terms instead (spend, installs and days only). Each day's revenue is split over
// the keywords by their share of that day's spend. Money is exact; quotients round half-even to
// 38 significant digits; money texts that are no number count as 0 (a suggested bid is then
// ignored).
//
// Runs inside the caller's read or write and throws its DatabaseError; nothing is returned then.
std::vector<AdvisorRow> advisorRows(Database& db, std::int64_t appID, const VerdictConfig& config, TimePoint now);

} // namespace ostrel
