#include "OstrelKit/collect/ReviewCollector.h"

#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/collect/ReviewFeedRead.h"
#include "OstrelKit/net/PagedReadBudget.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/Review.h"
#include "OstrelKit/store/ReviewFeed.h"
#include "OstrelKit/store/TrackedApp.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace ostrel {

namespace {

// The storefront asked for an app that has no keywords yet.
constexpr const char* kDefaultStorefront = "us";

void sleepForPause(std::chrono::steady_clock::duration duration, const std::stop_token& stop)
{
    sleepUnlessStopped(duration, stop);
}

// The record of a feed read for the first time: news begins after the newest review this first
// page shows, by the feed's own date, so this machine's clock does not move it; with no review to
// go by, at the service's own time of the reply, and at this machine's only when the reply gives
// none.
ReviewFeed firstRecord(std::int64_t appID, const std::string& storefront, const ReviewPage& page, TimePoint now)
{
    ReviewFeed feed{.appID = appID, .storefront = storefront, .newsAfter = page.updated.value_or(now)};
    if (!page.reviews.empty())
        feed.newsAfter = std::ranges::max(page.reviews, {}, &AppReview::updated).updated;
    return feed;
}

struct StoredPage {
    bool appGone = false;
    std::int64_t inserted = 0;
    double ratingSum = 0;
    PageMeaning meaning = PageMeaning::readOn;
    FeedStretch stretch{}; // the run's stretch with this page, when the page extends it
};

// Stores one page of the feed, holds what is news, judges what the page means and records it, all
// in the caller's one write, so the record never claims a page that was not stored. `fullPage`, the
// most reviews the service has sent on one page, grows with this page.
StoredPage storePage(Database& db, std::int64_t appID, const std::string& storefront, const ReviewPage& sent,
                     int number, const FeedStretch& stretch, std::size_t& fullPage, TimePoint now)
{
    StoredPage result{.stretch = stretch};
    // The user may have removed the app while its feed was being fetched.
    if (!db.fetchOne<std::int64_t>("SELECT 1 FROM trackedApp WHERE id = ?", appID)) {
        result.appGone = true;
        return result;
    }
    // Read here rather than when the feed began: another run may have read the feed first
    // meanwhile, after which what it did not hold is news.
    const std::optional<ReviewFeed> before = fetchOne<ReviewFeed>(db, appID, storefront);
    const std::vector<AppReview>& reviews = sent.reviews;
    FeedPage page{.number = number, .entries = sent.entries};
    if (!reviews.empty()) {
        page.newest = reviews.front().updated;
        page.oldest = reviews.back().updated;
        // Whether the page ends at a review of the recorded stretch, by the row it was stored in:
        // row ids only grow, whatever this machine's clock does.
        const std::optional<std::int64_t> lastRow
            = db.fetchOne<std::int64_t>("SELECT id FROM review WHERE appID = ? AND storefront = ? AND reviewID = ?",
                                        appID, storefront, reviews.back().reviewID);
        page.lastInStretch = lastRow && before && before->stretchRow && *lastRow <= *before->stretchRow;
    }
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
        if (!insertIfNew(db, row))
            continue;
        ++result.inserted;
        result.ratingSum += static_cast<double>(review.rating);
        if (before && review.updated > before->newsAfter)
            holdForAnnouncement(db, *row.id);
    }

    fullPage = std::max(fullPage, sent.entries);
    const bool storedBelow = sent.entries == 0 && before && before->stretchRow && stretch.oldest
        && db.fetchOne<std::int64_t>("SELECT 1 FROM review WHERE appID = ? AND storefront = ? AND id <= ? "
                                     "AND updatedAt < ? LIMIT 1",
                                     appID, storefront, *before->stretchRow, *stretch.oldest);
    result.meaning = meaningOf(page, stretch, before, fullPage, storedBelow);

    ReviewFeed after = before.value_or(firstRecord(appID, storefront, sent, now));
    after.fullestPage = std::max(after.fullestPage, static_cast<std::int64_t>(sent.entries));
    switch (result.meaning) {
    case PageMeaning::readOn:
    case PageMeaning::end: {
        result.stretch = stretch.extendedBy(page);
        result.stretch.toEnd = result.meaning == PageMeaning::end;
        const std::int64_t newestRow = db.fetchOne<std::int64_t>("SELECT IFNULL(MAX(id), 0) FROM review").value_or(0);
        after = recorded(after, result.stretch, newestRow);
        break;
    }
    case PageMeaning::notYetEnd:
        after.emptyPage = number;
        break;
    case PageMeaning::failed:
    case PageMeaning::offStretch:
        break;
    }
    if (!before || after != *before)
        upsert(db, after, {"appID", "storefront"});
    return result;
}

// The page to read next once the read has reached what an earlier read stored whole: the first of
// `jumps` deeper than the next page in order, each tried once; else the next page in order.
int nextPage(std::vector<int>& jumps, int inOrder)
{
    while (!jumps.empty()) {
        const int target = jumps.front();
        jumps.erase(jumps.begin());
        if (target > inOrder)
            return target;
    }
    return inOrder;
}

} // namespace

ReviewCollector::ReviewCollector(AppDatabase db, std::shared_ptr<const ReviewsSource> source,
                                 std::chrono::steady_clock::duration delay, std::size_t servicePage, Pause pause)
    : m_db(std::move(db)), m_source(std::move(source)), m_delay(delay), m_servicePage(servicePage),
      m_pause(pause ? std::move(pause) : Pause(sleepForPause))
{
}

std::vector<NewReviewsResult> ReviewCollector::collect(TimePoint now, std::stop_token stop) const
{
    const auto apps = m_db.read([](Database& db) { return Query<TrackedApp>().order("id").fetchAll(db); });
    // The service's full page, or more where any feed has shown more, read once: every page read
    // adds to it here, and its feed's record keeps it for later runs. Learnt alone, it would take
    // the largest feed of a profile without a full page for one, and ask its page 2 every pass.
    std::size_t fullPage = std::max(m_servicePage, m_db.read([](Database& db) {
        return static_cast<std::size_t>(
            db.fetchOne<std::int64_t>("SELECT IFNULL(MAX(fullestPage), 0) FROM reviewFeed").value_or(0));
    }));

    std::vector<NewReviewsResult> results;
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

        std::int64_t newCount = 0;
        // A double: the feed's ratings are unchecked, and an integer sum could overflow.
        double ratingSum = 0;
        bool appGone = false;
        for (const std::string& storefront : storefronts) {
            // What earlier runs read, as this one begins: where it can stop, and where to go on.
            const std::optional<ReviewFeed> plan
                = m_db.read([&](Database& db) { return fetchOne<ReviewFeed>(db, appID, storefront); });
            // Where an earlier read stopped short of the feed's end, to go on from once this one
            // reaches what was stored whole: the page it found without entries (asked again), then
            // the page its stretch ended at.
            std::vector<int> jumps;
            for (const std::optional<std::int64_t>& target :
                 {plan ? plan->emptyPage : std::nullopt, plan ? plan->resumePage : std::nullopt})
                if (target)
                    jumps.push_back(static_cast<int>(*target));
            PagedReadBudget budget;
            FeedStretch stretch;
            int page = 1;
            while (page <= kMaxFeedPages) {
                if (!firstRequest)
                    m_pause(m_delay, stop);
                firstRequest = false;

                ReviewPage sent;
                try {
                    sent = m_source->reviews(app.appStoreID, storefront, page, budget, stop);
                } catch (const std::exception&) {
                    break; // the rest of this feed; a later run reads on from what was recorded
                }
                const StoredPage stored = m_db.write(
                    [&](Database& db) { return storePage(db, appID, storefront, sent, page, stretch, fullPage, now); });
                appGone = stored.appGone;
                if (appGone)
                    break;
                newCount += stored.inserted;
                ratingSum += stored.ratingSum;
                if (stored.meaning == PageMeaning::readOn)
                    stretch = stored.stretch;
                else if (stored.meaning != PageMeaning::offStretch)
                    break; // the end, or a page to ask again, or one that failed
                page = plan && reaches(stretch, *plan) ? nextPage(jumps, stretch.page + 1) : stretch.page + 1;
            }
            if (appGone)
                break; // its reviews went with it
        }

        if (!appGone && newCount > 0)
            results.push_back(NewReviewsResult{.appName = app.name,
                                               .isMine = app.isMine,
                                               .newCount = newCount,
                                               .averageNewRating = ratingSum / static_cast<double>(newCount)});
    }
    return results;
}

} // namespace ostrel
