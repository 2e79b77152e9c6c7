#pragma once

#include <optional>
#include <string>

namespace ostrel {

// One custom product page as App Store Connect reports it.
struct CPPInfo {
    std::string id;
    std::string name;
    bool visible = true; // true when App Store Connect does not say
    std::optional<std::string> url;

    bool operator==(const CPPInfo&) const = default;
};

} // namespace ostrel
