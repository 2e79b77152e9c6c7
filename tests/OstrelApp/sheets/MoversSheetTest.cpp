/*
 * Checks the movers sheet, which lists how the own app's keywords moved in a chosen period, losses
 * first and then gains. MoversFixture seeds rank checks both before and inside the windows.
 * openSheet polls isLoaded, and shown() flattens the scroll area's layout into text lines so that
 * whole lists can be compared. Other tests switch the period picker, probe the version and
 * stale-baseline lookups on an altered copy of a move, break a table to force a load error, and
 * open the sheet from the main window.
 */
#include "OstrelApp/sheets/MoversSheet.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/mainwindow/Sidebar.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelApp/sheets/MoveRowView.h"
#include "OstrelApp/sheets/SegmentedPicker.h"
#include "tests/OstrelApp/sheets/SheetsFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

namespace {

// The own app's keywords with checks before and inside the windows, a competitor's move (never
// listed) and nothing else.
struct MoversFixture : SheetsFixture {
    TrackedApp mine = addApp("Sleep Sounds", true, 500);
    TrackedApp rival = addApp("Calm Waves", false, 600);

    MoversFixture()
    {
        // Every keyword's latest check is an hour ago, inside any window.
        const TimePoint latest = now() - hours(1);
        // Adds one own-app keyword and records a rank check for each time and position; a nullopt
        // position records a check where the app was unranked.
        const auto checks = [&](const char* text, const char* storefront,
                                std::initializer_list<std::pair<TimePoint, std::optional<int>>> ranks) {
            const std::int64_t id = keyword(*mine.id, text, storefront);
            for (const auto& [at, position] : ranks)
                rank(id, *mine.id, position, at);
        };
        // The 10-day-old baseline lies before the 7-day window, so in that period the row carries
        // a stale-baseline note; in the 30-day period it does not.
        checks("rain sounds", "us", {{now() - days(10), 12}, {latest, 5}});
        checks("white noise", "us", {{now() - days(3), 5}, {latest, 12}});
        checks("sleep aid", "gb", {{now() - days(3), std::nullopt}, {latest, 150}});
        // Ranked, then unranked: listed as off chart under losses.
        checks("fan noise", "us", {{now() - days(3), 5}, {latest, std::nullopt}});
        // Over 7 days the move runs from the 20-day-old #60, giving +10; over 30 days it runs from
        // the 40-day-old #90, giving +40. Both baselines are older than their window, so both show
        // a note.
        checks("ocean", "us", {{now() - days(40), 90}, {now() - days(20), 60}, {latest, 50}});
        // The competitor's jump from 90 to 1 must never show, because only the own app's keywords
        // are listed.
        const std::int64_t theirs = keyword(*rival.id, "rain sounds");
        rank(theirs, *rival.id, 90, now() - days(3));
        rank(theirs, *rival.id, 1, latest);
    }
};

std::unique_ptr<MoversSheet> openSheet(SheetsFixture& app)
{
    // Polls isLoaded for up to 5 seconds instead of waiting on a signal; a timeout only warns.
    auto sheet = std::make_unique<MoversSheet>(app.context());
    sheet->show();
    if (!QTest::qWaitFor([&] { return sheet->isLoaded(); }, 5000))
        qWarning("the movers sheet did not load");
    return sheet;
}

QWidget* currentPage(MoversSheet& sheet)
{
    return sheet.findChild<QStackedWidget*>(QStringLiteral("content"))->currentWidget();
}

// What the list shows, top to bottom: "TITLE count +extra" for headers, "keyword delta" for rows.
QStringList shown(MoversSheet& sheet)
{
    QStringList lines;
    QLayout* layout = sheet.findChild<QScrollArea*>(QStringLiteral("moves"))->widget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // Layout items without a widget, such as spacing, are skipped.
        QWidget* item = layout->itemAt(i)->widget();
        if (!item)
            continue;
        // Anything that is not a MoveRowView is read as a section header with title and count
        // labels; its top contents margin is the extra room above it.
        if (auto* row = qobject_cast<MoveRowView*>(item)) {
            QString line = row->findChild<QLabel*>(QStringLiteral("moveKeyword"))->text() + " "
                + row->findChild<QLabel*>(QStringLiteral("moveDelta"))->text();
            if (auto* stale = row->findChild<QLabel*>(QStringLiteral("moveStaleBaseline")))
                line += " (" + stale->text() + ")";
            lines << line;
        } else {
            lines << item->findChild<QLabel*>(QStringLiteral("sectionTitle"))->text() + " "
                    + item->findChild<QLabel*>(QStringLiteral("sectionCount"))->text() + " +"
                    + QString::number(item->layout()->contentsMargins().top());
        }
    }
    return lines;
}

QAbstractButton* segment(MoversSheet& sheet, const QString& text)
{
    // Returns null when no segment has this text.
    for (QAbstractButton* button : sheet.findChild<SegmentedPicker*>()->segments())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class MoversSheetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useUSEnglishInUTC(); }

    void listsLossesThenGainsBiggestFirst()
    {
        MoversFixture app;
        auto sheet = openSheet(app);
        // In both sections, new or off-chart rows come first, then the others by size. The
        // competitor's move is absent, and stale rows name their baseline day.
        QCOMPARE(shown(*sheet),
                 (QStringList{
                     "LOSING GROUND 2 +0",
                     "fan noise off chart",
                     "white noise -7",
                     "GAINING 3 +8",
                     "sleep aid new",
                     "ocean +10 (since Nov 28)",
                     "rain sounds +7 (since Dec 8)",
                 }));
        QVERIFY(!sheet->loadError());
    }

    void onlyGainsStartWithoutExtraRoom()
    {
        SheetsFixture app;
        const TrackedApp mine = app.addApp("Sleep Sounds", true, 500);
        const std::int64_t id = app.keyword(*mine.id, "nap");
        // One gain and no losses: the single header gets no extra room, +0 rather than +8.
        app.rank(id, *mine.id, 40, app.now() - days(2));
        app.rank(id, *mine.id, 20, app.now() - hours(1));
        auto sheet = openSheet(app);
        QCOMPARE(shown(*sheet), (QStringList{"GAINING 1 +0", "nap +20"}));
    }

    void aNewPeriodReadsAgainAndKeepsTheRowsMeanwhile()
    {
        MoversFixture app;
        auto sheet = openSheet(app);
        // days() changes at once while the new read runs, and the list page stays up instead of
        // switching to the empty state.
        QTest::mouseClick(segment(*sheet, "30 days"), Qt::LeftButton);
        QCOMPARE(sheet->days(), 30);
        QCOMPARE(currentPage(*sheet)->objectName(), QStringLiteral("moves"));
        // Over 30 days ocean measures from #90, giving +40, while the 10-day-old check for rain
        // sounds now falls inside the window, so its note goes.
        QTRY_COMPARE(shown(*sheet),
                     (QStringList{
                         "LOSING GROUND 2 +0",
                         "fan noise off chart",
                         "white noise -7",
                         "GAINING 3 +8",
                         "sleep aid new",
                         "ocean +40 (since Nov 8)",
                         "rain sounds +7",
                     }));
    }

    void releaseAndBaselineNotesAtTheirBoundaries()
    {
        SheetsFixture app;
        const TrackedApp mine = app.addApp("Sleep Sounds", true, 500);
        const TimePoint now = app.now();
        const std::int64_t id = app.keyword(*mine.id, "nap");
        app.rank(id, *mine.id, 40, now - days(10));
        app.rank(id, *mine.id, 20, now - hours(1));
        // The releases sit 9 days, 5 days, 4 days and 1 hour back, against the default 7-day
        // window.
        app.release(*mine.id, "1.0", now - days(9)); // before the window: never loaded
        app.release(*mine.id, "1.1", now - days(5));
        app.release(*mine.id, "1.2", now - days(4));
        app.release(*mine.id, "1.3", now - hours(1));
        auto sheet = openSheet(app);

        // Copies the loaded move and swaps in two times, so version and staleBaseline can be
        // probed on chosen spans.
        const auto between = [&](TimePoint previous, TimePoint next) {
            KeywordMove move = sheet->moves().at(0);
            move.previousAt = previous;
            move.newAt = next;
            return move;
        };
        using Version = std::optional<QString>;
        // In the span after previousAt up to and including newAt, the loaded releases are 1.1, 1.2
        // and 1.3, and the earliest, 1.1, is expected; 1.0 is never read.
        QCOMPARE(sheet->version(between(now - days(10), now - hours(1))), Version("1.1"));
        QCOMPARE(sheet->version(between(now - days(5), now - days(4))), Version("1.2")); // at newAt, not at previousAt
        // A release exactly at previousAt does not count.
        QCOMPARE(sheet->version(between(now - days(4), now - days(2))), Version());
        // Only 1.0 falls in this span, and it was never loaded.
        QCOMPARE(sheet->version(between(now - days(30), now - days(6))), Version());

        const TimePoint windowStart = now - days(7);
        // A baseline exactly at the window start is not stale; one second earlier it is.
        QCOMPARE(sheet->staleBaseline(between(windowStart, now)), Version());
        QCOMPARE(sheet->staleBaseline(between(windowStart - seconds(1), now)), Version("since Dec 10"));

        auto* row = sheet->findChild<MoveRowView*>();
        // The listed row picks up 1.1, matching the first lookup.
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("moveVersion"))->text(), QStringLiteral("v1.1"));
    }

    void nothingMovedNamesThePeriod()
    {
        SheetsFixture app;
        app.addApp("Sleep Sounds", true, 500);
        auto sheet = openSheet(app);
        QCOMPARE(currentPage(*sheet)->objectName(), QStringLiteral("emptyState"));
        auto* title = sheet->findChild<QLabel*>(QStringLiteral("emptyTitle"));
        // The empty-state title names the selected period and follows the picker.
        QCOMPARE(title->text(), QStringLiteral("Nothing moved in the last 7 days."));
        QTest::mouseClick(segment(*sheet, "30 days"), Qt::LeftButton);
        QTRY_COMPARE(title->text(), QStringLiteral("Nothing moved in the last 30 days."));
        // With no failure, the error text stays hidden.
        QVERIFY(sheet->findChild<ErrorText*>(QStringLiteral("loadError"))->isHidden());
    }

    // The reason alone: "Nothing moved" would pass the failure off as a quiet week.
    void aFailedReadShowsOnlyTheReason()
    {
        MoversFixture app;
        // Breaking the rank table fails the read, even though the fixture has moves.
        app.breakTable("rankSnapshot");
        auto sheet = openSheet(app);
        QCOMPARE(currentPage(*sheet)->objectName(), QStringLiteral("emptyState"));
        auto* error = sheet->findChild<ErrorText*>(QStringLiteral("loadError"));
        QVERIFY(error->isVisible());
        QVERIFY(error->message()->startsWith(QStringLiteral("Couldn't load: ")));
        QVERIFY(error->message()->contains(QStringLiteral("rankSnapshot")));
        // The empty page shows nothing but the error message.
        QCOMPARE(shownTexts(currentPage(*sheet)), QStringList{*error->message()});
    }

    void theMainWindowOpensItFromMovementAndCtrlM()
    {
        MoversFixture app;
        MainWindow window(app.context());
        // The window opens the sheet through this factory.
        window.setMoversSheetFactory(MoversSheet::factory(app.context()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The sidebar's movement button opens the sheet as window-modal.
        QTest::mouseClick(window.sidebar()->findChild<QAbstractButton*>(QStringLiteral("movement")), Qt::LeftButton);
        auto* sheet = qobject_cast<MoversSheet*>(window.moversSheet());
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QTRY_COMPARE(sheet->moves().size(), std::size_t(5));
        // moversSheet() returns null once the sheet has closed.
        QTest::keyClick(sheet, Qt::Key_Return); // Done is the default
        QTRY_VERIFY(!window.moversSheet());

        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Ctrl+M opens a new sheet once the window is active again.
        QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
        QTRY_VERIFY(qobject_cast<MoversSheet*>(window.moversSheet()));
    }
};

QTEST_MAIN(MoversSheetTest)
#include "MoversSheetTest.moc"
