#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One App Store search or lookup result, fields in the reply's own names. Read strictly: a value of
// the wrong JSON kind rejects it; a missing or null optional field is absent; other keys are ignored.
struct SearchResult {
    // Optional fields carry {} so that {id, name} builds a record without a warning.
    std::int64_t trackId = 0;
    std::string trackName;
    std::optional<std::string> artworkUrl512{};
    std::optional<std::string> artworkUrl100{};
    std::optional<std::vector<std::string>> genres{};
    std::optional<std::string> description{};
    std::optional<std::int64_t> userRatingCount{};
    std::optional<std::string> version{};
    std::optional<std::string> currentVersionReleaseDate{};
    std::optional<std::string> bundleId{};

    // The 512-pixel artwork when present (even when empty), else the 100-pixel one, else absent.
    std::optional<std::string> iconURL() const;

    // Throws DecodingError.
    static SearchResult fromJSON(const nlohmann::json& value);

    bool operator==(const SearchResult&) const = default;
};

// The reply of a search or a lookup: {"results": [...]}, other keys ignored.
struct SearchResponse {
    std::vector<SearchResult> results;

    // All or nothing: one bad result rejects the whole reply (DecodingError).
    static SearchResponse decode(std::string_view body);

    bool operator==(const SearchResponse&) const = default;
};

} // namespace ostrel
