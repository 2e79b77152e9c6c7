#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// One custom product page as App Store Connect reports it.
struct CPPInfo {
    std::string id;
    std::string name;
    bool visible = true; // true when App Store Connect does not say
    std::optional<std::string> url;

    bool operator==(const CPPInfo&) const = default;
};

// An app's custom product pages as read, and whether that is all of them. A list that was not
// read to its end must not be taken to mean the other pages are gone.
struct CPPPageList {
    std::vector<CPPInfo> pages;
    bool complete = true;

    bool operator==(const CPPPageList&) const = default;
};

} // namespace ostrel
