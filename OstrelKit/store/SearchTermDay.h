#pragma once

#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// One search term that customers typed before tapping an ad of a campaign, with the day's figures.
// Table "searchTermDay"; unique by (orgID, appID, campaignID, text, storefront, day), so mining a
// day again replaces its figures. Deleted with its app.
struct SearchTermDay {
    std::optional<std::int64_t> id{};
    std::int64_t appID = 0;      // the tracked app whose campaign it is
    std::int64_t campaignID = 0; // the Search Ads campaign whose report held the term
    std::string text{};          // the search term, lower case
    std::string storefront{};    // lower-case market code; "us" when the report gives none
    std::string day{};           // UTC day "yyyy-MM-dd"
    std::int64_t taps = 0;       // at least 1 on every stored row
    std::int64_t installs = 0;
    std::string spend{};         // exact decimal text, e.g. "3.5"
    std::int64_t orgID = 0;      // the Search Ads organisation whose report it is

    bool operator==(const SearchTermDay&) const = default;
};

template<>
struct RecordTraits<SearchTermDay> {
    static constexpr std::string_view table = "searchTermDay";
    static constexpr auto columns = std::tuple{
        Column{"id", &SearchTermDay::id},
        Column{"appID", &SearchTermDay::appID},
        Column{"campaignID", &SearchTermDay::campaignID},
        Column{"text", &SearchTermDay::text},
        Column{"storefront", &SearchTermDay::storefront},
        Column{"day", &SearchTermDay::day},
        Column{"taps", &SearchTermDay::taps},
        Column{"installs", &SearchTermDay::installs},
        Column{"spend", &SearchTermDay::spend},
        Column{"orgID", &SearchTermDay::orgID},
    };
};

} // namespace ostrel
