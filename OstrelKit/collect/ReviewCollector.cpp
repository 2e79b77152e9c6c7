#include "OstrelKit/collect/ReviewCollector.h"

#include "OstrelKit/base/Cancellation.h"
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
// The deepest page of a feed a run reads: the feed itself goes no deeper.
constexpr int kMaxFeedPages = 10;

void sleepForPause(std::chrono::steady_clock::duration duration, const std::stop_token& stop)
{
    sleepUnlessStopped(duration, stop);
}

// What one run has read of a feed without a gap, from its top down: every review the feed listed
// from `newest` to `oldest` is stored.
struct Stretch {
    std::optional<TimePoint> newest{}; // the first review of page 1
    std::optional<TimePoint> oldest{}; // the last review of its last page
    // The oldest date of a page's last review that belonged to the recorded stretch when this run
    // read the page: where a read from the top can meet what earlier reads stored whole.
    std::optional<TimePoint> storedEnd{};
    int page = 0; // its last page
    bool toEnd = false; // it reached an empty page or the last page read at all
    bool joined = false; // the feed's record holds it: what it reads next extends the record

    // `lastInStretch`: the page's last review belonged to the recorded stretch before the page was
    // stored.
    Stretch extendedBy(const std::vector<AppReview>& reviews, int number, bool lastInStretch) const
    {
        Stretch next = *this;
        next.page = number;
        if (reviews.empty()) {
            next.toEnd = true;
            return next;
        }
        if (!next.newest)
            next.newest = reviews.front().updated;
        next.oldest = reviews.back().updated;
        if (lastInStretch)
            next.storedEnd = next.storedEnd ? std::min(*next.storedEnd, *next.oldest) : *next.oldest;
        next.toEnd = number == kMaxFeedPages;
        return next;
    }
};

// Whether `stretch` reaches down to the stretch `feed` records as stored whole: one of its pages
// ended at a review of that stretch dated before its newest. A review of that newest second may
// have come to the feed after it was read and be listed next; a review the feed shows later than
// its date may stand above newer ones, unread or stored by a read that stopped there; neither tells
// that what follows is stored.
bool reaches(const Stretch& stretch, const ReviewFeed& feed)
{
    return stretch.storedEnd && feed.readThrough && *stretch.storedEnd < *feed.readThrough;
}

// The feed's record once `stretch` is stored. A stretch that reaches down to what was read whole
// before joins it, and so does one the record already holds (a stretch the record began with, read
// on); one that ends above it leaves a gap, which a later run reads again from the top, so the
// record stays as it was unless it held no stretch at all. Marks `stretch` joined once the record
// holds it, and every review row up to `newestRow` (stored so far) as read into the stretch.
ReviewFeed recorded(ReviewFeed feed, Stretch& stretch, std::int64_t newestRow)
{
    if (!stretch.newest)
        return feed; // the feed holds no review: nothing to cover
    const bool joins = stretch.joined || reaches(stretch, feed);
    const TimePoint newest = feed.readThrough ? std::max(*feed.readThrough, *stretch.newest) : *stretch.newest;
    if (stretch.toEnd || (joins && !feed.readDownTo)) {
        feed.readThrough = newest;
        feed.readDownTo.reset();
        feed.resumePage.reset();
    } else if (joins) {
        feed.readThrough = newest;
        if (*stretch.oldest < *feed.readDownTo) {
            feed.readDownTo = stretch.oldest;
            feed.resumePage = stretch.page;
        }
    } else if (!feed.readThrough) {
        feed.readThrough = stretch.newest;
        feed.readDownTo = stretch.oldest;
        feed.resumePage = stretch.page;
    } else {
        return feed;
    }
    stretch.joined = true;
    feed.stretchRow = feed.stretchRow ? std::max(*feed.stretchRow, newestRow) : newestRow;
    return feed;
}

// The record of a feed read for the first time: news begins after the newest review this first
// page shows, by the feed's own date, so this machine's clock does not move it; with no review to
// go by, at the time of the read.
ReviewFeed firstRecord(std::int64_t appID, const std::string& storefront, const std::vector<AppReview>& reviews,
                       TimePoint now)
{
    ReviewFeed feed{.appID = appID, .storefront = storefront, .newsAfter = now};
    if (!reviews.empty())
        feed.newsAfter = std::ranges::max(reviews, {}, &AppReview::updated).updated;
    return feed;
}

struct StoredPage {
    bool appGone = false;
    std::int64_t inserted = 0;
    double ratingSum = 0;
    Stretch stretch{}; // the run's stretch with this page, when the page continues it
};

// Stores one page of the feed, holds what is news and records the run's stretch, extended by this
// page when `continues`: all in the caller's one write, so the record never claims a page that
// was not stored.
StoredPage storePage(Database& db, std::int64_t appID, const std::string& storefront,
                     const std::vector<AppReview>& reviews, int page, const Stretch& stretch, bool continues,
                     TimePoint now)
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
    // Whether the page ends at a review of the recorded stretch, by the row it was stored in: row
    // ids only grow, whatever this machine's clock does.
    const std::optional<std::int64_t> lastRow = reviews.empty()
        ? std::nullopt
        : db.fetchOne<std::int64_t>("SELECT id FROM review WHERE appID = ? AND storefront = ? AND reviewID = ?",
                                    appID, storefront, reviews.back().reviewID);
    const bool lastInStretch = lastRow && before && before->stretchRow && *lastRow <= *before->stretchRow;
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
    if (continues)
        result.stretch = stretch.extendedBy(reviews, page, lastInStretch);
    const std::int64_t newestRow = db.fetchOne<std::int64_t>("SELECT IFNULL(MAX(id), 0) FROM review").value_or(0);
    ReviewFeed after
        = recorded(before.value_or(firstRecord(appID, storefront, reviews, now)), result.stretch, newestRow);
    if (!before || after != *before)
        upsert(db, after, {"appID", "storefront"});
    return result;
}

} // namespace

ReviewCollector::ReviewCollector(AppDatabase db, std::shared_ptr<const ReviewsSource> source,
                                 std::chrono::steady_clock::duration delay, Pause pause)
    : m_db(std::move(db)), m_source(std::move(source)), m_delay(delay),
      m_pause(pause ? std::move(pause) : Pause(sleepForPause))
{
}

std::vector<NewReviewsResult> ReviewCollector::collect(TimePoint now, std::stop_token stop) const
{
    const auto apps = m_db.read([](Database& db) { return Query<TrackedApp>().order("id").fetchAll(db); });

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
            PagedReadBudget budget;
            Stretch stretch;
            bool jumped = false;
            int page = 1;
            while (page <= kMaxFeedPages) {
                if (!firstRequest)
                    m_pause(m_delay, stop);
                firstRequest = false;

                std::vector<AppReview> reviews;
                try {
                    reviews = m_source->reviews(app.appStoreID, storefront, page, budget, stop);
                } catch (const std::exception&) {
                    break; // the rest of this feed; a later run reads on from what was recorded
                }
                // A page read in order continues the stretch; a page jumped to does when it begins
                // within what was read whole before, so that nothing between lies unread.
                const bool continues = page == stretch.page + 1
                    || (!reviews.empty() && plan && plan->readDownTo && reviews.front().updated >= *plan->readDownTo);

                const StoredPage stored = m_db.write([&](Database& db) {
                    return storePage(db, appID, storefront, reviews, page, stretch, continues, now);
                });
                appGone = stored.appGone;
                if (appGone)
                    break;
                newCount += stored.inserted;
                ratingSum += stored.ratingSum;
                if (!continues) {
                    page = stretch.page + 1; // read on in order instead
                    continue;
                }
                stretch = stored.stretch;
                if (stretch.toEnd)
                    break;
                // Down to what an earlier read stored whole: done when that went on to the feed's
                // end, else go on where it stopped (once, straight to that page when it lies deeper).
                if (plan && reaches(stretch, *plan)) {
                    if (!plan->readDownTo)
                        break;
                    if (!jumped && plan->resumePage && *plan->resumePage > page + 1) {
                        jumped = true;
                        page = static_cast<int>(*plan->resumePage);
                        continue;
                    }
                }
                ++page;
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
