#include "OstrelKit/engine/ReviewPass.h"

#include "OstrelKit/collect/ReviewCollector.h"
#include "OstrelKit/engine/detail/PassSupport.h"
#include "OstrelKit/reviews/ReviewsClient.h"

#include <memory>
#include <vector>

namespace ostrel {

void ReviewPass::runReviewCollection(PassHost& host, TimePoint now) const
{
    // Only whether a pass ever ran matters here, not when.
    const bool ranBefore = host.preferences().dateValue(preference_key::lastReviewCollectionAt).has_value();

    std::vector<NewReviewsResult> results;
    try {
        const ReviewCollector collector(host.database(),
                                        std::make_shared<ReviewsClient>(host.transport(), host.endpoints().appStore),
                                        host.pacing().reviewRequestDelay);
        results = collector.collect(now, host.stopToken());
    } catch (...) {
        results.clear();
    }

    if (host.stopToken().stop_requested())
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
