#include "OstrelKit/collect/ReviewFeedRead.h"

#include <algorithm>

namespace ostrel {

namespace {

// Whether what is stored shows reviews that the feed lists below the last one `run` read: the
// recorded stretch goes on below it, by its oldest review, or, for a stretch down to the feed's
// end, by one of its reviews.
bool goesOn(const FeedStretch& run, const ReviewFeed& record, bool storedBelow)
{
    if (!record.readThrough)
        return false;
    if (!run.oldest)
        return true; // nothing readable read yet: the whole stretch lies below
    if (record.readDownTo)
        return *run.oldest > *record.readDownTo;
    return *run.oldest > *record.readThrough || storedBelow;
}

} // namespace

FeedStretch FeedStretch::extendedBy(const FeedPage& below) const
{
    FeedStretch next = *this;
    next.page = below.number;
    next.lastEntries = below.entries;
    if (below.newest && !next.newest)
        next.newest = below.newest;
    if (below.oldest) {
        next.oldest = below.oldest;
        if (below.lastInStretch)
            next.storedEnd = next.storedEnd ? std::min(*next.storedEnd, *below.oldest) : *below.oldest;
    }
    return next;
}

bool reaches(const FeedStretch& stretch, const ReviewFeed& feed)
{
    return stretch.storedEnd && feed.readThrough && *stretch.storedEnd < *feed.readThrough;
}

PageMeaning meaningOf(const FeedPage& page, const FeedStretch& run, const std::optional<ReviewFeed>& record,
                      std::size_t fullPage, bool storedBelow)
{
    const bool inOrder = page.number == run.page + 1;
    if (page.entries == 0) {
        if (page.number == 1)
            return PageMeaning::end; // the feed holds no review
        // Jumped to: the page right below the stretch that the record names, still without entries.
        if (!inOrder)
            return record && record->emptyPage == page.number ? PageMeaning::notYetEnd : PageMeaning::offStretch;
        // The service fills every page but the last: after a page with fewer, this is the end.
        if (run.lastEntries < fullPage)
            return PageMeaning::end;
        if (record && goesOn(run, *record, storedBelow))
            return PageMeaning::failed;
        return PageMeaning::notYetEnd;
    }
    if (!inOrder && !(record && record->readDownTo && page.newest && *page.newest >= *record->readDownTo))
        return PageMeaning::offStretch;
    if (page.number >= kMaxFeedPages)
        return PageMeaning::end;
    // Down to a stretch stored whole to the feed's end. A page with fewer entries than a full one is
    // the feed's last, so a review of the newest second cannot be listed after it.
    if (record && record->readThrough && !record->readDownTo
        && (reaches(run.extendedBy(page), *record) || (page.lastInStretch && page.entries < fullPage)))
        return PageMeaning::end;
    return PageMeaning::readOn;
}

ReviewFeed recorded(ReviewFeed feed, FeedStretch& stretch, std::int64_t newestRow)
{
    if (!stretch.newest)
        return feed; // the feed holds no review: nothing to cover
    const bool joins = stretch.joined || reaches(stretch, feed);
    const TimePoint newest = feed.readThrough ? std::max(*feed.readThrough, *stretch.newest) : *stretch.newest;
    if (stretch.toEnd || (joins && !feed.readDownTo)) {
        feed.readThrough = newest;
        feed.readDownTo.reset();
        feed.resumePage.reset();
        feed.emptyPage.reset();
    } else if (joins) {
        feed.readThrough = newest;
        if (*stretch.oldest < *feed.readDownTo) {
            feed.readDownTo = stretch.oldest;
            feed.resumePage = stretch.page;
            feed.emptyPage.reset(); // read on past it: the page below the stretch is another now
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

} // namespace ostrel
