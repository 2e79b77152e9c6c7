#pragma once

#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// A search term tracked for one app in one storefront. Table "keyword"; unique by
// (appID, text, storefront); deleted with its app. The field order differs from the table's
// column order (relevance, cppPageID); mapping is by name. The table's "snapshotCount" (the
// keyword's snapshots of its own app) is kept by the database's triggers and is deliberately no
// field: writing a record read earlier must never put back an old count.
struct Keyword {
    std::optional<std::int64_t> id{};
    std::int64_t appID = 0;                  // the tracked app's id
    std::string text{};                      // the search term
    std::string storefront{};                // lower-case two-letter market code, e.g. "us"
    std::optional<int> difficulty{};         // 1 (easiest) … 10, set by the rank collector
    std::optional<std::string> lastVerdict{}; // key of the last computed verdict, e.g. "money_pit"
    std::optional<int> popularity{};         // Apple's search popularity, 1 … 5
    std::optional<int> relevance{};          // the user's rating, 1 (low) … 5 (highest)
    std::optional<std::string> cppPageID{};  // assigned custom product page; cleared when the page goes

    bool operator==(const Keyword&) const = default;
};

template<>
struct RecordTraits<Keyword> {
    static constexpr std::string_view table = "keyword";
    static constexpr auto columns = std::tuple{
        Column{"id", &Keyword::id},
        Column{"appID", &Keyword::appID},
        Column{"text", &Keyword::text},
        Column{"storefront", &Keyword::storefront},
        Column{"difficulty", &Keyword::difficulty},
        Column{"lastVerdict", &Keyword::lastVerdict},
        Column{"popularity", &Keyword::popularity},
        Column{"relevance", &Keyword::relevance},
        Column{"cppPageID", &Keyword::cppPageID},
    };
};

} // namespace ostrel
