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

    ReviewPage reviews(std::int64_t appStoreID, std::string_view storefront, int page, PagedReadBudget& budget,
                       std::stop_token stop) const override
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
    // first app added wait out the interval (20 hours on the hourly cycle) and not be the first.
    if (!tracksAnyApp(host))
        return;

    // Only whether a pass ever ran matters here, not when. The very first one only stores.
    const bool ranBefore = host.preferences().dateValue(preference_key::lastReviewCollectionAt).has_value();

    const auto source = std::make_shared<CancellationNotingSource>(
        std::make_shared<ReviewsClient>(host.transport(), host.endpoints().appStore));
    bool collected = true;
    try {
        const ReviewCollector collector(host.database(), source, host.pacing().reviewRequestDelay,
                                        host.endpoints().reviewFeedPage);
        collector.collect(now, host.stopToken());
    } catch (...) {
        collected = false;
    }

    // Cut short (by the engine's stop or a transfer the program stopped), the pass is not a run: it
    // records no date and announces nothing. What it stored stays, and what it recorded of each
    // feed: the next pass (at the next start, or within the hour on the hourly cycle) reads on from
    // there and announces the news this one held.
    if (host.stopToken().stop_requested() || source->cancelled())
        return;
    detail::recordRun(host, preference_key::lastReviewCollectionAt, now);
    // A failed collection counts as no new reviews; what it held waits for the next pass, 20 to 21
    // hours later on the hourly cycle, or the next Refresh Now.
    if (!collected)
        return;

    const std::vector<NewReviewsResult> ownNews = takeOwnNews(host);
    if (ranBefore && !ownNews.empty())
        host.notifyReviews(ownNews);
}

} // namespace ostrel
