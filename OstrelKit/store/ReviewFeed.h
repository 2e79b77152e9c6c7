#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/RecordTraits.h"

#include <array>
#include <cstdint>
#include <string>

namespace ostrel {

class Database;

// A review feed (one app's reviews in one storefront) that a review pass has collected: what the
// feed held then was stored as the app's existing reviews, not announced, and every review stored
// from it later is news. Table "reviewFeed"; at most one per (appID, storefront), never changed;
// deleted with its app.
struct ReviewFeed {
    std::int64_t appID = 0;
    std::string storefront{};
    TimePoint firstCollectedAt{}; // the pass that collected it first

    bool operator==(const ReviewFeed&) const = default;
};

template<>
struct RecordTraits<ReviewFeed> {
    static constexpr std::string_view table = "reviewFeed";
    static constexpr auto columns = std::tuple{
        Column{"appID", &ReviewFeed::appID},
        Column{"storefront", &ReviewFeed::storefront},
        Column{"firstCollectedAt", &ReviewFeed::firstCollectedAt},
    };
    static constexpr std::array<std::string_view, 2> primaryKey{"appID", "storefront"};
};

// Records the feed as collected unless it is recorded already (the first date stays) or its app is
// gone (removed while the pass ran). Returns whether a row was added. Inside a write.
bool markCollected(Database& db, const ReviewFeed& feed);

} // namespace ostrel
