#pragma once

#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel {

class Database;

// Apple's search popularity of a keyword as one organisation's query saw it. Table
// "keywordPopularity"; unique by (orgID, keywordID); deleted with its keyword.
struct KeywordPopularity {
    std::optional<std::int64_t> id{};
    std::int64_t orgID = 0;
    std::int64_t keywordID = 0; // Keyword.id
    int popularity = 0;         // 1 (lowest) … 5 (highest)

    bool operator==(const KeywordPopularity&) const = default;
};

template<>
struct RecordTraits<KeywordPopularity> {
    static constexpr std::string_view table = "keywordPopularity";
    static constexpr auto columns = std::tuple{
        Column{"id", &KeywordPopularity::id},
        Column{"orgID", &KeywordPopularity::orgID},
        Column{"keywordID", &KeywordPopularity::keywordID},
        Column{"popularity", &KeywordPopularity::popularity},
    };
};

// Inserts the row, or overwrites the popularity of the row with the same (orgID, keywordID).
// Sets row.id either way.
void upsert(Database& db, KeywordPopularity& row);

} // namespace ostrel
