#pragma once

#include "OstrelKit/connect/ASCFieldDiff.h"
#include "OstrelKit/connect/ASCListing.h"
#include "OstrelKit/store/MetadataDraft.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The draft against the listing, one diff per field in field order: title (listing name),
// subtitle, keywords (draft keywordField).
std::array<ASCFieldDiff, 3> metadataDiff(const MetadataDraft& draft, const ASCListing& listing);

// The push that writes the draft's value of each field in `fields`, as it stands; the other fields
// stay absent. The caller offers only pushable fields within their limits.
ASCMetadataPush ascPush(const std::set<ASCFieldDiff::Field>& fields, const MetadataDraft& draft);

// The App Store Connect locale of `available` that serves the market best, spelled as given: first
// language-REGION of the market ignoring case (en-GB for "gb", de-AT for "at"), else the first
// locale of the market's language ("en", "zh-Hans"). Absent when the market has no known language
// ("en" for the English-language markets) or nothing matches; the caller then takes the first.
std::optional<std::string> preferredASCLocale(std::string_view storefront, const std::vector<std::string>& available);

} // namespace ostrel
