#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/collect/NewReviewsResult.h"
#include "OstrelKit/reviews/ReviewsSource.h"
#include "OstrelKit/store/AppDatabase.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// One feed (an app's reviews in one storefront) as one run read it.
struct ReviewFeedOutcome {
    std::string storefront{};
    bool backlog = false;      // not collected when the run began it: read as the app's backlog
    bool answered = false;     // its first page was answered (and, when it held reviews, stored)
    bool readToEnd = false;    // its pages were answered up to an empty one or the page limit
    std::int64_t newCount = 0; // reviews stored for the first time
    double ratingSum = 0;      // their ratings added up

    bool operator==(const ReviewFeedOutcome&) const = default;
};

// One app's feeds as one run read them, in the order read.
struct AppReviewFeeds {
    std::int64_t appID = 0;
    std::string appName{};
    bool isMine = false;
    std::vector<ReviewFeedOutcome> feeds{};

    // The reviews its feeds stored for the first time, or nullopt when they stored none.
    std::optional<NewReviewsResult> newReviews() const;

    bool operator==(const AppReviewFeeds&) const = default;
};

// Stores the newest reviews of every tracked app, own and competitors alike, in each storefront
// the app has keywords in ("us" when it has none). A storefront's feed is read page by page, newest
// first; the pages of one storefront share one PagedReadBudget. One request at a time, each
// followed by its own write; `delay` before every request of a run but the first. Which reviews are
// new is decided by the table's unique key alone.
//
// A collected feed ("reviewFeed") is read until a page holds a review stored before, a page holds
// none or ten pages were read, so more new reviews than one page holds are not lost between runs;
// each review it stores for the first time is held for announcement, in the same write, whatever
// the caller does next. Any other feed is the app's backlog: it is read past stored reviews until a
// page holds none or ten pages were read, its reviews are stored and not held, and once read to
// that end it is marked collected. So a backlog that a run could not finish is finished by a later
// one, and stays silent.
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
    // The same run, told per feed: every app still tracked at its end, in app order, with each of
    // its feeds (an app removed while its feeds were read has no entry). Throws DatabaseError.
    std::vector<AppReviewFeeds> collectFeeds(TimePoint now, std::stop_token stop = {}) const;

private:
    AppDatabase m_db;
    std::shared_ptr<const ReviewsSource> m_source;
    std::chrono::steady_clock::duration m_delay;
    Pause m_pause;
};

} // namespace ostrel
