#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// One field written to App Store Connect by one push. Table "metadataPushLog"; rows are only
// inserted, never changed, and go with their app. The rows of one push share its pushedAt.
struct MetadataPushLog {
    std::optional<std::int64_t> id{};
    std::int64_t appID = 0;       // the tracked app
    std::string locale{};         // the App Store Connect locale written to, e.g. "en-US"
    std::string field{};          // the field's log key: "title", "subtitle" or "keywords"
    std::string previousValue{};  // the listing's value before the push
    std::string newValue{};       // read back after the push where possible, else the value sent
    TimePoint pushedAt{};         // stored as "yyyy-MM-dd HH:mm:ss.SSS" UTC

    bool operator==(const MetadataPushLog&) const = default;
};

template<>
struct RecordTraits<MetadataPushLog> {
    static constexpr std::string_view table = "metadataPushLog";
    static constexpr auto columns = std::tuple{
        Column{"id", &MetadataPushLog::id},
        Column{"appID", &MetadataPushLog::appID},
        Column{"locale", &MetadataPushLog::locale},
        Column{"field", &MetadataPushLog::field},
        Column{"previousValue", &MetadataPushLog::previousValue},
        Column{"newValue", &MetadataPushLog::newValue},
        Column{"pushedAt", &MetadataPushLog::pushedAt},
    };
};

} // namespace ostrel
