#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/collect/NewReviewsResult.h"
#include "OstrelKit/reviews/ReviewsSource.h"
#include "OstrelKit/store/AppDatabase.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// Stores the newest reviews of every tracked app, own and competitors alike, in each storefront
// the app has keywords in ("us" when it has none). A storefront's feed is read page by page, newest
// first; the pages of one storefront share one PagedReadBudget. One request at a time, each
// followed by its own write; `delay` before every request of a run but the first. Which reviews are
// stored anew is decided by the table's unique key alone.
//
// Per feed the run keeps what it read without a gap from the top ("reviewFeed"): it reads from page
// 1 until a page ends at a review of what an earlier read stored whole, dated before the newest of
// it, then goes on where that one stopped short of the feed's end (straight to the page it found
// without entries, else to the page it stopped at, each checked to join it), down to the feed's
// end or page 10. A review of that newest second, or one that a read which stopped short stored or
// none did, never ends the read: either may stand above reviews nobody has read; but a page with
// fewer entries than the service's full page, ending at a review of a stretch stored down to the
// feed's end, does. What each page means is meaningOf's to say (ReviewFeedRead.h): a page without
// entries is the end after a page that was not full; after a full one it never is: it is a failed
// page where what is stored shows the feed going on below, and elsewhere the page every later run
// asks once it reaches what is stored, until it answers with reviews.
// A failed page (network, HTTP status, a reply that is no feed, cancellation, the budget spent) ends
// the feed for this run with what it stored kept and recorded, and a later run reads on from there.
// A review stored anew whose own date is after the newest review of the feed's first read (the
// service's time of that read, when it found none) is held for announcement, in the write that
// stores it, whatever the caller does next; what the feed held when first read is its backlog and
// is never held.
//
// A stop request only cuts the pauses short: the remaining requests are still made with the stopped
// token, so a real transport fails them at once and the run ends quickly with what it stored.
// Database failures end the run by throwing; what earlier writes stored stays.
class ReviewCollector {
public:
    // Waits `duration` or until `stop` is requested, whichever comes first. The default sleeps on
    // the steady clock; tests pass their own to see where the pauses fall.
    using Pause = std::function<void(std::chrono::steady_clock::duration, const std::stop_token&)>;

    // `servicePage`: the reviews the service puts on a full page (ServiceEndpoints::reviewFeedPage),
    // or more where a page has shown more; 0 where only the pages read tell it.
    ReviewCollector(AppDatabase db, std::shared_ptr<const ReviewsSource> source,
                    std::chrono::steady_clock::duration delay, std::size_t servicePage, Pause pause = {});

    // Per app with reviews stored anew (its backlog included), in app order; apps without any have
    // no entry, nor has an app removed while its feeds were read. Every stored row gets `now` as
    // fetchedAt; `now` is where news begins in a feed this run first finds without reviews, when the
    // service's reply does not say its own time. Throws DatabaseError.
    std::vector<NewReviewsResult> collect(TimePoint now, std::stop_token stop = {}) const;

private:
    AppDatabase m_db;
    std::shared_ptr<const ReviewsSource> m_source;
    std::chrono::steady_clock::duration m_delay;
    std::size_t m_servicePage;
    Pause m_pause;
};

} // namespace ostrel
