#include "OstrelKit/engine/ReviewPass.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/collect/ReviewCollector.h"
#include "OstrelKit/engine/detail/PassSupport.h"
#include "OstrelKit/reviews/ReviewsClient.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Record.h"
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

} // namespace

void ReviewPass::runReviewCollection(PassHost& host, TimePoint now) const
{
    // Over no app there is nothing to collect, and a recorded date would make the pass for the
    // first app added wait out the interval and then announce that app's every review as new.
    if (!tracksAnyApp(host))
        return;

    // Only whether a pass ever ran matters here, not when.
    const bool ranBefore = host.preferences().dateValue(preference_key::lastReviewCollectionAt).has_value();

    const auto source = std::make_shared<CancellationNotingSource>(
        std::make_shared<ReviewsClient>(host.transport(), host.endpoints().appStore));
    std::vector<NewReviewsResult> results;
    try {
        const ReviewCollector collector(host.database(), source, host.pacing().reviewRequestDelay);
        results = collector.collect(now, host.stopToken());
    } catch (...) {
        results.clear();
    }

    // Cut short (by the engine's stop or a transfer the program stopped), the pass is not a run:
    // the next one, also after a restart, reads the feeds again.
    if (host.stopToken().stop_requested() || source->cancelled())
        return;
    detail::recordRun(host, preference_key::lastReviewCollectionAt, now);
    if (!ranBefore)
        return;

    std::vector<NewReviewsResult> ownNews;
    for (NewReviewsResult& result : results)
        if (result.isMine && result.newCount > 0)
            ownNews.push_back(std::move(result));
    if (!ownNews.empty())
        host.notifyReviews(ownNews);
}

} // namespace ostrel
