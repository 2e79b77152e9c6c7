#include "OstrelKit/engine/ReviewPass.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/collect/ReviewCollector.h"
#include "OstrelKit/engine/detail/PassSupport.h"
#include "OstrelKit/reviews/ReviewsClient.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/ReviewFeed.h"
#include "OstrelKit/store/TrackedApp.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

// The feed as the collector reads it, noting whether a request was cancelled. The collector ends a
// storefront quietly on any failed request; a cancelled one (the program stopped its transfers)
// means the pass did not collect, which the pass must know.
class CancellationNotingSource final : public ReviewsSource {
public:
    explicit CancellationNotingSource(std::shared_ptr<const ReviewsSource> source) : m_source(std::move(source)) {}

    std::vector<AppReview> reviews(std::int64_t appStoreID, std::string_view storefront, int page,
                                   PagedReadBudget& budget, std::stop_token stop) const override
    {
        try {
            return m_source->reviews(appStoreID, storefront, page, budget, stop);
        } catch (const CancellationError&) {
            m_cancelled = true;
            throw;
        }
    }

    bool cancelled() const { return m_cancelled; }

private:
    std::shared_ptr<const ReviewsSource> m_source;
    mutable std::atomic<bool> m_cancelled = false;
};

// False only when the read succeeds and finds no app: a failed read counts as a failed collection,
// which is recorded.
bool tracksAnyApp(PassHost& host)
{
    try {
        return host.database().read([](Database& db) { return fetchCount<TrackedApp>(db) > 0; });
    } catch (...) {
        return true;
    }
}

using FeedKey = std::pair<std::int64_t, std::string>;

// The feeds an earlier pass collected. A failed read counts as none: then nothing is announced.
std::set<FeedKey> collectedFeeds(PassHost& host)
{
    std::set<FeedKey> feeds;
    try {
        for (ReviewFeed& feed : host.database().read([](Database& db) { return fetchAll<ReviewFeed>(db); }))
            feeds.emplace(feed.appID, std::move(feed.storefront));
    } catch (...) {
        feeds.clear();
    }
    return feeds;
}

// Every feed whose first page was answered has its existing reviews stored now. A failed write
// leaves the feeds as they were: the next pass stores their new reviews without announcing them.
void markAnswered(PassHost& host, const std::vector<AppReviewFeeds>& apps, TimePoint now)
{
    try {
        host.database().write([&](Database& db) {
            for (const AppReviewFeeds& app : apps)
                for (const ReviewFeedOutcome& feed : app.feeds)
                    if (feed.answered)
                        markCollected(db, {.appID = app.appID, .storefront = feed.storefront, .firstCollectedAt = now});
        });
    } catch (...) {
    }
}

} // namespace

void ReviewPass::runReviewCollection(PassHost& host, TimePoint now) const
{
    // Over no app there is nothing to collect, and a recorded date would make the pass for the
    // first app added wait out the interval and then announce that app's every review as new.
    if (!tracksAnyApp(host))
        return;

    // Only whether a pass ever ran matters here, not when.
    const bool ranBefore = host.preferences().dateValue(preference_key::lastReviewCollectionAt).has_value();
    // Read before collecting: a feed this pass collects first holds the app's existing reviews.
    const std::set<FeedKey> collectedBefore = collectedFeeds(host);

    const auto source = std::make_shared<CancellationNotingSource>(
        std::make_shared<ReviewsClient>(host.transport(), host.endpoints().appStore));
    std::vector<AppReviewFeeds> apps;
    try {
        const ReviewCollector collector(host.database(), source, host.pacing().reviewRequestDelay);
        apps = collector.collectFeeds(now, host.stopToken());
    } catch (...) {
        apps.clear();
    }

    // Cut short (by the engine's stop or a transfer the program stopped), the pass is not a run: it
    // records no date and marks no feed, so the next one, also after a restart, reads the feeds
    // again and stores the rest of a new feed's existing reviews as silently.
    if (host.stopToken().stop_requested() || source->cancelled())
        return;
    markAnswered(host, apps, now);
    detail::recordRun(host, preference_key::lastReviewCollectionAt, now);
    if (!ranBefore)
        return;

    std::vector<NewReviewsResult> ownNews;
    for (const AppReviewFeeds& app : apps) {
        if (!app.isMine)
            continue;
        const auto news = app.newReviews([&](const ReviewFeedOutcome& feed) {
            return collectedBefore.contains({app.appID, feed.storefront});
        });
        if (news)
            ownNews.push_back(*news);
    }
    if (!ownNews.empty())
        host.notifyReviews(ownNews);
}

} // namespace ostrel
