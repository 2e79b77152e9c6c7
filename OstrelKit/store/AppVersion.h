#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// A version of a tracked app as the App Store reported it, recorded the first time a rank check saw
// it. Table "appVersion"; unique by (appID, version); deleted with its app. Rows are only inserted:
// the first release date seen for a version is the one kept.
struct AppVersion {
    std::optional<std::int64_t> id{};
    std::int64_t appID = 0;                  // the tracked app's id
    std::string version{};                   // exactly as reported; never empty
    TimePoint releaseDate{};                 // stored as "yyyy-MM-dd HH:mm:ss.SSS" UTC

    bool operator==(const AppVersion&) const = default;
};

template<>
struct RecordTraits<AppVersion> {
    static constexpr std::string_view table = "appVersion";
    static constexpr auto columns = std::tuple{
        Column{"id", &AppVersion::id},
        Column{"appID", &AppVersion::appID},
        Column{"version", &AppVersion::version},
        Column{"releaseDate", &AppVersion::releaseDate},
    };
};

} // namespace ostrel
