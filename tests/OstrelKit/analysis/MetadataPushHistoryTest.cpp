/*
 * Checks how sent App Store Connect metadata pushes become log rows, how the newest logged push of
 * an app is found, and how a logged push turns back into a push that restores the previous values.
 * The pure functions metadataPushLogRows and restorePush are tested alone. lastMetadataPush is
 * tested against an in-memory database whose rows are written through the fixture's log helper.
 * The last test chains all three with two local helpers that model a push App Store Connect
 * accepts as sent, so a restore of a restore can be traced end to end.
 */
#include "OstrelKit/analysis/MetadataPushHistory.h"

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

using Field = ASCFieldDiff::Field;

// A time with a millisecond part, beside the whole-hour kEleven.
const TimePoint kTen = makeUTC(2024, 5, 10, 10, 0, 0, 250);
const TimePoint kEleven = makeUTC(2024, 5, 10, 11, 0);

// Builds a log row with no id, the form metadataPushLogRows returns before anything is stored.
MetadataPushLog row(std::int64_t appID, std::string locale, std::string field, std::string previous,
                    std::string next, TimePoint at)
{
    return MetadataPushLog{std::nullopt, appID, std::move(locale), std::move(field), std::move(previous),
                           std::move(next), at};
}

// Rows come out in field order (title before keywords) whatever order the fields were sent in. The
// previous value comes from the listing ("Alt", "foto"). A read-back value replaces the sent one
// only for fields it holds: title logs "NEU", keywords logs the sent "foto,bild".
TEST(MetadataPushLogRows, LogSentFieldsInFieldOrderWithTheReadBackValue)
{
    const ASCListing listing{"de-DE", "info", "ver", "Alt", "Untertitel", "foto"};
    // The first member is the list of sent fields and values; the second is the optional read-back
    // of stored values.
    const ASCPushResult result{{{Field::keywords, "foto,bild"}, {Field::title, "Neu"}},
                               ASCFieldValues{{Field::title, "NEU"}}};

    EXPECT_EQ(metadataPushLogRows(7, listing, result, kTen),
              (std::vector<MetadataPushLog>{row(7, "de-DE", "title", "Alt", "NEU", kTen),
                                            row(7, "de-DE", "keywords", "foto", "foto,bild", kTen)}));

    // Unverified: every new value is the value sent; an unchanged value is still logged.
    const ASCPushResult unverified{{{Field::subtitle, "Untertitel"}}, std::nullopt};
    EXPECT_EQ(metadataPushLogRows(7, listing, unverified, kTen),
              (std::vector<MetadataPushLog>{row(7, "de-DE", "subtitle", "Untertitel", "Untertitel", kTen)}));
    // A result with nothing sent gives no rows.
    EXPECT_TRUE(metadataPushLogRows(7, listing, ASCPushResult{}, kTen).empty());
}

// Fixture with an in-memory database and two tracked apps, so that one app's pushes can be shown
// not to leak into the other's.
class LastMetadataPushTest : public testing::Test {
protected:
    AppDatabase database = AppDatabase::inMemory();
    std::int64_t app = 0, other = 0;

    void SetUp() override
    {
        database.write([&](Database& db) {
            app = add(db, 1);
            other = add(db, 2);
        });
    }

    // insert fills the record's id, which is read back as the app's row id.
    static std::int64_t add(Database& db, std::int64_t appStoreID)
    {
        TrackedApp tracked{.appStoreID = appStoreID, .name = "App"};
        insert(db, tracked);
        return *tracked.id;
    }

    std::vector<MetadataPushLog> log(std::vector<MetadataPushLog> rows)
    {
        database.write([&](Database& db) {
            for (MetadataPushLog& logged : rows)
                insert(db, logged);
        });
        // The rows are returned after insert has set their ids, so they compare equal to what
        // lastMetadataPush reads back.
        return rows;
    }

    std::vector<MetadataPushLog> last(std::int64_t appID)
    {
        return database.read([&](Database& db) { return lastMetadataPush(db, appID); });
    }
};

// With nothing logged the result is empty. Afterwards only the rows sharing the app's latest time
// count, however they were written.
TEST_F(LastMetadataPushTest, IsEveryRowOfTheNewestPushTimeInIdOrder)
{
    EXPECT_TRUE(last(app).empty());

    // The newest push is found by its time, not by the order rows were written.
    const auto later = log({row(app, "en-US", "keywords", "a", "b", kEleven)});
    log({row(app, "en-US", "title", "A", "B", kTen), row(app, "en-US", "subtitle", "S", "T", kTen)});
    // Another app's later push must not be taken as this app's newest.
    log({row(other, "en-US", "title", "X", "Y", kEleven + std::chrono::hours(1))});
    EXPECT_EQ(last(app), later);

    // Two rows at the same newest time, in different locales, both belong to the push and come
    // back in id order.
    const auto newest = log({row(app, "fr-FR", "title", "C", "D", kEleven + std::chrono::minutes(5)),
                             row(app, "en-US", "subtitle", "E", "F", kEleven + std::chrono::minutes(5))});
    EXPECT_EQ(last(app), newest);
}

// Only the exact field names "title", "subtitle" and "keywords" are restored; "Title" and "name"
// are ignored. An empty previous value stays an empty string rather than becoming nullopt. When a
// field appears twice, the later row's previous value wins ("c").
TEST(RestorePush, WritesBackPreviousValuesOfKnownFields)
{
    EXPECT_EQ(restorePush({row(1, "en-US", "title", "Old", "New", kTen), row(1, "en-US", "subtitle", "", "Sub", kTen),
                           row(1, "en-US", "Title", "x", "y", kTen), row(1, "en-US", "name", "x", "y", kTen)}),
              (ASCMetadataPush{"Old", "", std::nullopt}));
    EXPECT_EQ(restorePush({row(1, "en-US", "keywords", "a", "b", kTen), row(1, "en-US", "keywords", "c", "d", kTen)}),
              (ASCMetadataPush{std::nullopt, std::nullopt, "c"}));
    // An empty log gives an empty push.
    EXPECT_TRUE(restorePush({}).isEmpty());
}

// What App Store Connect holds after a push: the stored values of its result.
ASCListing afterPush(ASCListing listing, const ASCPushResult& result)
{
    // Needs a read-back result, since stored is dereferenced. Any field that is neither title nor
    // subtitle is written to keywords.
    for (const auto& [field, value] : *result.stored) {
        if (field == Field::title)
            listing.name = value;
        else if (field == Field::subtitle)
            listing.subtitle = value;
        else
            listing.keywords = value;
    }
    return listing;
}

// Models a push that App Store Connect stores exactly as sent: the sent and read-back values are
// the same map.
ASCPushResult accepted(const ASCMetadataPush& push)
{
    ASCFieldValues values;
    if (push.name)
        values[Field::title] = *push.name;
    if (push.subtitle)
        values[Field::subtitle] = *push.subtitle;
    if (push.keywords)
        values[Field::keywords] = *push.keywords;
    return {values, values};
}

// Step 0 applies firstPush. Step 1 restores its previous values and gets back the original. Step 2
// restores the restore and gets firstPush's values again.
TEST_F(LastMetadataPushTest, RestoringARestoreRedoesTheOriginalPush)
{
    const ASCListing original{"en-US", "info", "ver", "Photo", "Fast edits", "photo,edit"};
    const ASCMetadataPush firstPush{"Photo Lab", std::nullopt, "photo,filter"};

    // Push, log, restore, log, restore again: each step through the same log as a real push.
    ASCListing live = original;
    ASCMetadataPush next = firstPush;
    std::vector<ASCListing> seen;
    for (int step = 0; step < 3; ++step) {
        const ASCPushResult result = accepted(next);
        // Each step is a minute later than the last, so last(app) picks the push just logged.
        log(metadataPushLogRows(app, live, result, kTen + std::chrono::minutes(step)));
        live = afterPush(live, result);
        seen.push_back(live);
        next = restorePush(last(app));
    }
    EXPECT_EQ(seen[0], (ASCListing{"en-US", "info", "ver", "Photo Lab", "Fast edits", "photo,filter"}));
    EXPECT_EQ(seen[1], original);
    EXPECT_EQ(seen[2], seen[0]);
    // The push after step 2 restores name and keywords to the original. Subtitle was never pushed,
    // so it stays unset.
    EXPECT_EQ(next, (ASCMetadataPush{"Photo", std::nullopt, "photo,edit"}));
}

} // namespace
