#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/RecordTraits.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

class Database;

// A customer review of a tracked app as one storefront's feed gave it. Table "review"; unique by
// (appID, storefront, reviewID); deleted with its app. Rows are only inserted: a review the feed
// later shows changed keeps its first values.
struct Review {
    std::optional<std::int64_t> id{};
    std::int64_t appID = 0;
    std::string storefront{};
    std::string reviewID{};             // the feed's id of the review
    std::string author{};               // "Anonymous" when the feed named nobody
    std::int64_t rating = 0;            // as the feed gave it
    std::string title{};
    std::string body{};
    std::optional<std::string> version{};
    TimePoint updatedAt{};              // the review's own date
    TimePoint fetchedAt{};              // the collection run that first stored it

    bool operator==(const Review&) const = default;
};

template<>
struct RecordTraits<Review> {
    static constexpr std::string_view table = "review";
    static constexpr auto columns = std::tuple{
        Column{"id", &Review::id},
        Column{"appID", &Review::appID},
        Column{"storefront", &Review::storefront},
        Column{"reviewID", &Review::reviewID},
        Column{"author", &Review::author},
        Column{"rating", &Review::rating},
        Column{"title", &Review::title},
        Column{"body", &Review::body},
        Column{"version", &Review::version},
        Column{"updatedAt", &Review::updatedAt},
        Column{"fetchedAt", &Review::fetchedAt},
    };
};

// Inserts the review unless one with the same (appID, storefront, reviewID) is stored; returns
// whether it was inserted and then sets its id. Only that conflict is passed over: any other
// failure (a missing app, a full disk) throws DatabaseError.
bool insertIfNew(Database& db, Review& review);

} // namespace ostrel
