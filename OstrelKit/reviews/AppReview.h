#pragma once

#include "OstrelKit/base/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// One customer review as a storefront's review feed lists it.
struct AppReview {
    std::string reviewID;               // the feed's id; identifies the review within its storefront
    std::string author;                 // "Anonymous" when the feed names nobody
    std::string title;
    std::string body;
    std::int64_t rating = 0;            // as the feed gives it; not checked against 1…5
    std::optional<std::string> version; // the app version the review names
    TimePoint updated{};

    bool operator==(const AppReview&) const = default;
};

} // namespace ostrel
