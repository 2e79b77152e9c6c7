/*
 * Checks the notification texts built from verdict changes, rank alerts, competitor alerts and
 * new-review results. It covers singular and counted titles, bodies joined by newlines and cut to
 * four lines where that is tested, and numbers that stay unchanged under a German process locale.
 * The helpers build entered-top-10 rank alerts in us and shipped-version competitor alerts.
 */
#include "OstrelKit/engine/EngineNotifications.h"
#include "tests/support/Prerequisites.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <ostream>
#include <string>
#include <vector>

namespace ostrel {

namespace {

RankAlert rankAlert(std::string appName, std::string keyword, int previous, int now)
{
    return {.appName = std::move(appName), .keyword = std::move(keyword), .storefront = "us", .previousRank = previous,
            .newRank = now, .kind = RankAlert::Kind::enteredTop10};
}

CompetitorAlert shipped(std::string competitor, std::string version)
{
    return {.competitorName = std::move(competitor), .keyword = std::nullopt, .storefront = std::nullopt,
            .kind = CompetitorAlert::ShippedVersion{std::move(version)}};
}

TEST(EngineNotifications, VerdictChangesListTheFirstFourLines)
{
    EXPECT_EQ(verdictChangesNotification({"Sleep Lab: \u201Cwhite noise\u201D \u2192 Money pit"}),
              (NotificationText{"Keyword verdict changed", "Sleep Lab: \u201Cwhite noise\u201D \u2192 Money pit"}));
    // Five lines: the title counts all five, and the body keeps the first four.
    EXPECT_EQ(verdictChangesNotification({"one", "two", "three", "four", "five"}),
              (NotificationText{"5 keyword verdicts changed", "one\ntwo\nthree\nfour"}));
}

TEST(EngineNotifications, RankAlertsNameTheAppOnlyForOne)
{
    const RankAlert sleep = rankAlert("Sleep Lab", "white noise", 15, 3);
    const RankAlert noise = rankAlert("Noise Pro", "rain", 12, 8);
    // One alert names its app in the title; two or more switch to a count.
    EXPECT_EQ(rankAlertsNotification({sleep}), (NotificationText{"Keyword rank changed: Sleep Lab", sleep.message()}));
    EXPECT_EQ(rankAlertsNotification({sleep, noise}),
              (NotificationText{"2 keyword ranks changed", sleep.message() + "\n" + noise.message()}));
    // Five alerts still give a four-line body.
    EXPECT_EQ(rankAlertsNotification({sleep, noise, sleep, noise, sleep}).body,
              sleep.message() + "\n" + noise.message() + "\n" + sleep.message() + "\n" + noise.message());
}

TEST(EngineNotifications, CompetitorActivityCountsEvents)
{
    const CompetitorAlert one = shipped("Rival", "2.0");
    const CompetitorAlert two = shipped("Other", "1.1");
    EXPECT_EQ(competitorAlertsNotification({one}), (NotificationText{"Competitor activity", one.message()}));
    // Three events keep all three lines, and repeats are not merged.
    EXPECT_EQ(competitorAlertsNotification({one, two, one}),
              (NotificationText{"Competitor activity: 3 events",
                                one.message() + "\n" + two.message() + "\n" + one.message()}));
}

TEST(EngineNotifications, NewReviewsCountReviewsNotAppsAndShowTheMeanWithOneDecimal)
{
    struct Case {
        std::vector<NewReviewsResult> results;
        NotificationText expected;
    };
    // Titles count reviews summed over results, not results: 1 + 1 gives 2; a mean of 14/3 =
    // 4.666... shows as 4.7.
    const std::vector<Case> cases{
        {{{"Sleep Lab", true, 1, 5.0}}, {"New App Store review", "Sleep Lab: 1 new \u00B7 5.0\u2605"}},
        {{{"Sleep Lab", true, 3, 14.0 / 3}}, {"3 new App Store reviews", "Sleep Lab: 3 new \u00B7 4.7\u2605"}},
        {{{"Sleep Lab", true, 1, 4.0}, {"Noise Pro", true, 1, 2.0}},
         {"2 new App Store reviews", "Sleep Lab: 1 new \u00B7 4.0\u2605\nNoise Pro: 1 new \u00B7 2.0\u2605"}},
        {{{"A", true, 1, 1.0}, {"B", true, 1, 2.0}, {"C", true, 1, 3.0}, {"D", true, 1, 4.0}, {"E", true, 1, 5.0}},
         {"5 new App Store reviews",
          "A: 1 new \u00B7 1.0\u2605\nB: 1 new \u00B7 2.0\u2605\nC: 1 new \u00B7 3.0\u2605\nD: 1 new \u00B7 4.0\u2605"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.title);
        EXPECT_EQ(newReviewsNotification(c.results), c.expected);
    }
}

TEST(EngineNotifications, NumbersIgnoreTheProcessLocale)
{
    // Copied into a string because the next setlocale call can overwrite the returned text.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    OSTREL_GTEST_NEEDS(std::setlocale(LC_ALL, "de_DE.UTF-8"), "the de_DE.UTF-8 locale (scripts/install-deps makes it)");
    // std::locale::global returns the locale it replaces, which is kept for restoring.
    const std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));

    // Under de_DE, stream formatting would write 4.5 as 4,5 and could group 1234 as 1.234; the
    // expected text has neither.
    const NotificationText text = newReviewsNotification({{"Schlaf", true, 1234, 4.5}});
    const NotificationText verdicts = verdictChangesNotification(std::vector<std::string>(1500, "x"));

    // Both locales are restored before the expectations, so nothing after the two calls runs under
    // de_DE.
    std::locale::global(previous);
    std::setlocale(LC_ALL, previousC.c_str());
    EXPECT_EQ(text, (NotificationText{"1234 new App Store reviews", "Schlaf: 1234 new \u00B7 4.5\u2605"}));
    EXPECT_EQ(verdicts.title, "1500 keyword verdicts changed");
}

} // namespace
} // namespace ostrel
