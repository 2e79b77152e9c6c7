#include "OstrelKit/collect/ReviewCollector.h"

#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/net/PagedReadBudget.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/Review.h"
#include "OstrelKit/store/ReviewFeed.h"
#include "OstrelKit/store/TrackedApp.h"

#include <exception>
#include <string>
#include <utility>

namespace ostrel {

namespace {

// The storefront asked for an app that has no keywords yet.
constexpr const char* kDefaultStorefront = "us";
// How deep into a storefront's feed one run reads when every review on the way is new, or when it
// reads a backlog: as deep as the feed itself goes.
constexpr int kMaxFeedPages = 10;

void sleepForPause(std::chrono::steady_clock::duration duration, const std::stop_token& stop)
{
    sleepUnlessStopped(duration, stop);
}

struct StoredBatch {
    bool appGone = false;
    std::int64_t inserted = 0;
    double ratingSum = 0;
    bool metStored = false; // a review of the page was stored already
};

} // namespace

ReviewCollector::ReviewCollector(AppDatabase db, std::shared_ptr<const ReviewsSource> source,
                                 std::chrono::steady_clock::duration delay, Pause pause)
    : m_db(std::move(db)), m_source(std::move(source)), m_delay(delay),
      m_pause(pause ? std::move(pause) : Pause(sleepForPause))
{
}

std::optional<NewReviewsResult> AppReviewFeeds::newReviews() const
{
    std::int64_t newCount = 0;
    double ratingSum = 0;
    for (const ReviewFeedOutcome& feed : feeds) {
        newCount += feed.newCount;
        ratingSum += feed.ratingSum;
    }
    if (newCount == 0)
        return std::nullopt;
    return NewReviewsResult{.appName = appName,
                            .isMine = isMine,
                            .newCount = newCount,
                            .averageNewRating = ratingSum / static_cast<double>(newCount)};
}

std::vector<NewReviewsResult> ReviewCollector::collect(TimePoint now, std::stop_token stop) const
{
    std::vector<NewReviewsResult> results;
    for (const AppReviewFeeds& app : collectFeeds(now, std::move(stop)))
        if (auto news = app.newReviews())
            results.push_back(std::move(*news));
    return results;
}

std::vector<AppReviewFeeds> ReviewCollector::collectFeeds(TimePoint now, std::stop_token stop) const
{
    const auto apps = m_db.read([](Database& db) { return Query<TrackedApp>().order("id").fetchAll(db); });

    std::vector<AppReviewFeeds> results;
    bool firstRequest = true;
    for (const TrackedApp& app : apps) {
        if (!app.id)
            continue;
        const std::int64_t appID = *app.id;
        std::vector<std::string> storefronts = m_db.read([&](Database& db) {
            return db.fetchColumn<std::string>(
                "SELECT DISTINCT storefront FROM keyword WHERE appID = ? ORDER BY storefront", appID);
        });
        if (storefronts.empty())
            storefronts.emplace_back(kDefaultStorefront);

        AppReviewFeeds outcome{.appID = appID, .appName = app.name, .isMine = app.isMine};
        bool appGone = false;
        for (const std::string& storefront : storefronts) {
            ReviewFeedOutcome feed{.storefront = storefront};
            feed.backlog = !m_db.read([&](Database& db) { return isCollected(db, appID, storefront); });
            PagedReadBudget budget;
            for (int page = 1; page <= kMaxFeedPages; ++page) {
                if (!firstRequest)
                    m_pause(m_delay, stop);
                firstRequest = false;

                std::vector<AppReview> reviews;
                try {
                    reviews = m_source->reviews(app.appStoreID, storefront, page, budget, stop);
                } catch (const std::exception&) {
                    break; // the rest of this storefront; the next run asks again
                }
                // What the first page holds is stored below, or the run ends by throwing.
                feed.answered = true;
                if (reviews.empty()) {
                    feed.readToEnd = true;
                    break;
                }

                const StoredBatch batch = m_db.write([&](Database& db) {
                    StoredBatch stored;
                    // The user may have removed the app while its feed was being fetched.
                    if (!db.fetchOne<std::int64_t>("SELECT 1 FROM trackedApp WHERE id = ?", appID)) {
                        stored.appGone = true;
                        return stored;
                    }
                    // Asked here rather than when the feed began: another run may have finished
                    // its backlog meanwhile, after which what is new is news.
                    const bool news = isCollected(db, appID, storefront);
                    for (const AppReview& review : reviews) {
                        Review row{.appID = appID,
                                   .storefront = storefront,
                                   .reviewID = review.reviewID,
                                   .author = review.author,
                                   .rating = review.rating,
                                   .title = review.title,
                                   .body = review.body,
                                   .version = review.version,
                                   .updatedAt = review.updated,
                                   .fetchedAt = now};
                        if (insertIfNew(db, row)) {
                            ++stored.inserted;
                            // A double: the feed's ratings are unchecked, and an integer sum could overflow.
                            stored.ratingSum += static_cast<double>(review.rating);
                            if (news)
                                holdForAnnouncement(db, *row.id);
                        } else {
                            stored.metStored = true;
                        }
                    }
                    return stored;
                });
                appGone = batch.appGone;
                if (appGone)
                    break;
                feed.newCount += batch.inserted;
                feed.ratingSum += batch.ratingSum;
                // A backlog goes on past what an earlier run stored: that run may have been cut.
                if (batch.metStored && !feed.backlog)
                    break;
                feed.readToEnd = page == kMaxFeedPages;
            }
            if (appGone)
                break; // its reviews went with it
            if (feed.backlog && feed.readToEnd)
                m_db.write([&](Database& db) {
                    markCollected(db, {.appID = appID, .storefront = storefront, .firstCollectedAt = now});
                });
            outcome.feeds.push_back(std::move(feed));
        }

        if (!appGone)
            results.push_back(std::move(outcome));
    }
    return results;
}

} // namespace ostrel
