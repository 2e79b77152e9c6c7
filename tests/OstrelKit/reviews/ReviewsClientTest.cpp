#include "OstrelKit/reviews/ReviewsClient.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/net/ITunesError.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/FeedText.h"
#include "tests/support/HeapMeter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using nlohmann::json;
using test::FakeHttpClient;

json labelled(const std::string& text)
{
    return {{"label", text}, {"attributes", {{"ignored", true}}}};
}

// A complete entry; cases change one key of it.
json fullEntry(const std::string& id = "9001")
{
    return {
        {"id", labelled(id)},
        {"author", {{"name", labelled("Jo")}, {"uri", labelled("https://example.test/jo")}}},
        {"title", labelled("Great")},
        {"content", labelled("Does what it says.")},
        {"updated", labelled("2024-05-06T07:08:09-07:00")},
        {"im:rating", labelled("4")},
        {"im:version", labelled("2.1")},
        {"link", {{"attributes", {{"href", "https://example.test"}}}}},
    };
}

const AppReview kFullReview{.reviewID = "9001",
                            .author = "Jo",
                            .title = "Great",
                            .body = "Does what it says.",
                            .rating = 4,
                            .version = "2.1",
                            .updated = makeUTC(2024, 5, 6, 14, 8, 9)};

std::string feedOf(const json& entries)
{
    return json{{"feed", {{"author", {{"name", labelled("App Store")}}}, {"entry", entries}}}}.dump();
}

TEST(ReviewsClientTest, AsksForAPageOfMostRecentReviewsOnTheStoreHost)
{
    auto http = std::make_shared<FakeHttpClient>();
    const std::string body = feedOf(json::array({fullEntry()}));
    http->reply(body);
    http->reply(body);
    std::stop_source stop;
    PagedReadBudget budget(2 * body.size());
    const ReviewsClient client(http);

    EXPECT_EQ(client.reviews(284882215, "de", 1, budget, stop.get_token()).reviews,
              std::vector<AppReview>{kFullReview});
    EXPECT_EQ(client.reviews(284882215, "de", 3, budget).reviews, std::vector<AppReview>{kFullReview});

    ASSERT_EQ(http->requestCount(), 2u);
    const auto request = http->requests().front();
    EXPECT_EQ(request.method, "DATA");
    EXPECT_EQ(request.stop, stop.get_token());
    EXPECT_EQ(request.url.text(),
              "https://itunes.apple.com/de/rss/customerreviews/page=1/id=284882215/sortby=mostrecent/json");
    EXPECT_EQ(http->requests().back().url.text(),
              "https://itunes.apple.com/de/rss/customerreviews/page=3/id=284882215/sortby=mostrecent/json");
    EXPECT_EQ(reviewsFeedURL(7, "us", Url("http://127.0.0.1:8080")).text(),
              "http://127.0.0.1:8080/us/rss/customerreviews/page=1/id=7/sortby=mostrecent/json");

    // The two pages spent the budget: a third reply of any size is one too many.
    http->reply(body);
    try {
        client.reviews(284882215, "de", 4, budget);
        ADD_FAILURE() << "past the budget";
    } catch (const TransportError& error) {
        EXPECT_STREQ(error.what(), "The list from the server was too large.");
    }
}

TEST(ReviewsClientTest, TransportFailuresReachTheCaller)
{
    auto http = std::make_shared<FakeHttpClient>();
    const ReviewsClient client(http);

    PagedReadBudget budget;
    http->reply("Not Found", 404);
    try {
        client.reviews(1, "us", 1, budget);
        ADD_FAILURE() << "a 404 must throw";
    } catch (const ITunesError& error) {
        EXPECT_EQ(error.status(), 404);
    }

    http->fail(std::make_exception_ptr(CancellationError()));
    EXPECT_THROW(client.reviews(1, "us", 1, budget), CancellationError);
}

TEST(ReviewsClientTest, AStorefrontThatIsNoSinglePathSegmentSendsNothing)
{
    auto http = std::make_shared<FakeHttpClient>();
    const ReviewsClient client(http);
    PagedReadBudget budget;
    for (const char* storefront : {"", ".", "..", "us/../../lookup", "/us"})
        EXPECT_THROW(client.reviews(1, storefront, 1, budget), std::invalid_argument) << '"' << storefront << '"';
    EXPECT_THROW(client.reviews(1, "us", 0, budget), std::invalid_argument);
    EXPECT_EQ(http->requestCount(), 0u);
}

// One entry, changed by `edit`, parsed alone, both as a list of one and as the lone object the
// service sends for a page of one: dropped (nullopt) or the review expected.
struct EntryCase {
    const char* name;
    std::function<void(json&)> edit;
    std::optional<AppReview> expected;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class EntryRules : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryRules, KeepDropOrDefault)
{
    json entry = fullEntry();
    GetParam().edit(entry);
    for (const json& entries : {json::array({entry}), entry}) {
        SCOPED_TRACE(entries.is_array() ? "a list of one" : "a lone object");
        const auto page = ReviewsClient::readPage(feedOf(entries));
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->entries, 1u); // a dropped entry was still sent
        if (GetParam().expected)
            EXPECT_EQ(page->reviews, std::vector<AppReview>{*GetParam().expected});
        else
            EXPECT_TRUE(page->reviews.empty());
    }
}

AppReview fullWith(const std::function<void(AppReview&)>& change)
{
    AppReview review = kFullReview;
    change(review);
    return review;
}

auto setLabel(const char* key, const char* text)
{
    return [key, text](json& e) { e[key] = labelled(text); };
}

auto erase(const char* key)
{
    return [key](json& e) { e.erase(key); };
}

INSTANTIATE_TEST_SUITE_P(
    Parse, EntryRules,
    testing::Values(
        EntryCase{"Complete", [](json&) {}, kFullReview},
        // Required keys, missing or null.
        EntryCase{"NoId", erase("id"), std::nullopt},
        EntryCase{"NullId", [](json& e) { e["id"] = nullptr; }, std::nullopt},
        EntryCase{"NoTitle", erase("title"), std::nullopt},
        EntryCase{"NoContent", erase("content"), std::nullopt},
        EntryCase{"NoUpdated", erase("updated"), std::nullopt},
        EntryCase{"NoRating", erase("im:rating"), std::nullopt},
        // Defaults.
        EntryCase{"EmptyIdIsKept", setLabel("id", ""), fullWith([](AppReview& r) { r.reviewID = ""; })},
        EntryCase{"NoAuthorIsAnonymous", erase("author"), fullWith([](AppReview& r) { r.author = "Anonymous"; })},
        EntryCase{"AuthorWithoutNameIsAnonymous", [](json& e) { e["author"].erase("name"); },
                  fullWith([](AppReview& r) { r.author = "Anonymous"; })},
        EntryCase{"NullAuthorNameIsAnonymous", [](json& e) { e["author"]["name"] = nullptr; },
                  fullWith([](AppReview& r) { r.author = "Anonymous"; })},
        EntryCase{"EmptyAuthorNameStaysEmpty", [](json& e) { e["author"]["name"] = labelled(""); },
                  fullWith([](AppReview& r) { r.author = ""; })},
        EntryCase{"NoVersion", erase("im:version"), fullWith([](AppReview& r) { r.version.reset(); })},
        // Ratings: an optional sign and ASCII digits, 64 bits, no range check.
        EntryCase{"RatingWithPlus", setLabel("im:rating", "+4"), kFullReview},
        EntryCase{"RatingNegative", setLabel("im:rating", "-1"), fullWith([](AppReview& r) { r.rating = -1; })},
        EntryCase{"RatingOutOfStarRange", setLabel("im:rating", "0042"), fullWith([](AppReview& r) { r.rating = 42; })},
        EntryCase{"RatingInt64Max", setLabel("im:rating", "9223372036854775807"),
                  fullWith([](AppReview& r) { r.rating = std::numeric_limits<std::int64_t>::max(); })},
        EntryCase{"RatingInt64Min", setLabel("im:rating", "-9223372036854775808"),
                  fullWith([](AppReview& r) { r.rating = std::numeric_limits<std::int64_t>::min(); })},
        EntryCase{"RatingBeyond64Bits", setLabel("im:rating", "9223372036854775808"), std::nullopt},
        EntryCase{"RatingFraction", setLabel("im:rating", "4.5"), std::nullopt},
        EntryCase{"RatingLeadingSpace", setLabel("im:rating", " 4"), std::nullopt},
        EntryCase{"RatingTrailingSpace", setLabel("im:rating", "4 "), std::nullopt},
        EntryCase{"RatingEmpty", setLabel("im:rating", ""), std::nullopt},
        EntryCase{"RatingSignOnly", setLabel("im:rating", "+"), std::nullopt},
        EntryCase{"RatingTwoSigns", setLabel("im:rating", "+-1"), std::nullopt},
        EntryCase{"RatingHex", setLabel("im:rating", "0x4"), std::nullopt},
        EntryCase{"RatingArabicIndicDigit", setLabel("im:rating", "\xD9\xA4"), std::nullopt},
        // Dates: RFC 3339 with a zone, to the second.
        EntryCase{"LeapDayUTC", setLabel("updated", "2024-02-29T23:59:59Z"),
                  fullWith([](AppReview& r) { r.updated = makeUTC(2024, 2, 29, 23, 59, 59); })},
        EntryCase{"OffsetCrossesIntoLeapDay", setLabel("updated", "2024-03-01T01:30:00+02:00"),
                  fullWith([](AppReview& r) { r.updated = makeUTC(2024, 2, 29, 23, 30); })},
        EntryCase{"NoLeapDayIn2023", setLabel("updated", "2023-02-29T12:00:00Z"), std::nullopt},
        EntryCase{"FractionalSeconds", setLabel("updated", "2024-05-06T07:08:09.123-07:00"), std::nullopt},
        EntryCase{"NoZone", setLabel("updated", "2024-05-06T07:08:09"), std::nullopt},
        EntryCase{"DateOnly", setLabel("updated", "2024-05-06"), std::nullopt},
        EntryCase{"BlankForT", setLabel("updated", "2024-05-06 07:08:09Z"), std::nullopt}));

// Documents of the wrong shape anywhere are no feed: the parser gives no reviews at all, the good
// entries included, and the client fails the page, so that a caller never takes an error page for
// the feed's end. A feed without entries is readable: a page without any.
struct DocumentCase {
    const char* name;
    std::string body;
    bool readable = false;
};

void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

class FeedsWithoutReviews : public testing::TestWithParam<DocumentCase> {};

TEST_P(FeedsWithoutReviews, AreAPageWithoutEntriesOnlyWhenReadable)
{
    const DocumentCase& c = GetParam();
    EXPECT_TRUE(ReviewsClient::parse(c.body).empty());
    EXPECT_EQ(ReviewsClient::readPage(c.body), c.readable ? std::optional(ReviewPage{}) : std::nullopt);

    auto http = std::make_shared<FakeHttpClient>();
    http->reply(c.body);
    PagedReadBudget budget;
    if (c.readable) {
        EXPECT_EQ(ReviewsClient(http).reviews(1, "us", 2, budget), ReviewPage{});
    } else {
        EXPECT_THROW(ReviewsClient(http).reviews(1, "us", 2, budget), DecodingError);
    }
}

std::string feedWithSecond(const std::function<void(json&)>& spoil)
{
    json second = fullEntry("2");
    spoil(second);
    return feedOf(json::array({fullEntry("1"), second}));
}

INSTANTIATE_TEST_SUITE_P(
    Parse, FeedsWithoutReviews,
    testing::Values(
        DocumentCase{"NoEntry", R"({"feed":{"author":{"name":{"label":"App Store"}}}})", true},
        DocumentCase{"NullEntry", R"({"feed":{"entry":null}})", true},
        DocumentCase{"EmptyEntryList", R"({"feed":{"entry":[]}})", true},
        DocumentCase{"EmptyBody", ""},
        DocumentCase{"NotJSON", "<html>busy</html>"},
        DocumentCase{"TopLevelList", json::array({fullEntry()}).dump()},
        DocumentCase{"NoFeed", json{{"entry", json::array({fullEntry()})}}.dump()},
        DocumentCase{"NullFeed", R"({"feed":null})"},
        DocumentCase{"FeedIsText", R"({"feed":"none"})"},
        DocumentCase{"EntryIsText", R"({"feed":{"entry":"none"}})"},
        DocumentCase{"EntryIsNumber", R"({"feed":{"entry":1}})"},
        DocumentCase{"LoneEntryWithoutLabel", feedOf(json{{"id", labelled("1")}, {"title", {{"text", "Great"}}}})},
        // The entries of the first list are read already when the second comes.
        DocumentCase{"FeedTwice", R"({"feed":{"entry":[)" + fullEntry().dump() + R"(]},"feed":{}})"},
        DocumentCase{"EntryTwice", R"({"feed":{"entry":[)" + fullEntry().dump() + R"(],"entry":[]}})"},
        DocumentCase{"EntryNotAnObject", feedOf(json::array({fullEntry(), "9002"}))},
        DocumentCase{"TitleWithoutLabel", feedWithSecond([](json& e) { e["title"] = {{"text", "Great"}}; })},
        DocumentCase{"NullLabel", feedWithSecond([](json& e) { e["content"]["label"] = nullptr; })},
        DocumentCase{"NumericRatingLabel", feedWithSecond([](json& e) { e["im:rating"]["label"] = 4; })},
        DocumentCase{"IdAsPlainText", feedWithSecond([](json& e) { e["id"] = "2"; })},
        DocumentCase{"AuthorAsText", feedWithSecond([](json& e) { e["author"] = "Jo"; })},
        DocumentCase{"AuthorNameWithoutLabel", feedWithSecond([](json& e) { e["author"]["name"] = json::object(); })},
        DocumentCase{"VersionAsNumber", feedWithSecond([](json& e) { e["im:version"] = 2.1; })},
        // Shape errors count even in an entry that would be dropped anyway.
        DocumentCase{"BadTitleInAnEntryWithoutId", feedWithSecond([](json& e) {
                         e.erase("id");
                         e["title"] = json::array();
                     })}));

// Only a review counts toward a page, readable or not: the app's own entry, which the feed has put
// first on page 1, and an empty object do not, so a page of those alone has no entries. A text or a
// number among the entries is no feed.
struct CountCase {
    const char* name;
    json entries; // the feed's "entry"
    std::optional<std::size_t> counted; // nullopt: no readable feed
    std::size_t reviews = 0;
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class EntriesCounted : public testing::TestWithParam<CountCase> {};

TEST_P(EntriesCounted, AreTheReviewsSent)
{
    const CountCase& c = GetParam();
    const auto page = ReviewsClient::readPage(feedOf(c.entries));
    ASSERT_EQ(page.has_value(), c.counted.has_value());
    if (page) {
        EXPECT_EQ(page->entries, *c.counted);
        EXPECT_EQ(page->reviews.size(), c.reviews);
    }
}

json withLabel(json entry, const char* key, const char* text)
{
    entry[key] = labelled(text);
    return entry;
}

json only(const json& entry, const char* key)
{
    return {{key, entry.at(key)}};
}

INSTANTIATE_TEST_SUITE_P(
    Parse, EntriesCounted,
    testing::Values(
        CountCase{"AppEntryFirst", json::array({test::appOwnEntry(7, "Habit"), fullEntry("1"), fullEntry("2")}), 2, 2},
        CountCase{"AppEntryAlone", test::appOwnEntry(7, "Habit"), 0},
        CountCase{"AppEntryInAListOfOne", json::array({test::appOwnEntry(7, "Habit")}), 0},
        CountCase{"EmptyObjects", json::array({json::object(), fullEntry("1"), json::object()}), 1, 1},
        CountCase{"LoneEmptyObject", json::object(), 0},
        CountCase{"IdAndTitleOnly", json::array({{{"id", labelled("1")}, {"title", labelled("Great")}}}), 0},
        CountCase{"NullReviewKeys", json::array({{{"im:rating", nullptr}, {"content", nullptr}}}), 0},
        // A review as the service sends one counts however little of it can be read.
        CountCase{"UnreadableRating", json::array({withLabel(fullEntry("1"), "im:rating", "4.5"), fullEntry("2")}), 2,
                  1},
        CountCase{"RatingAlone", json::array({only(fullEntry(), "im:rating")}), 1},
        CountCase{"ContentAlone", json::array({only(fullEntry(), "content")}), 1},
        CountCase{"AuthorAlone", json::array({only(fullEntry(), "author")}), 1},
        CountCase{"VersionAlone", json::array({only(fullEntry(), "im:version")}), 1},
        CountCase{"Text", json::array({fullEntry("1"), "2"}), std::nullopt},
        CountCase{"Number", json::array({fullEntry("1"), 2}), std::nullopt}),
    [](const testing::TestParamInfo<CountCase>& row) { return std::string(row.param.name); });

// The feed's JSON is made from XML: a page holding one review carries it as a lone "entry" object.
TEST(ReviewsClientTest, ALoneEntryIsAPageOfOneReview)
{
    const std::string body = feedOf(fullEntry());
    EXPECT_EQ(ReviewsClient::parse(body), std::vector<AppReview>{kFullReview});

    auto http = std::make_shared<FakeHttpClient>();
    http->reply(body);
    PagedReadBudget budget;
    const ReviewPage page = ReviewsClient(http).reviews(1, "us", 3, budget);
    EXPECT_EQ(page.reviews, std::vector<AppReview>{kFullReview});
    EXPECT_EQ(page.entries, 1u);
}

TEST(ReviewsClientTest, KeepsFeedOrderAndDropsEntriesOneByOne)
{
    json noRating = fullEntry("b");
    noRating.erase("im:rating");
    json badDate = fullEntry("d");
    badDate["updated"] = labelled("yesterday");
    const auto page = ReviewsClient::readPage(
        feedOf(json::array({fullEntry("c"), noRating, fullEntry("a"), badDate, fullEntry("e")})));
    ASSERT_TRUE(page.has_value());

    std::vector<std::string> ids;
    for (const AppReview& review : page->reviews)
        ids.push_back(review.reviewID);
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "e"}));
    // The page was sent full: what it means for the feed counts the entries dropped too.
    EXPECT_EQ(page->entries, 5u);
}

// The feed's own "updated" is the service's time of the reply. It is read where it is a label
// holding an RFC 3339 date; any other shape leaves it out, and the page is read all the same, with
// or without entries.
struct ServiceTimeCase {
    const char* name;
    std::optional<json> updated; // the feed's "updated"; nullopt: left out
    std::optional<TimePoint> expected;
};

void PrintTo(const ServiceTimeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ServiceTime : public testing::TestWithParam<ServiceTimeCase> {};

TEST_P(ServiceTime, IsReadWhereReadableAndNeverFailsThePage)
{
    const ServiceTimeCase& c = GetParam();
    for (const json& entries : {json::array({fullEntry("1"), fullEntry("2")}), json()}) {
        SCOPED_TRACE(entries.is_null() ? "without entries" : "with two entries");
        json feed = {{"author", {{"name", labelled("App Store")}}}};
        if (!entries.is_null())
            feed["entry"] = entries;
        if (c.updated)
            feed["updated"] = *c.updated;
        const auto page = ReviewsClient::readPage(json{{"feed", feed}}.dump());
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->updated, c.expected);
        EXPECT_EQ(page->entries, entries.is_null() ? 0u : 2u);
        EXPECT_EQ(page->reviews.size(), page->entries);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parse, ServiceTime,
    testing::Values(ServiceTimeCase{"AsTheServiceWritesIt", labelled("2026-08-12T21:19:36-07:00"),
                                    makeUTC(2026, 8, 13, 4, 19, 36)},
                    ServiceTimeCase{"InUTC", json{{"label", "2026-08-13T04:19:36Z"}}, makeUTC(2026, 8, 13, 4, 19, 36)},
                    ServiceTimeCase{"Missing", std::nullopt, std::nullopt},
                    ServiceTimeCase{"Null", json(nullptr), std::nullopt},
                    ServiceTimeCase{"PlainText", json("2026-08-12T21:19:36-07:00"), std::nullopt},
                    ServiceTimeCase{"LabelNotADate", labelled("soon"), std::nullopt},
                    ServiceTimeCase{"LabelAsNumber", json{{"label", 1786594776}}, std::nullopt},
                    ServiceTimeCase{"WithoutLabel", json::object(), std::nullopt},
                    ServiceTimeCase{"FractionalSeconds", labelled("2026-08-12T21:19:36.5-07:00"), std::nullopt}),
    [](const testing::TestParamInfo<ServiceTimeCase>& row) { return std::string(row.param.name); });

// A feed page the size of the transport's largest reply costs a small multiple of itself: entries
// are read one at a time, never kept as a tree of the whole page.
TEST(ReviewsClientTest, AWideFeedCostsASmallMultipleOfItsSize)
{
    std::string body = R"({"feed":{"author":{"name":{"label":"App Store"}},"entry":[)";
    std::size_t entries = 0;
    for (; body.size() < (32u << 20); ++entries) {
        if (entries > 0)
            body += ',';
        body += fullEntry(std::to_string(entries)).dump();
    }
    body += "]}}";

    const test::HeapMeter meter;
    const std::vector<AppReview> reviews = ReviewsClient::parse(body);
    const std::size_t peak = meter.peakBytes();

    EXPECT_EQ(reviews.size(), entries);
    EXPECT_LE(peak, 4 * body.size());
}

} // namespace
} // namespace ostrel
