#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/RecordTraits.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class Database;

// A review feed (one app's reviews in one storefront) whose backlog a review pass has read to its
// end: what the feed held then was stored as the app's existing reviews, not announced, and every
// review stored from it later is news. Table "reviewFeed"; at most one per (appID, storefront),
// never changed; deleted with its app.
struct ReviewFeed {
    std::int64_t appID = 0;
    std::string storefront{};
    TimePoint firstCollectedAt{}; // the pass that collected it first

    bool operator==(const ReviewFeed&) const = default;
};

template<>
struct RecordTraits<ReviewFeed> {
    static constexpr std::string_view table = "reviewFeed";
    static constexpr auto columns = std::tuple{
        Column{"appID", &ReviewFeed::appID},
        Column{"storefront", &ReviewFeed::storefront},
        Column{"firstCollectedAt", &ReviewFeed::firstCollectedAt},
    };
    static constexpr std::array<std::string_view, 2> primaryKey{"appID", "storefront"};
};

// Whether the feed is collected. Inside a read or a write.
bool isCollected(Database& db, std::int64_t appID, std::string_view storefront);

// Records the feed as collected unless it is recorded already (the first date stays) or its app is
// gone (removed while the pass ran), and forgets its unfinished passes. Returns whether a row was
// added. Inside a write.
bool markCollected(Database& db, const ReviewFeed& feed);

// Counts one more pass that began the feed's backlog but could not read it to its end (a page
// failed, or the pages outgrew their budget), so that a page which keeps failing holds back the
// feed's news for a bounded number of passes only (table "reviewBacklog"). Returns the passes
// counted so far; 0 when the feed is collected or its app is gone, which counts nothing. Inside a
// write.
std::int64_t countUnfinishedPass(Database& db, std::int64_t appID, std::string_view storefront);

// Keeps a review just stored from a collected feed until a pass announces it (table
// "unannouncedReview"), so that news stored by a pass cut short is announced by a later one.
// `reviewRowID` is the review's row id. Inside a write.
void holdForAnnouncement(Database& db, std::int64_t reviewRowID);

// The reviews held for announcement, per app.
struct UnannouncedReviews {
    std::int64_t appID = 0;
    std::string appName{};
    bool isMine = false;
    std::int64_t count = 0;
    double ratingSum = 0; // a double: the feed's ratings are unchecked, and an integer sum could overflow

    bool operator==(const UnannouncedReviews&) const = default;
};

// Every review held for announcement, per app in app order, taken off the list: each is returned by
// one call only, however many passes ask at once. Inside a write.
std::vector<UnannouncedReviews> takeUnannouncedReviews(Database& db);

} // namespace ostrel
