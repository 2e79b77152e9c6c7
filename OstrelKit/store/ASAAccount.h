#pragma once

#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel {

// A Search Ads organisation that was selected at least once. Table "asaAccount"; orgID is unique.
// Rows are added by selectASAOrg() and never removed.
struct ASAAccount {
    std::optional<std::int64_t> id{};
    std::int64_t orgID = 0;

    bool operator==(const ASAAccount&) const = default;
};

template<>
struct RecordTraits<ASAAccount> {
    static constexpr std::string_view table = "asaAccount";
    static constexpr auto columns = std::tuple{
        Column{"id", &ASAAccount::id},
        Column{"orgID", &ASAAccount::orgID},
    };
};

} // namespace ostrel
