/*
 * Checks the reviews sheet end to end. ReviewsSheet::summaryLine and
 * ReviewRowDelegate::wrappedLines are tested as plain functions; the other tests build whole
 * sheets on a TestAppContext database that Fixture seeds with reviews. Each sheet test builds a
 * ReviewsSheet from Fixture::context(), whose FakeClock pins every age to kNow, shows it, and then
 * waits with QTRY_VERIFY for isLoaded(), since the reviews arrive only after show. The helpers
 * subtitle, face and cell read the header line, the page of the "reviewsArea" stack and model
 * data. The tests expect page 0 before loading, page 1 for no rows or a failed read, and page 2
 * for the list.
 */
#include "OstrelApp/sheets/ReviewsSheet.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/sheets/ReviewListModel.h"
#include "OstrelApp/sheets/ReviewRowDelegate.h"
#include "OstrelApp/sheets/SheetHeader.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Record.h"
#include "tests/OstrelApp/sheets/SheetsFixture.h"
#include "tests/OstrelApp/support/TestAppContext.h"
#include "tests/support/Prerequisites.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>

#include <fmt/format.h>

#include <clocale>
#include <string>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::TestAppContext;

// Lets ReviewSummary travel in a QVariant, which QTest::addColumn and QFETCH in summaryLine need.
Q_DECLARE_METATYPE(ostrel::ReviewSummary)

namespace {

// The clock every sheet of these tests reads.
const TimePoint kNow{std::chrono::hours(24 * 365 * 55)};

// Owns one app database with a single tracked app, "Sleep Sounds"; every seeded review belongs to
// its id.
struct Fixture {
    TestAppContext app;
    TrackedApp tracked = app.addApp("Sleep Sounds", true, 1002);

    // Hands out the app's context with its clock swapped for a FakeClock at kNow, so "new this
    // week", "yesterday" and "3 weeks ago" are measured from a fixed instant.
    AppContext context()
    {
        AppContext c = app.context();
        c.clock = std::make_shared<FakeClock>(kNow);
        return c;
    }

    // Inserts one review of the tracked app. Title and body are derived from id ("r7" gives "Title
    // r7"), which is how tests find rows through TitleRole. fetchedAt is always kNow, so only
    // updatedAt orders and ages reviews.
    void addReview(const std::string& id, int rating, TimePoint updatedAt, const std::string& storefront = "us",
                   std::optional<std::string> version = std::nullopt, const std::string& author = "Ann")
    {
        Review review;
        review.appID = *tracked.id;
        review.storefront = storefront;
        review.reviewID = id;
        review.author = author;
        review.rating = rating;
        review.title = "Title " + id;
        review.body = "Body of " + id;
        review.version = std::move(version);
        review.updatedAt = updatedAt;
        review.fetchedAt = kNow;
        app.db.write([&](Database& d) { insert(d, review); });
    }
};

// The header's subtitle, or an empty string when it has none.
QString subtitle(const ReviewsSheet& sheet)
{
    return sheet.findChild<SheetHeader*>()->subtitle().value_or(QString());
}

// Index of the page currently shown in the "reviewsArea" stack.
int face(const ReviewsSheet& sheet)
{
    return sheet.findChild<QStackedWidget*>(QStringLiteral("reviewsArea"))->currentIndex();
}

// Data for role at column 0 of the given row of the sheet's model.
QVariant cell(const ReviewsSheet& sheet, int row, int role)
{
    return sheet.model()->index(row, 0).data(role);
}

} // namespace

class ReviewsSheetTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a summary (count, average, new this week) with the line expected. A zero new
    // count leaves off the "new this week" part, and a zero count gives the general line instead.
    void summaryLine_data()
    {
        QTest::addColumn<ReviewSummary>("summary");
        QTest::addColumn<QString>("line");
        QTest::addRow("no reviews") << ReviewSummary{0, 0, 0}
                                    << QStringLiteral("Newest reviews from every storefront you track.");
        QTest::addRow("none new") << ReviewSummary{12, 4.26, 0}
                                  << QStringLiteral("\u2605 4.3 average \u00B7 12 reviews");
        QTest::addRow("three new") << ReviewSummary{12, 4.26, 3}
                                   << QStringLiteral("\u2605 4.3 average \u00B7 12 reviews \u00B7 3 new this week");
        QTest::addRow("one review") << ReviewSummary{1, 5, 1}
                                    << QStringLiteral("\u2605 5.0 average \u00B7 1 reviews \u00B7 1 new this week");
        // One decimal as printf rounds: an exact tie goes to the even digit.
        QTest::addRow("tie rounds down to even")
            << ReviewSummary{4, 4.25, 0} << QStringLiteral("\u2605 4.2 average \u00B7 4 reviews");
        QTest::addRow("tie rounds up to even")
            << ReviewSummary{4, 4.75, 0} << QStringLiteral("\u2605 4.8 average \u00B7 4 reviews");
        // 13/3 is 4.333…, well away from a tie, so it rounds to 4.3.
        QTest::addRow("a third") << ReviewSummary{3, 13.0 / 3, 0}
                                 << QStringLiteral("\u2605 4.3 average \u00B7 3 reviews");
    }

    // The average keeps its decimal point whatever the process locale says.
    void summaryLine()
    {
        QFETCH(ReviewSummary, summary);
        QFETCH(QString, line);
        // Copied into a std::string because the pointer setlocale returns can be overwritten by
        // the next setlocale call.
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        // Tries a comma-decimal locale. If it can't be set, the old one is put back at once and
        // OSTREL_QTEST_NEEDS gates the test on it.
        const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (!german)
            std::setlocale(LC_ALL, previous.c_str());
        OSTREL_QTEST_NEEDS(german, "the de_DE.UTF-8 locale (scripts/install-deps makes it)");
        const QString made = ReviewsSheet::summaryLine(summary);
        // The previous locale is restored before QCOMPARE, which returns from the test on a
        // mismatch and would otherwise leave the German locale in place for later tests.
        std::setlocale(LC_ALL, previous.c_str());
        QCOMPARE(made, line);
    }

    // Titles and bodies keep to their line limits and say so with an ellipsis when cut.
    void wrappedLinesKeepToTheirLimit()
    {
        const QFont font = uiFont(12);
        // The column width is the advance of a sample phrase in uiFont(12), so the wrap limit
        // follows the font rather than a fixed pixel count.
        const qreal width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("a fairly narrow column"));
        // Empty text gives no lines at all, and an embedded newline always starts a new line.
        QCOMPARE(ReviewRowDelegate::wrappedLines(QString(), font, width, 2), QStringList());
        QCOMPARE(ReviewRowDelegate::wrappedLines(QStringLiteral("short"), font, width, 2), QStringList{"short"});
        QCOMPARE(ReviewRowDelegate::wrappedLines(QStringLiteral("one\ntwo"), font, width, 2),
                 (QStringList{"one", "two"}));

        // Sixty repetitions are far more than six lines of this width hold. The output is
        // therefore cut to exactly six lines, the last ending with the ellipsis, and every line,
        // ellipsis included, must still fit the width.
        const QString longText = QStringLiteral("words ").repeated(60);
        const QStringList six = ReviewRowDelegate::wrappedLines(longText, font, width, 6);
        QCOMPARE(six.size(), 6);
        QVERIFY(six.last().endsWith(QChar(0x2026)));
        for (const QString& line : six)
            QVERIFY(QFontMetricsF(font).horizontalAdvance(line) <= width);
        // Cut at a line break, the last line still ends with the ellipsis.
        const QStringList cut = ReviewRowDelegate::wrappedLines(QStringLiteral("one\ntwo\nthree"), font, width, 2);
        QCOMPARE(cut.size(), 2);
        QCOMPARE(cut.first(), QStringLiteral("one"));
        QVERIFY(cut.last().startsWith(QStringLiteral("two")) && cut.last().endsWith(QChar(0x2026)));
    }

    void anAppWithoutReviewsShowsTheEmptyFace()
    {
        Fixture fx;
        ReviewsSheet sheet(fx.context(), fx.tracked);
        // The header title is set at construction, before anything loads.
        QCOMPARE(sheet.findChild<SheetHeader*>()->title(), QStringLiteral("Sleep Sounds: Reviews"));
        sheet.show();
        // Right after show the read hasn't arrived, so page 0 shows. Once loaded with no reviews,
        // page 1 shows the empty texts under the general subtitle.
        QVERIFY(!sheet.isLoaded());
        QCOMPARE(face(sheet), 0);
        QTRY_VERIFY(sheet.isLoaded());
        QCOMPARE(face(sheet), 1);
        QCOMPARE(subtitle(sheet), QStringLiteral("Newest reviews from every storefront you track."));
        QCOMPARE(ostrel::app::test::shownTexts(sheet.findChild<QWidget*>(QStringLiteral("reviewsEmpty"))),
                 (QStringList{"No reviews collected yet.",
                              "Reviews sync in the background across the countries you track."}));
    }

    // The list holds the newest 200; the summary counts all of them.
    void listsTheNewest200UnderASummaryOfAll()
    {
        Fixture fx;
        // Ratings cycle through 1 to 5, fifty of each, so the average is 3.0. All reviews are
        // about 30 days old, review i newer by i minutes, so none counts as new and the newest 200
        // run from r249 down to r50.
        for (int i = 0; i < 250; ++i)
            fx.addReview(fmt::format("r{}", i), 1 + i % 5,
                         kNow - std::chrono::hours(24 * 30) + std::chrono::minutes(i));
        ReviewsSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());
        QCOMPARE(face(sheet), 2);
        QCOMPARE(sheet.model()->rowCount(), 200);
        QCOMPARE(cell(sheet, 0, ReviewListModel::TitleRole).toString(), QStringLiteral("Title r249"));
        QCOMPARE(cell(sheet, 199, ReviewListModel::TitleRole).toString(), QStringLiteral("Title r50"));
        QCOMPARE(subtitle(sheet), QStringLiteral("\u2605 3.0 average \u00B7 250 reviews"));
        // Rows are laid out one under another, each as tall as its card.
        const auto* list = sheet.findChild<QListView*>(QStringLiteral("reviewList"));
        const QRect first = list->visualRect(sheet.model()->index(0, 0));
        const QRect second = list->visualRect(sheet.model()->index(1, 0));
        QVERIFY(first.height() > 60);
        // QRect::bottom() is top() + height() - 1, so a bottom + 1 equal to the next top means no
        // gap or overlap between cards.
        QCOMPARE(second.top(), first.bottom() + 1);
    }

    // Seven days to the second is still new, one second more is not; the summary counts alike.
    void newMeansAtMostSevenDaysOld()
    {
        Fixture fx;
        // 604800 seconds is 7 × 86400, exactly seven days; the second review is one second past
        // that.
        fx.addReview("edge", 5, kNow - std::chrono::seconds(604800));
        fx.addReview("older", 4, kNow - std::chrono::seconds(604801));
        ReviewsSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());
        QCOMPARE(cell(sheet, 0, ReviewListModel::TitleRole).toString(), QStringLiteral("Title edge"));
        QCOMPARE(cell(sheet, 0, ReviewListModel::IsNewRole).toBool(), true);
        QCOMPARE(cell(sheet, 1, ReviewListModel::IsNewRole).toBool(), false);
        // (5 + 4) / 2 gives 4.5, and only "edge" counts as new.
        QCOMPARE(subtitle(sheet), QStringLiteral("\u2605 4.5 average \u00B7 2 reviews \u00B7 1 new this week"));
    }

    void rowsShowMarketDateAuthorAndVersion()
    {
        Fixture fx;
        // Rows run newest first: row 0 is "versioned", 30 hours old, which reads "yesterday", and
        // row 1 is "plain", 21 days old, which reads "3 weeks ago".
        fx.addReview("versioned", 3, kNow - std::chrono::hours(30), "de", "2.1", "Max");
        fx.addReview("plain", 9, kNow - std::chrono::hours(24 * 21), "zz");
        ReviewsSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());

        QCOMPARE(cell(sheet, 0, ReviewListModel::RatingRole).toInt(), 3);
        QCOMPARE(cell(sheet, 0, ReviewListModel::FlagRole).toString(), QStringLiteral("\U0001F1E9\U0001F1EA"));
        QCOMPARE(cell(sheet, 0, ReviewListModel::MarketNameRole).toString(), QStringLiteral("Germany"));
        QCOMPARE(cell(sheet, 0, ReviewListModel::DateTextRole).toString(), QStringLiteral("yesterday"));
        QCOMPARE(cell(sheet, 0, ReviewListModel::AuthorRole).toString(), QStringLiteral("Max"));
        QCOMPARE(cell(sheet, 0, ReviewListModel::VersionTextRole).toString(), QStringLiteral("\u00B7 v2.1"));

        // A market outside the table: white flag, upper-cased code; no version, no version text.
        QCOMPARE(cell(sheet, 1, ReviewListModel::FlagRole).toString(), QStringLiteral("\U0001F3F3\uFE0F"));
        QCOMPARE(cell(sheet, 1, ReviewListModel::MarketNameRole).toString(), QStringLiteral("ZZ"));
        QCOMPARE(cell(sheet, 1, ReviewListModel::DateTextRole).toString(), QStringLiteral("3 weeks ago"));
        QCOMPARE(cell(sheet, 1, ReviewListModel::VersionTextRole).toString(), QString());
    }

    // Loaded once per opening: what arrives while it is open shows the next time it opens.
    void loadsOncePerOpening()
    {
        Fixture fx;
        fx.addReview("first", 5, kNow - std::chrono::hours(1));
        ReviewsSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());
        // Added after the first load finished; the sheet must not pick it up while it stays open.
        fx.addReview("second", 4, kNow - std::chrono::minutes(5));
        // Whatever the sheet might have started has ended and delivered.
        QThreadPool::globalInstance()->waitForDone();
        // Delivers any queued results from those threads to the sheet before the row count is
        // read.
        QCoreApplication::processEvents();
        QCOMPARE(sheet.model()->rowCount(), 1);

        // Closing with Done and calling open() again starts a fresh read, which now sees both
        // reviews.
        sheet.findChild<QPushButton*>(QStringLiteral("done"))->click();
        QVERIFY(sheet.isHidden());
        sheet.open();
        QTRY_VERIFY(sheet.isLoaded());
        QCOMPARE(sheet.model()->rowCount(), 2);
    }

    // A failed read shows its reason and only that: "No reviews collected yet." would be untrue.
    void aFailedReadShowsOnlyTheReason()
    {
        Fixture fx;
        fx.addReview("lost", 5, kNow - std::chrono::hours(1));
        // Dropping the table makes the sheet's read fail while the app row remains.
        fx.app.db.write([](Database& d) { d.execute("DROP TABLE review"); });
        ReviewsSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());
        // The failure uses the same page as the empty state. shownTexts proves the error text is
        // the only text on it, and the subtitle falls back to the no-reviews line.
        QCOMPARE(face(sheet), 1);
        QVERIFY(sheet.loadError());
        QVERIFY(sheet.loadError()->startsWith(QStringLiteral("Couldn't load: ")));
        QVERIFY(sheet.loadError()->contains(QStringLiteral("review")));
        auto* page = sheet.findChild<QStackedWidget*>(QStringLiteral("reviewsArea"))->currentWidget();
        QCOMPARE(ostrel::app::test::shownTexts(page), QStringList{*sheet.loadError()});
        QCOMPARE(subtitle(sheet), QStringLiteral("Newest reviews from every storefront you track."));
    }

    void escapeClosesTheSheet()
    {
        Fixture fx;
        ReviewsSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        // Waits until the window is exposed so the key click reaches a mapped window.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(sheet.isHidden());
    }
};

QTEST_MAIN(ReviewsSheetTest)
#include "ReviewsSheetTest.moc"
