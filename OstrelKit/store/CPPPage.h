#pragma once

#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

class Database;

// The local copy of one custom product page of an app. Table "cppPage", keyed by the page's App
// Store Connect id; deleted with its app. Deleting a page clears the assignment of its keywords
// (keyword.cppPageID) in the same statement.
struct CPPPage {
    std::string id{};               // App Store Connect id
    std::int64_t appID = 0;         // the tracked app
    std::string name{};
    bool visible = true;            // as last synced
    std::optional<std::string> url{};

    bool operator==(const CPPPage&) const = default;
};

template<>
struct RecordTraits<CPPPage> {
    static constexpr std::string_view table = "cppPage";
    static constexpr auto columns = std::tuple{
        Column{"id", &CPPPage::id},
        Column{"appID", &CPPPage::appID},
        Column{"name", &CPPPage::name},
        Column{"visible", &CPPPage::visible},
        Column{"url", &CPPPage::url},
    };
};

// Inserts the page, or overwrites every other column of the row with its id (its keywords keep
// their assignment). Inside a write.
void upsert(Database& db, const CPPPage& page);

} // namespace ostrel
