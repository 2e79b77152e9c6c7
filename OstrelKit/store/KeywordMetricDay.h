#pragma once

#include "OstrelKit/base/Decimal.h"
#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class Database;

// One day of Search Ads figures for a keyword of a campaign in one market, as one organisation
// sees them. Table "keywordMetricDay"; unique by (orgID, appID, campaignID, keywordText,
// storefront, day); deleted with its app.
//
// A campaign's own totals for a day are a row of the same table with keywordText campaignRollup
// and storefront "*": sums over keyword rows leave it out, campaign totals prefer it.
struct KeywordMetricDay {
    static constexpr std::string_view campaignRollup = "__campaign__";

    std::optional<std::int64_t> id{};
    std::int64_t appID = 0;                        // the tracked app whose campaign this is
    std::int64_t campaignID = 0;
    std::string keywordText{};                     // as reported; campaignRollup on a rollup row
    std::string storefront{};                      // lower-case market code; "*" on a rollup row
    std::string day{};                             // UTC "yyyy-MM-dd"
    std::string spend{};                           // decimal text, "." as separator
    std::int64_t taps = 0;
    std::int64_t installs = 0;
    std::optional<std::string> matchType{};        // absent on rollup rows
    bool activeAd = false;                         // targeted by an active keyword when collected
    std::optional<std::string> suggestedBidMax{};  // decimal text; absent on rollup rows
    std::int64_t orgID = 0;

    // spend as an exact decimal. Throws DecodingError when the text is not a number.
    Decimal spendDecimal() const;
    // suggestedBidMax as an exact decimal; absent when it is absent or not a number.
    std::optional<Decimal> suggestedBidMaxDecimal() const;

    bool operator==(const KeywordMetricDay&) const = default;
};

template<>
struct RecordTraits<KeywordMetricDay> {
    static constexpr std::string_view table = "keywordMetricDay";
    static constexpr auto columns = std::tuple{
        Column{"id", &KeywordMetricDay::id},
        Column{"appID", &KeywordMetricDay::appID},
        Column{"campaignID", &KeywordMetricDay::campaignID},
        Column{"keywordText", &KeywordMetricDay::keywordText},
        Column{"storefront", &KeywordMetricDay::storefront},
        Column{"day", &KeywordMetricDay::day},
        Column{"spend", &KeywordMetricDay::spend},
        Column{"taps", &KeywordMetricDay::taps},
        Column{"installs", &KeywordMetricDay::installs},
        Column{"matchType", &KeywordMetricDay::matchType},
        Column{"activeAd", &KeywordMetricDay::activeAd},
        Column{"suggestedBidMax", &KeywordMetricDay::suggestedBidMax},
        Column{"orgID", &KeywordMetricDay::orgID},
    };
};

// Inserts the row, or overwrites every column but the id of the row with its unique key
// (orgID, appID, campaignID, keywordText, storefront, day). Sets row.id either way.
void upsert(Database& db, KeywordMetricDay& row);

} // namespace ostrel
