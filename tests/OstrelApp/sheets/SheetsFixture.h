/*
 * Test helpers shared by the sheet suites. SheetsFixture extends TestAppContext with one method
 * per store record, each building the row and inserting it inside db.write. Times come from now(),
 * which reads the same clock that context() hands to sheets, so seeded rows sit where the sheet
 * under test measures from. useUSEnglishInUTC and shownTexts are free functions for fixing
 * formatting and for reading what a page displays.
 */
#pragma once

// Rows the insight-sheet suites seed: keywords with rank checks, Apple Ads search terms and keyword
// days, app versions and metadata pushes, at times relative to the test context's clock.

#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/AppVersion.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/MetadataPushLog.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/SearchTermDay.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QLabel>
#include <QLocale>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace ostrel::app::test {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// US English and UTC, so dates and numbers read the same on every machine.
inline void useUSEnglishInUTC()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qputenv("TZ", "UTC");
    // tzset makes the C time functions reread TZ; setting the variable alone would not change
    // conversions made afterwards in this process.
    tzset();
}

// The texts a user sees in `page`: its labels that are shown and not empty, in creation order.
inline QStringList shownTexts(QWidget* page)
{
    QStringList texts;
    // findChildren searches the whole tree, and isVisibleTo(page) judges visibility relative to
    // page, so this works whether or not page is on screen.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->isVisibleTo(page) && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

struct SheetsFixture : TestAppContext {
    TimePoint now() { return context().clock->now(); }

    std::int64_t keyword(std::int64_t appID, const std::string& text, const std::string& storefront = "us")
    {
        Keyword row{.appID = appID, .text = text, .storefront = storefront};
        db.write([&](Database& d) { insert(d, row); });
        // Returns the id the row carries after insert, so rank snapshots can refer to it.
        return *row.id;
    }

    // A null position records a check where the app was not ranked.
    void rank(std::int64_t keywordID, std::int64_t appID, std::optional<int> position, TimePoint at)
    {
        RankSnapshot row{.keywordID = keywordID, .appID = appID, .rank = position, .fetchedAt = at};
        db.write([&](Database& d) { insert(d, row); });
    }

    void searchTerm(std::int64_t appID, const std::string& text, std::int64_t taps, std::int64_t installs,
                    const std::string& spend, const std::string& storefront = "us")
    {
        // The day is always the UTC day two days before now, and the campaign and org ids are
        // fixed at 1.
        SearchTermDay row{.appID = appID,
                          .campaignID = 1,
                          .text = text,
                          .storefront = storefront,
                          .day = utcDayString(now() - days(2)),
                          .taps = taps,
                          .installs = installs,
                          .spend = spend,
                          .orgID = 1};
        db.write([&](Database& d) { insert(d, row); });
    }

    void adsDay(std::int64_t appID, const std::string& keywordText, TimePoint day, std::int64_t taps,
                std::int64_t installs, const std::string& storefront = "us")
    {
        // Spend is fixed at "1" and the match type at EXACT; only the day, taps, installs and
        // storefront vary.
        KeywordMetricDay row{.appID = appID,
                             .campaignID = 1,
                             .keywordText = keywordText,
                             .storefront = storefront,
                             .day = utcDayString(day),
                             .spend = "1",
                             .taps = taps,
                             .installs = installs,
                             .matchType = "EXACT",
                             .orgID = 1};
        db.write([&](Database& d) { insert(d, row); });
    }

    void release(std::int64_t appID, const std::string& version, TimePoint at)
    {
        AppVersion row{.appID = appID, .version = version, .releaseDate = at};
        db.write([&](Database& d) { insert(d, row); });
    }

    void pushed(std::int64_t appID, const std::string& locale, const std::string& field, TimePoint at)
    {
        // Previous and new values are always "old" and "new"; callers choose only the app, locale,
        // field and time.
        MetadataPushLog row{.appID = appID,
                            .locale = locale,
                            .field = field,
                            .previousValue = "old",
                            .newValue = "new",
                            .pushedAt = at};
        db.write([&](Database& d) { insert(d, row); });
    }

    // Makes the next reads of a table fail, as a damaged file would.
    void breakTable(const std::string& table)
    {
        db.write([&](Database& d) { d.execute("DROP TABLE " + table); });
    }
};

} // namespace ostrel::app::test
