/*
 * Checks searchTermSuggestions, which turns an app's mined Apple Search Ads search-term days into
 * suggestions. It sums taps, installs and decimal spend per term and storefront over a window that
 * starts at the cutoff day. Terms the app already tracks in that storefront are skipped, with
 * matching that ignores case and Unicode composition. Results are ordered by installs, then taps,
 * and only the selected organisation counts, or every one while none is selected.
 */
#include "OstrelKit/analysis/SearchTermSuggestion.h"

#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/SearchTermDay.h"
#include "tests/OstrelKit/collect/ASATestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;
using ::testing::ElementsAre;

namespace {

// The cutoff day is 2024-05-01.
const TimePoint kNow = makeUTC(2024, 5, 31, 9, 0, 0);

// Each mined row gets a new campaign id, so rows for the same term, day and market stay distinct.
class SearchTermSuggestionsTest : public ::testing::Test {
protected:
    AppDatabase database = AppDatabase::inMemory();
    std::int64_t app = addApp(database, 100);
    std::int64_t otherApp = addApp(database, 200);
    std::int64_t nextCampaign = 1;

    void mined(std::string text, std::string storefront, std::string day, std::int64_t taps, std::int64_t installs,
               std::string spend = "0", std::int64_t orgID = 7, std::optional<std::int64_t> appID = std::nullopt)
    {
        SearchTermDay row{.id = std::nullopt, .appID = appID.value_or(app), .campaignID = nextCampaign++,
                          .text = std::move(text), .storefront = std::move(storefront), .day = std::move(day),
                          .taps = taps, .installs = installs, .spend = std::move(spend), .orgID = orgID};
        database.write([&](Database& db) { insert(db, row); });
    }

    std::vector<SearchTermSuggestion> suggestions(std::size_t limit = 30)
    {
        return database.read([&](Database& db) { return searchTermSuggestions(db, app, kNow, limit); });
    }
};

// Spend is parsed as a Decimal, so 0.10 + 0.20 compares equal to "0.3" exactly.
SearchTermSuggestion suggestion(std::string text, std::string storefront, std::int64_t taps, std::int64_t installs,
                                const char* spend = "0")
{
    return {.text = std::move(text), .storefront = std::move(storefront), .taps = taps, .installs = installs,
            .spend = *Decimal::parse(spend)};
}

// "photo editor" in us matches the tracked "Photo Editor" and is dropped. In gb, 2024-05-20, 05-01
// and 05-02 sum to 4 taps, 1 install and 0.3 spend; 04-30 falls outside. "yoga" is tracked only by
// the other app, so it is suggested. "fitness" belongs to the other app and is left out.
TEST_F(SearchTermSuggestionsTest, SumsUntrackedTermsOfTheWindowPerMarket)
{
    addKeyword(database, app, "Photo Editor", "us");
    addKeyword(database, otherApp, "yoga", "us"); // tracked by another app only
    mined("photo editor", "us", "2024-05-20", 9, 9); // tracked in us
    mined("photo editor", "gb", "2024-05-20", 1, 1, "0.10");
    mined("photo editor", "gb", "2024-05-01", 2, 0, "0.20"); // the cutoff day counts
    mined("photo editor", "gb", "2024-04-30", 5, 5);         // 31 days old
    mined("photo editor", "gb", "2024-05-02", 1, 0, "0");    // taps without spend
    mined("yoga", "us", "2024-05-10", 1, 0);
    mined("fitness", "us", "2024-05-10", 7, 7, "1", 7, otherApp);

    EXPECT_THAT(suggestions(),
                ElementsAre(suggestion("photo editor", "gb", 4, 1, "0.3"), suggestion("yoga", "us", 1, 0)));
}

// A tracked keyword with a combining accent hides the precomposed "café". The two spellings of
// "crème" merge into one suggestion (1 + 2 taps, 1 install, 0.3 spend), shown in precomposed form.
TEST_F(SearchTermSuggestionsTest, TermsMatchWhateverTheirUnicodeComposition)
{
    // "Café" typed with a combining accent is the tracked keyword café.
    addKeyword(database, app, "Cafe\u0301", "us");
    mined("caf\u00e9", "us", "2024-05-20", 4, 1);
    // One term in two compositions is one suggestion.
    mined("cr\u00e8me", "gb", "2024-05-20", 1, 1, "0.10");
    mined("cre\u0300me", "gb", "2024-05-21", 2, 0, "0.20");

    EXPECT_THAT(suggestions(), ElementsAre(suggestion("cr\u00e8me", "gb", 3, 1, "0.3")));
}

// Six installs beat five; between the two fives, nine taps beat two. A limit of 2 keeps the first
// two, and 0 gives none.
TEST_F(SearchTermSuggestionsTest, MostInstallsComeFirstThenMostTaps)
{
    mined("five few taps", "us", "2024-05-20", 2, 5);
    mined("six installs", "us", "2024-05-20", 1, 6);
    mined("five many taps", "us", "2024-05-20", 9, 5);
    mined("none", "us", "2024-05-20", 1, 0);

    const auto six = suggestion("six installs", "us", 1, 6);
    const auto fiveManyTaps = suggestion("five many taps", "us", 9, 5);
    EXPECT_THAT(suggestions(),
                ElementsAre(six, fiveManyTaps, suggestion("five few taps", "us", 2, 5), suggestion("none", "us", 1, 0)));
    EXPECT_THAT(suggestions(2), ElementsAre(six, fiveManyTaps));
    EXPECT_TRUE(suggestions(0).empty());
}

// With no organisation selected, orgs 7 and 9 sum to 3 taps and 3 installs; once org 9 is
// selected, only its row counts.
TEST_F(SearchTermSuggestionsTest, CountsTheSelectedOrganisationOrEveryOneWhileNoneIsSelected)
{
    mined("yoga", "us", "2024-05-20", 1, 1, "0", 7);
    mined("yoga", "us", "2024-05-20", 2, 2, "0", 9);

    EXPECT_THAT(suggestions(), ElementsAre(suggestion("yoga", "us", 3, 3)));

    database.write([](Database& db) { selectASAOrg(db, 9); });
    EXPECT_THAT(suggestions(), ElementsAre(suggestion("yoga", "us", 2, 2)));
}

} // namespace
