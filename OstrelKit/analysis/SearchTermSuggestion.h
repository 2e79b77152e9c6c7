#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/base/Decimal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class Database;

// A search term that brought taps to an app's ads but is not tracked as its keyword in that
// market, with its sums over the window.
struct SearchTermSuggestion {
    std::string text;       // lower case
    std::string storefront; // market code
    std::int64_t taps = 0;
    std::int64_t installs = 0;
    Decimal spend;

    bool operator==(const SearchTermSuggestion&) const = default;
};

// The app's mined search terms of the last 30 days (UTC days from `now` minus 30 days on) that are
// not tracked as a keyword of the app in the same market (texts compared in lower case and by
// canonical equivalence), summed per term and market, most installs first, then most taps, then by
// text and market; at most `limit`. Only rows of the selected Search Ads organisation count, or of every organisation while
// none is selected. Runs inside the caller's read; throws its DatabaseError.
std::vector<SearchTermSuggestion> searchTermSuggestions(Database& db, std::int64_t appID, TimePoint now,
                                                        std::size_t limit);

} // namespace ostrel
