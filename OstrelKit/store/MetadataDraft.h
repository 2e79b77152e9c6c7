#pragma once

#include "OstrelKit/store/RecordTraits.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class Database;

// The user's App Store metadata for one app in one market, kept only on this machine. Table
// "metadataDraft"; at most one per (appID, storefront); deleted with its app.
struct MetadataDraft {
    std::int64_t appID = 0;     // the tracked app
    std::string storefront{};   // lower-case two-letter market code
    std::string title{};        // becomes the listing's `name`
    std::string subtitle{};
    std::string keywordField{}; // words or phrases separated by commas

    // The draft of this app and market, or absent. Inside a read.
    static std::optional<MetadataDraft> fetchOne(Database& db, std::int64_t appID, std::string_view storefront);

    bool operator==(const MetadataDraft&) const = default;
};

template<>
struct RecordTraits<MetadataDraft> {
    static constexpr std::string_view table = "metadataDraft";
    static constexpr auto columns = std::tuple{
        Column{"appID", &MetadataDraft::appID},
        Column{"storefront", &MetadataDraft::storefront},
        Column{"title", &MetadataDraft::title},
        Column{"subtitle", &MetadataDraft::subtitle},
        Column{"keywordField", &MetadataDraft::keywordField},
    };
    static constexpr std::array<std::string_view, 2> primaryKey{"appID", "storefront"};
};

// Stores the whole draft: inserts it, or overwrites the three texts of the draft with its key.
// Inside a write.
void upsert(Database& db, const MetadataDraft& draft);

} // namespace ostrel
