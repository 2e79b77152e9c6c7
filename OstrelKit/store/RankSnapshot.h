#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <optional>

namespace ostrel {

// Where one tracked app stood in the search results of one keyword at one moment. Table
// "rankSnapshot". One keyword check writes one snapshot per tracked app, all with the same
// fetchedAt.
struct RankSnapshot {
    std::optional<std::int64_t> id{};
    std::int64_t keywordID = 0;
    std::int64_t appID = 0;                  // any tracked app, not only the keyword's own
    std::optional<int> rank{};               // 1-based position among the fetched results; absent when not there
    TimePoint fetchedAt{};                   // stored as "yyyy-MM-dd HH:mm:ss.SSS" UTC

    bool operator==(const RankSnapshot&) const = default;
};

template<>
struct RecordTraits<RankSnapshot> {
    static constexpr std::string_view table = "rankSnapshot";
    static constexpr auto columns = std::tuple{
        Column{"id", &RankSnapshot::id},
        Column{"keywordID", &RankSnapshot::keywordID},
        Column{"appID", &RankSnapshot::appID},
        Column{"rank", &RankSnapshot::rank},
        Column{"fetchedAt", &RankSnapshot::fetchedAt},
    };
};

} // namespace ostrel
