#pragma once

#include "OstrelKit/base/DateTime.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// Apple's popularity score of one search term in one market, as the service returned it.
struct PopularityRow {
    std::string searchTerm;      // as the reply gives it
    std::string countryOrRegion; // as the reply gives it; empty when the reply has none
    int popularity = 0;          // 1 (lowest) … 5 (highest); taken as received, not range-checked

    bool operator==(const PopularityRow&) const = default;
};

// The keyword-popularity query. The popularity collector holds this interface, never the concrete
// client, so tests substitute their own source.
class ASAPopularityReporting {
public:
    virtual ~ASAPopularityReporting() = default;

    // The scores of the last complete Sunday-to-Saturday week (UTC) before `now` for every term in
    // every market. Blocks; a stop request ends it with CancellationError.
    virtual std::vector<PopularityRow> searchPopularity(const std::vector<std::string>& terms,
                                                        const std::vector<std::string>& countries, TimePoint now,
                                                        std::stop_token stop = {})
        = 0;
};

} // namespace ostrel
