#pragma once

#include <optional>
#include <string>

namespace ostrel {

// One locale of an app's editable App Store Connect metadata: the title and subtitle of the app
// info being prepared and the keyword field of the version being prepared. Identified by locale.
struct ASCListing {
    std::string locale;                                // for example "en-US"
    std::optional<std::string> appInfoLocalizationID;  // absent when the app info has no such locale
    std::optional<std::string> versionLocalizationID;  // absent when the version has no such locale
    std::string name;                                  // empty when absent on App Store Connect
    std::string subtitle;
    std::string keywords;

    bool operator==(const ASCListing&) const = default;
};

// The values one push writes; an absent field is left alone, an empty text is written.
struct ASCMetadataPush {
    std::optional<std::string> name;
    std::optional<std::string> subtitle;
    std::optional<std::string> keywords;

    bool isEmpty() const { return !name && !subtitle && !keywords; }

    bool operator==(const ASCMetadataPush&) const = default;
};

} // namespace ostrel
