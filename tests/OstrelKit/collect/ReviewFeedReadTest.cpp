#include "OstrelKit/collect/ReviewFeedRead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// Review dates, a minute apart: the feed lists greater ones first.
TimePoint at(int minute)
{
    return makeUTC(2024, 5, 1) + std::chrono::minutes(minute);
}

constexpr std::size_t kFull = 50;

// A stretch stored down to the feed's end, its newest review at minute 100.
const ReviewFeed kToTheEnd{
    .appID = 1, .storefront = "us", .newsAfter = at(100), .readThrough = at(100), .stretchRow = 40};
// A stretch from minute 100 down to minute 50, which a read ended at page 3.
const ReviewFeed kDownTo50{.appID = 1,
                           .storefront = "us",
                           .newsAfter = at(100),
                           .readThrough = at(100),
                           .readDownTo = at(50),
                           .resumePage = 3,
                           .stretchRow = 40};

ReviewFeed asking(ReviewFeed feed, std::int64_t emptyPage)
{
    feed.emptyPage = emptyPage;
    return feed;
}

// A run's stretch down to `page`, which was sent `entries` and ended at `oldest`.
FeedStretch runTo(int page, std::size_t entries, std::optional<int> oldest, bool joined = false)
{
    FeedStretch run{.newest = at(130), .page = page, .lastEntries = entries, .joined = joined};
    if (oldest)
        run.oldest = at(*oldest);
    return run;
}

FeedPage withoutEntries(int number)
{
    return {.number = number};
}

FeedPage sent(int number, std::size_t entries, int newest, int oldest, bool lastInStretch = false)
{
    return {.number = number,
            .entries = entries,
            .newest = at(newest),
            .oldest = at(oldest),
            .lastInStretch = lastInStretch};
}

struct MeaningCase {
    const char* name;
    FeedPage page;
    FeedStretch run;
    std::optional<ReviewFeed> record;
    bool storedBelow;
    PageMeaning expected;
    std::size_t fullPage = kFull;
};

void PrintTo(const MeaningCase& c, std::ostream* out)
{
    *out << c.name;
}

class PageMeanings : public testing::TestWithParam<MeaningCase> {};

TEST_P(PageMeanings, FollowFromThePageTheRunAndTheRecord)
{
    const MeaningCase& c = GetParam();
    EXPECT_EQ(meaningOf(c.page, c.run, c.record, c.fullPage, c.storedBelow), c.expected);
}

using enum PageMeaning;

INSTANTIATE_TEST_SUITE_P(
    Table, PageMeanings,
    testing::Values(
        // A first page without entries: the feed holds no review, whatever was read before.
        MeaningCase{"firstPageWithoutEntries", withoutEntries(1), {}, std::nullopt, false, end},
        MeaningCase{"firstPageWithoutEntriesOfAFeedRead", withoutEntries(1), {}, kToTheEnd, true, end},
        // Below page 1, after a page that was not full: the feed's end.
        MeaningCase{"afterAShortPage", withoutEntries(3), runTo(2, 30, 60, true), kDownTo50, false, end},
        MeaningCase{"afterAShortPageAboveTheStretch", withoutEntries(2), runTo(1, 30, 120), kToTheEnd, true, end},
        // After a full page where what is stored shows the feed going on: a failed page.
        MeaningCase{"aboveAStretchToTheEnd", withoutEntries(2), runTo(1, 50, 120), kToTheEnd, true, failed},
        MeaningCase{"atTheNewestSecondWithTheStretchBelow", withoutEntries(2), runTo(1, 50, 100), kToTheEnd, true,
                    failed},
        MeaningCase{"insideAStretchWithABottom", withoutEntries(2), runTo(1, 50, 70, true), kDownTo50, false, failed},
        MeaningCase{"aboveAStretchNotReached", withoutEntries(2), runTo(1, 50, 120), kDownTo50, false, failed},
        MeaningCase{"namedInsideTheStretch", withoutEntries(2), runTo(1, 50, 70, true), asking(kDownTo50, 2), false,
                    failed},
        MeaningCase{"nothingReadableReadYet", withoutEntries(2), runTo(1, 50, std::nullopt), kToTheEnd, false, failed},
        // After a full page where nothing stored lies below: not yet the end, however often the
        // page came so before.
        MeaningCase{"firstRead", withoutEntries(3), runTo(2, 50, 60, true),
                    ReviewFeed{.readThrough = at(130), .readDownTo = at(60), .resumePage = 2}, false, notYetEnd},
        MeaningCase{"belowTheStretch", withoutEntries(4), runTo(3, 50, 50, true), kDownTo50, false, notYetEnd},
        MeaningCase{"belowTheStretchAskedAgain", withoutEntries(4), runTo(3, 50, 50, true), asking(kDownTo50, 4), false,
                    notYetEnd},
        MeaningCase{"firstReadAskedAgain", withoutEntries(3), runTo(2, 50, 60, true),
                    ReviewFeed{.readThrough = at(130), .readDownTo = at(60), .resumePage = 2, .emptyPage = 3}, false,
                    notYetEnd},
        MeaningCase{"atTheNewestSecondOfAStretchOfOne", withoutEntries(2), runTo(1, 50, 100), kToTheEnd, false,
                    notYetEnd},
        MeaningCase{"aFullPageLearnedFromThisRead", withoutEntries(2), runTo(1, 3, 10, true),
                    ReviewFeed{.readThrough = at(130), .readDownTo = at(10), .resumePage = 1}, false, notYetEnd, 3},
        // Jumped to, below the page the read reached the stretch at.
        MeaningCase{"jumpedToThePageAskedAgain", withoutEntries(4), runTo(1, 50, 90, true), asking(kDownTo50, 4), false,
                    notYetEnd},
        MeaningCase{"jumpedToAPageTheRecordNoLongerNames", withoutEntries(4), runTo(1, 50, 90, true),
                    asking(kDownTo50, 5), false, offStretch},
        MeaningCase{"jumpedToAPageWithoutEntries", withoutEntries(3), runTo(1, 50, 90, true), kDownTo50, false,
                    offStretch},
        MeaningCase{"jumpedToAPageBeginningInTheStretch", sent(3, 50, 55, 5), runTo(1, 50, 90, true), kDownTo50, false,
                    readOn},
        MeaningCase{"jumpedToAPageBeginningAtItsOldest", sent(3, 50, 50, 5), runTo(1, 50, 90, true), kDownTo50, false,
                    readOn},
        MeaningCase{"jumpedToAPageBeginningBelowIt", sent(4, 50, 45, 5), runTo(1, 50, 90, true), kDownTo50, false,
                    offStretch},
        // Pages with entries, read in order.
        MeaningCase{"news", sent(1, 50, 180, 120), {}, kToTheEnd, false, readOn},
        MeaningCase{"pageTen", sent(10, 50, 20, 10), runTo(9, 50, 21), std::nullopt, false, end},
        MeaningCase{"reachesAStretchToTheEnd", sent(2, 50, 110, 90, true), runTo(1, 50, 111), kToTheEnd, false, end},
        MeaningCase{"reachesAStretchWithABottom", sent(2, 50, 110, 90, true), runTo(1, 50, 111), kDownTo50, false,
                    readOn},
        MeaningCase{"endsAtTheNewestSecondOfTheStretch", sent(1, 50, 130, 100, true), {}, kToTheEnd, false, readOn},
        // A page that is not full is the feed's last: ending at a review of a stretch down to the
        // feed's end, nothing unread can follow it.
        MeaningCase{"shortEndingInAStretchToTheEnd", sent(1, 1, 100, 100, true), {}, kToTheEnd, false, end},
        MeaningCase{"shortEndingAtAReviewNotInIt", sent(1, 2, 130, 100), {}, kToTheEnd, false, readOn},
        MeaningCase{"shortEndingInAStretchWithABottom", sent(1, 1, 100, 100, true), {}, kDownTo50, false, readOn},
        MeaningCase{"shortOfAFirstRead", sent(1, 1, 100, 100), {}, std::nullopt, false, readOn},
        MeaningCase{"unreadableEntriesOnly", FeedPage{.number = 2, .entries = 50}, runTo(1, 50, 120), kToTheEnd, false,
                    readOn}),
    [](const testing::TestParamInfo<MeaningCase>& row) { return std::string(row.param.name); });

// A page asked again stays named until a read finds more below the stretch: re-reading the page the
// stretch ended at keeps it, going on past it drops it, and the feed's end clears it.
TEST(ReviewFeedRecord, KeepsThePageToAskAgainUntilAReadGoesPastIt)
{
    const ReviewFeed feed = asking(kDownTo50, 4);
    FeedStretch reread = runTo(3, 50, 50, true);
    EXPECT_EQ(recorded(feed, reread, 60).emptyPage, 4);

    FeedStretch past = runTo(4, 50, 20, true);
    const ReviewFeed further = recorded(feed, past, 60);
    EXPECT_EQ(further.emptyPage, std::nullopt);
    EXPECT_EQ(further.readDownTo, at(20));
    EXPECT_EQ(further.resumePage, 4);

    FeedStretch toEnd = runTo(4, 0, 50, true);
    toEnd.toEnd = true;
    const ReviewFeed whole = recorded(feed, toEnd, 60);
    EXPECT_EQ(whole.emptyPage, std::nullopt);
    EXPECT_EQ(whole.readDownTo, std::nullopt);
    EXPECT_EQ(whole.readThrough, at(130));
}

} // namespace
} // namespace ostrel
