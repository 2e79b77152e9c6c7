#pragma once

#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// An app of the user (isMine) or of a competitor. Table "trackedApp"; appStoreID is unique.
struct TrackedApp {
    std::optional<std::int64_t> id{};        // row id; absent until inserted
    std::int64_t appStoreID = 0;             // the App Store's track id
    std::string name{};                      // as shown in the App Store
    bool isMine = false;
    std::optional<std::string> iconURL{};
    std::optional<std::string> bundleID{};

    bool operator==(const TrackedApp&) const = default;
};

template<>
struct RecordTraits<TrackedApp> {
    static constexpr std::string_view table = "trackedApp";
    static constexpr auto columns = std::tuple{
        Column{"id", &TrackedApp::id},
        Column{"appStoreID", &TrackedApp::appStoreID},
        Column{"name", &TrackedApp::name},
        Column{"isMine", &TrackedApp::isMine},
        Column{"iconURL", &TrackedApp::iconURL},
        Column{"bundleID", &TrackedApp::bundleID},
    };
};

} // namespace ostrel
