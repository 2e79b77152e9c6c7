#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/RecordTraits.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class Database;

// What the review passes have read of one review feed (one app's reviews in one storefront).
// Table "reviewFeed"; at most one row per (appID, storefront), added by the first page of the feed
// that was answered; deleted with its app.
//
// The feed lists the reviews newest first, by their dates. `readThrough`, `readDownTo` and
// `resumePage` describe one stretch of it that is stored whole: every review of the feed dated from
// `readDownTo` (from the feed's end, when absent) to `readThrough` was stored, but for any that
// came to the feed later than their date. A later read from the top joins it at a page that ends at
// a review of the stretch (a row up to `stretchRow`) dated before `readThrough`; without a stretch
// the feed is read to its end. `emptyPage` is the page below the stretch that a read found without
// entries where it could be the feed's end or a fault of the service: which, nothing tells, so every
// later read that reaches the stretch asks it again, and reads on once it answers with reviews. A
// feed whose length is a multiple of the service's full page costs that one request a pass, until a
// review more makes its last page short.
struct ReviewFeed {
    std::int64_t appID = 0;
    std::string storefront{};
    // Where news begins, in the feed's own dates: the newest review the feed's first read found (the
    // most recent date on its first page), or, when it held none, the service's own time of that
    // reply (this machine's, where the reply gave none). What the feed held then is the app's
    // backlog. A review dated after it is news whenever it is stored, one dated at or before it
    // never is.
    TimePoint newsAfter{};
    std::optional<TimePoint> readThrough{}; // the newest review of the stretch
    std::optional<TimePoint> readDownTo{}; // its oldest, absent when it reaches the feed's end
    std::optional<std::int64_t> resumePage{}; // the page that ended at readDownTo when it was read
    // The newest review row id when a pass last read into the stretch. A review stored in a later
    // row came from a read that stopped short of the stretch, so nothing says that what the feed
    // lists below it is stored; absent, no stored review says so.
    std::optional<std::int64_t> stretchRow{};
    // The most reviews one page of this feed was sent with (an entry that is no review does not
    // count). The service's full page is its usual page, or the most of any feed where a feed has
    // shown more: it fills every page but the last, so a page with fewer is the feed's last.
    std::int64_t fullestPage = 0;
    // The page right below the stretch that a read found without entries after a full page, before
    // any read found more below the stretch. It is never taken for the feed's end: a read that
    // reaches the stretch asks it, however often it came without entries.
    std::optional<std::int64_t> emptyPage{};

    bool operator==(const ReviewFeed&) const = default;
};

template<>
struct RecordTraits<ReviewFeed> {
    static constexpr std::string_view table = "reviewFeed";
    static constexpr auto columns = std::tuple{
        Column{"appID", &ReviewFeed::appID},
        Column{"storefront", &ReviewFeed::storefront},
        Column{"newsAfter", &ReviewFeed::newsAfter},
        Column{"readThrough", &ReviewFeed::readThrough},
        Column{"readDownTo", &ReviewFeed::readDownTo},
        Column{"resumePage", &ReviewFeed::resumePage},
        Column{"stretchRow", &ReviewFeed::stretchRow},
        Column{"fullestPage", &ReviewFeed::fullestPage},
        Column{"emptyPage", &ReviewFeed::emptyPage},
    };
    static constexpr std::array<std::string_view, 2> primaryKey{"appID", "storefront"};
};

// Keeps a review just stored as news until a pass announces it (table "unannouncedReview"), so that
// news stored by a pass cut short is announced by a later one.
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
