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

// How many passes may leave a backlog unfinished before its feed counts as collected all the same:
// a page that keeps failing must not hold back the feed's news for ever. Passes cut short count
// none; the hourly cycle makes this some hours of trying.
constexpr std::int64_t kUnfinishedBacklogPasses = 3;

// Counts a pass for every backlog it began and could not finish, and marks the feeds that reached
// the bound collected: what they lack from then on is no longer read. A failed write counts
// nothing; the next pass tries again.
void countUnfinishedBacklogs(PassHost& host, const std::vector<AppReviewFeeds>& apps, TimePoint now)
{
    try {
        host.database().write([&](Database& db) {
            for (const AppReviewFeeds& app : apps)
                for (const ReviewFeedOutcome& feed : app.feeds)
                    if (feed.backlog && feed.answered && !feed.readToEnd
                        && countUnfinishedPass(db, app.appID, feed.storefront) >= kUnfinishedBacklogPasses)
                        markCollected(db, {.appID = app.appID, .storefront = feed.storefront, .firstCollectedAt = now});
        });
    } catch (...) {
    }
}

// The news of own apps, taken off the list of reviews held for announcement, with those of
// competitors, which are not announced. A failed write takes nothing: the next pass announces it.
std::vector<NewReviewsResult> takeOwnNews(PassHost& host)
{
    std::vector<UnannouncedReviews> held;
    try {
        held = host.database().write([](Database& db) { return takeUnannouncedReviews(db); });
    } catch (...) {
        return {};
    }
    std::vector<NewReviewsResult> news;
    for (const UnannouncedReviews& app : held)
        if (app.isMine)
            news.push_back({.appName = app.appName,
                            .isMine = true,
                            .newCount = app.count,
                            .averageNewRating = app.ratingSum / static_cast<double>(app.count)});
    return news;
}

} // namespace

void ReviewPass::runReviewCollection(PassHost& host, TimePoint now) const
{
    // Over no app there is nothing to collect, and a recorded date would make the pass for the
    // first app added wait out the interval and then announce that app's every review as new.
    if (!tracksAnyApp(host))
        return;

    // Only whether a pass ever ran matters here, not when. The very first one only stores.
    const bool ranBefore = host.preferences().dateValue(preference_key::lastReviewCollectionAt).has_value();

    const auto source = std::make_shared<CancellationNotingSource>(
        std::make_shared<ReviewsClient>(host.transport(), host.endpoints().appStore));
    std::vector<AppReviewFeeds> apps;
    bool collected = true;
    try {
        const ReviewCollector collector(host.database(), source, host.pacing().reviewRequestDelay);
        apps = collector.collectFeeds(now, host.stopToken());
    } catch (...) {
        collected = false;
    }

    // Cut short (by the engine's stop or a transfer the program stopped), the pass is not a run: it
    // records no date, counts no unfinished backlog and announces nothing. What it stored stays: a
    // backlog it began is finished by the next pass, silently, and the news it held is announced by
    // the next pass that completes.
    if (host.stopToken().stop_requested() || source->cancelled())
        return;
    detail::recordRun(host, preference_key::lastReviewCollectionAt, now);
    // A failed collection counts as no new reviews; what it held waits for the next pass.
    if (!collected)
        return;

    countUnfinishedBacklogs(host, apps, now);
    const std::vector<NewReviewsResult> ownNews = takeOwnNews(host);
    if (ranBefore && !ownNews.empty())
        host.notifyReviews(ownNews);
}

} // namespace ostrel
