#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/ReviewFeed.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrel {

// How the review collector reads one feed: what a run has read of it without a gap, what each page
// the service sends means for that read, and what the feed's record keeps of it.

// The deepest page of a feed a read asks for: the feed itself goes no deeper.
inline constexpr int kMaxFeedPages = 10;

// A page of the feed as it stands once stored.
struct FeedPage {
    int number = 1;
    std::size_t entries = 0; // as the service sent them, unreadable ones included
    std::optional<TimePoint> newest{}; // the date of its first readable review
    std::optional<TimePoint> oldest{}; // the date of its last readable review
    // Its last review belonged to the recorded stretch before the page was stored.
    bool lastInStretch = false;
};

// What one run has read of a feed without a gap, from its top down: every review the feed listed
// from `newest` to `oldest` is stored.
struct FeedStretch {
    std::optional<TimePoint> newest{}; // the first review of page 1
    std::optional<TimePoint> oldest{}; // the last review of its last page
    // The oldest date of a page's last review that belonged to the recorded stretch when this run
    // read the page: where a read from the top can meet what earlier reads stored whole.
    std::optional<TimePoint> storedEnd{};
    int page = 0; // its last page
    std::size_t lastEntries = 0; // the entries its last page was sent with
    bool toEnd = false; // it reached the feed's end
    bool joined = false; // the feed's record holds it: what it reads next extends the record

    // This stretch with `below` read right after it.
    FeedStretch extendedBy(const FeedPage& below) const;
};

// What a page means for the read of its feed.
//
// What ends a read: page 1 without entries (the feed holds no review), a page without entries after
// one with fewer entries than the service's full page (it fills every page but the last), page 10,
// and reaching a stretch stored down to the feed's end (or a page short of full ending in it). A
// page without entries after a full page never does, however often, and however far apart, it comes
// so: the service sends such pages for pages that hold reviews, likely from a cache at its edge,
// for minutes or for days. Besides those, only a failed read (the transport, a reply that is no
// feed, the budget, the quit, the database) stops a read short, and a later one goes on from there.
// So a feed whose length is a multiple of the full page costs one request more a pass, the page
// after its last one, until a review more makes that last page short.
enum class PageMeaning {
    readOn, // it extends the run's stretch, and the feed goes on below it
    end, // it extends the run's stretch down to the feed's end: nothing below it is unread
    // Without entries after a full page, below what is stored: the feed may end there, or the
    // service failed the page. Not known, and never taken for the end: the record names the page,
    // and every later read that reaches the stretch asks it once.
    notYetEnd,
    failed, // without entries where what is stored shows that the feed goes on: a failed page
    offStretch, // a page jumped to that does not join the stretch: read on in order instead
};

// Whether `stretch` reaches down to the stretch `feed` records as stored whole: one of its pages
// ended at a review of that stretch dated before its newest. A review of that newest second may
// have come to the feed after it was read and be listed next; a review the feed shows later than
// its date may stand above newer ones, unread or stored by a read that stopped there; neither tells
// that what follows is stored.
bool reaches(const FeedStretch& stretch, const ReviewFeed& feed);

// What `page` means, read after `run` (the pages this run read before it without a gap), against
// the feed's record as it stands (nullopt: the feed was never read). `fullPage` is the most reviews
// the service has sent on one page. `storedBelow`: the record's stretch holds a stored review dated
// before the last one `run` read. A page is jumped to when it is not the one right after `run`;
// it joins when it begins at or above the recorded stretch's oldest review, so nothing between
// lies unread. The page the record names as found without entries, jumped to and found so again,
// is still not known to be the end.
PageMeaning meaningOf(const FeedPage& page, const FeedStretch& run, const std::optional<ReviewFeed>& record,
                      std::size_t fullPage, bool storedBelow);

// The feed's record once `stretch` is stored. A stretch that reaches down to what was read whole
// before joins it, and so does one the record already holds (a stretch the record began with, read
// on); one that ends above it leaves a gap, which a later run reads again from the top, so the
// record stays as it was unless it held no stretch at all. Marks `stretch` joined once the record
// holds it, and every review row up to `newestRow` (stored so far) as read into the stretch.
ReviewFeed recorded(ReviewFeed feed, FeedStretch& stretch, std::int64_t newestRow);

} // namespace ostrel
