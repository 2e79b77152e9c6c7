#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/collect/NewReviewsResult.h"
#include "OstrelKit/reviews/ReviewsSource.h"
#include "OstrelKit/store/AppDatabase.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace ostrel {

// Stores the newest reviews of every tracked app, own and competitors alike, in each storefront
// the app has keywords in ("us" when it has none). A storefront's feed is read page by page, newest
// first, until a page holds a review stored before, a page holds none (the feed ended) or ten
// pages were read, so more new reviews than one page holds are not lost between runs; the pages of
// one storefront share one PagedReadBudget. One request at a time, each followed by its own write;
// `delay` before every request of a run but the first. Which reviews are new is decided by the
// table's unique key alone, so the collector keeps no state between runs.
//
// A failed request (network, HTTP status, cancellation, the budget spent) ends that storefront
// silently, keeping the pages stored before it. A stop
// request only cuts the pauses short: the remaining requests are still made with the stopped
// token, so a real transport fails them at once and the run ends quickly with what it stored.
// Database failures end the run by throwing; what earlier writes stored stays.
class ReviewCollector {
public:
    // Waits `duration` or until `stop` is requested, whichever comes first. The default sleeps on
    // the steady clock; tests pass their own to see where the pauses fall.
    using Pause = std::function<void(std::chrono::steady_clock::duration, const std::stop_token&)>;

    ReviewCollector(AppDatabase db, std::shared_ptr<const ReviewsSource> source,
                    std::chrono::steady_clock::duration delay, Pause pause = {});

    // Per app with new reviews, in app order; apps without new reviews have no entry. Every stored
    // row gets `now` as fetchedAt. Throws DatabaseError.
    std::vector<NewReviewsResult> collect(TimePoint now, std::stop_token stop = {}) const;

private:
    AppDatabase m_db;
    std::shared_ptr<const ReviewsSource> m_source;
    std::chrono::steady_clock::duration m_delay;
    Pause m_pause;
};

} // namespace ostrel
