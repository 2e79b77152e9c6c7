/*
 * Tests the sheet that adds a tracked app. Typing restarts a 300 ms debounce timer named
 * searchDebounce; when it fires, the sheet calls the App Store search endpoint, or the lookup
 * endpoint for a numeric term, through the context's FakeHttpClient off the GUI thread. Replies
 * fill result buttons, and a click or a keyboard pick writes a TrackedApp to the database and
 * accepts the dialog. Further tests cover stale replies, failed searches, failed adds, focus order
 * and keys. The Sheet helper shows the dialog and finds the field and timer by object name, and
 * endPause cuts the pending wait to zero.
 */
#include "OstrelApp/mainwindow/AddAppSheet.h"
#include "OstrelApp/design/ToggleSwitch.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelKit/store/Query.h"
#include "tests/OstrelApp/support/FocusCheck.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <future>
#include <memory>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::appStoreReply;
using ostrel::app::test::httpReply;
using ostrel::app::test::TestAppContext;
using ostrel::test::FakeHttpClient;

// Registers the optional id with the meta-type system so QTest can hold it in a data column.
Q_DECLARE_METATYPE(std::optional<std::int64_t>)

namespace {

// Builds a search result holding only the fields the sheet shows or stores; artwork and bundle
// stay unset unless given.
SearchResult result(std::int64_t id, const char* name, std::optional<std::string> art512 = std::nullopt,
                    std::optional<std::string> art100 = std::nullopt, std::optional<std::string> bundle = std::nullopt)
{
    SearchResult r;
    r.trackId = id;
    r.trackName = name;
    r.artworkUrl512 = std::move(art512);
    r.artworkUrl100 = std::move(art100);
    r.bundleId = std::move(bundle);
    return r;
}

// Returns the first value of the named query parameter, or an empty string when it is absent.
std::string query(const FakeHttpClient::Request& request, const std::string& name)
{
    for (const auto& [key, value] : request.url.queryItems())
        if (key == name)
            return value;
    return {};
}

// Holds requests back until released; released at the latest when it goes, so a failing check
// never leaves a worker waiting.
struct Gate {
    // Guarded by isOpen, the promise is set at most once, since a second set_value would throw.
    std::promise<void> promise;
    // A shared_future can be copied into every handler copy and waited on from several threads at
    // once.
    std::shared_future<void> opened = promise.get_future().share();
    bool isOpen = false;
    void open()
    {
        if (!isOpen) {
            isOpen = true;
            promise.set_value();
        }
    }
    ~Gate() { open(); }
};

struct Sheet {
    // The child widgets are found by object name, so renaming them in the sheet leaves these
    // pointers null.
    explicit Sheet(TestAppContext& app, bool asCompetitor = false) : sheet(app.context(), asCompetitor)
    {
        sheet.show();
        field = sheet.findChild<QLineEdit*>(QStringLiteral("search"));
        debounce = sheet.findChild<QTimer*>(QStringLiteral("searchDebounce"));
    }

    // Lets the pending pause end now instead of after 0.3 s.
    void endPause()
    {
        QVERIFY(debounce->isActive());
        // Setting the interval on an active QTimer restarts it, so with zero the search fires at
        // the next event-loop turn. The check first requires a pending pause, meaning the term was
        // long enough to search.
        debounce->setInterval(0);
    }

    QString hint() const { return sheet.findChild<QLabel*>(QStringLiteral("resultsHint"))->text(); }
    bool showsHint() const
    {
        // Index 1 is the page that holds the hint text and the search error.
        return sheet.findChild<QStackedWidget*>(QStringLiteral("resultsArea"))->currentIndex() == 1;
    }
    QList<QAbstractButton*> rows() const
    {
        // Each match is a button named "result", listed in reply order.
        return sheet.findChildren<QAbstractButton*>(QStringLiteral("result"));
    }

    AddAppSheet sheet;
    QLineEdit* field;
    QTimer* debounce;
};

} // namespace

class AddAppSheetTest : public QObject {
    Q_OBJECT
private slots:
    void numericTermsAreIds_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<std::optional<std::int64_t>>("id");
        // An optional sign is accepted, even "-7". The whole string must parse and must fit 64
        // bits: INT64_MAX passes, and one more yields no id.
        QTest::addRow("ten digits") << "1234567890" << std::optional<std::int64_t>(1234567890);
        QTest::addRow("plus sign") << "+42" << std::optional<std::int64_t>(42);
        QTest::addRow("minus sign") << "-7" << std::optional<std::int64_t>(-7);
        QTest::addRow("largest") << "9223372036854775807" << std::optional<std::int64_t>(INT64_MAX);
        QTest::addRow("beyond 64 bits") << "9223372036854775808" << std::optional<std::int64_t>();
        QTest::addRow("digits and letters") << "123abc" << std::optional<std::int64_t>();
        QTest::addRow("sign alone") << "+" << std::optional<std::int64_t>();
        QTest::addRow("two signs") << "+-1" << std::optional<std::int64_t>();
        QTest::addRow("inner space") << "12 34" << std::optional<std::int64_t>();
        // Only ASCII digits count, so full-width digits give no id.
        QTest::addRow("full-width digits") << QStringLiteral("\uFF11\uFF12") << std::optional<std::int64_t>();
    }

    void numericTermsAreIds()
    {
        QFETCH(QString, term);
        QFETCH(std::optional<std::int64_t>, id);
        QCOMPARE(AddAppSheet::appStoreID(term.toStdString()), id);
    }

    void typingWithinThePauseSendsOneSearch()
    {
        TestAppContext app;
        app.http->setHandler([](const FakeHttpClient::Request&) {
            return httpReply(appStoreReply({result(1, "Alpha"), result(2, "Beta")}));
        });
        Sheet s(app);
        QCOMPARE(s.debounce->interval(), 300);

        // Typing in two bursts inside the pause just restarts the timer, so no request goes out
        // before endPause.
        QTest::keyClicks(s.field, QStringLiteral("ab"));
        QTest::keyClicks(s.field, QStringLiteral("c"));
        QCOMPARE(app.http->requestCount(), 0u);
        s.endPause();
        QTRY_COMPARE(s.rows().size(), 2);

        QCOMPARE(app.http->requestCount(), 1u);
        const auto request = app.http->requests().front();
        QCOMPARE(request.url.path(), std::string("/search"));
        QCOMPARE(query(request, "term"), std::string("abc"));
        QCOMPARE(query(request, "country"), std::string("us"));
        // Searches ask the US store for at most 12 results.
        QCOMPARE(query(request, "limit"), std::string("12"));
        QCOMPARE(s.rows().at(0)->findChild<QLabel*>(QStringLiteral("resultName"))->text(), QStringLiteral("Alpha"));
        QCOMPARE(s.rows().at(1)->findChild<QLabel*>(QStringLiteral("resultId"))->text(), QStringLiteral("2"));
    }

    void anOlderReplyArrivingLastIsIgnored()
    {
        Gate first;
        TestAppContext app;
        app.http->setHandler([opened = first.opened](const FakeHttpClient::Request& request) {
            if (query(request, "term") == "abc") {
                // The first search blocks until the gate opens, so the second search's reply
                // arrives first.
                opened.wait();
                return httpReply(appStoreReply({result(1, "Old")}));
            }
            return httpReply(appStoreReply({result(2, "New")}));
        });
        Sheet s(app);

        QTest::keyClicks(s.field, QStringLiteral("abc"));
        s.endPause();
        QTRY_COMPARE(app.http->requestCount(), 1u);
        QVERIFY(s.sheet.isSearching());
        // Typing while the first request is pending starts a second search; only the newest reply
        // may fill the results.
        QTest::keyClicks(s.field, QStringLiteral("d"));
        s.endPause();
        QTRY_COMPARE(s.sheet.results().size(), std::size_t(1));
        QCOMPARE(s.sheet.results().front().trackName, std::string("New"));
        QVERIFY(!s.sheet.isSearching());

        first.open();
        // Waiting on the global pool lets the blocked request finish and post its old reply, which
        // processEvents delivers; the results must stay "New".
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(s.sheet.results().front().trackName, std::string("New"));
        QVERIFY(!s.sheet.isSearching());
    }

    void aNumericIdIsLookedUp()
    {
        TestAppContext app;
        app.http->setHandler([](const FakeHttpClient::Request&) {
            return httpReply(appStoreReply({result(1234567890, "Found")}));
        });
        Sheet s(app);
        // The leading blank and trailing tab are trimmed before the digit check, so this becomes a
        // lookup of 1234567890.
        QTest::keyClicks(s.field, QStringLiteral(" +1234567890\t"));
        s.endPause();
        QTRY_COMPARE(s.rows().size(), 1);
        const auto request = app.http->requests().front();
        QCOMPARE(request.url.path(), std::string("/lookup"));
        QCOMPARE(query(request, "id"), std::string("1234567890"));
        QCOMPARE(query(request, "country"), std::string("us"));
    }

    // The area always says why it is empty; short terms fetch nothing.
    void emptyAreaHints()
    {
        Gate gate;
        TestAppContext app;
        app.http->setHandler([opened = gate.opened](const FakeHttpClient::Request&) {
            opened.wait();
            return httpReply(appStoreReply({}));
        });
        Sheet s(app);
        QVERIFY(s.showsHint());
        QCOMPARE(s.hint(), QStringLiteral("Start typing to search the App Store."));

        // A single letter, blanks alone, and one letter inside blanks are too short after
        // trimming: no pause starts and the hint reads "No results.".
        for (const QString& text : {QStringLiteral("a"), QStringLiteral("   "), QStringLiteral(" b ")}) {
            s.field->setText(text);
            QVERIFY(!s.debounce->isActive());
            QCOMPARE(s.hint(), QStringLiteral("No results."));
        }
        QCOMPARE(app.http->requestCount(), 0u);

        s.field->setText(QStringLiteral("broken"));
        s.endPause();
        // QTRY, because the searching state is set only when the timer fires inside the event
        // loop.
        QTRY_VERIFY(s.sheet.isSearching());
        QCOMPARE(s.hint(), QStringLiteral("Searching\u2026"));
        gate.open();
        QTRY_VERIFY(!s.sheet.isSearching());
        QCOMPARE(s.hint(), QStringLiteral("No results."));
        // An empty reply counts as success and leaves both error slots empty.
        QVERIFY(!s.sheet.error());
        QVERIFY(!s.sheet.searchError());
        QVERIFY(s.sheet.findChild<ErrorText*>(QStringLiteral("searchError"))->isHidden());
    }

    // A failed search or lookup says why in place of the matches, never "No results."; the next
    // keystroke searches again.
    void aFailedSearchSaysWhyAndTheNextKeystrokeTriesAgain_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addRow("search") << QStringLiteral("sleep");
        QTest::addRow("lookup") << QStringLiteral("1234567890");
    }

    void aFailedSearchSaysWhyAndTheNextKeystrokeTriesAgain()
    {
        QFETCH(QString, term);
        TestAppContext app;
        app.http->setHandler([calls = std::make_shared<std::atomic<int>>(0)](const FakeHttpClient::Request&) {
            // The transport copies its handler for each request: the count is shared.
            if (++*calls == 1)
                return httpReply("Service Unavailable", 503);
            // The first call answers 503 and every later call succeeds.
            return httpReply(appStoreReply({result(1234567890, "Found")}));
        });
        Sheet s(app);
        QTest::keyClicks(s.field, term);
        s.endPause();
        QTRY_VERIFY(s.sheet.searchError());
        // The message joins a fixed prefix with the HTTP status code and the reply body.
        QCOMPARE(*s.sheet.searchError(),
                 QStringLiteral("Couldn't search the App Store: HTTP 503: Service Unavailable"));
        QVERIFY(s.showsHint());
        auto* shown = s.sheet.findChild<ErrorText*>(QStringLiteral("searchError"));
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->message(), s.sheet.searchError());
        // While the error shows, the hint label on the same page is hidden.
        QVERIFY(!s.sheet.findChild<QLabel*>(QStringLiteral("resultsHint"))->isVisible());
        QVERIFY(!s.sheet.error());

        // Any edit, even a blank, clears the search error at once and starts a new pause; the
        // second request then succeeds.
        QTest::keyClick(s.field, Qt::Key_Space);
        QVERIFY(!s.sheet.searchError());
        QVERIFY(shown->isHidden());
        s.endPause();
        QTRY_COMPARE(s.rows().size(), 1);
        QCOMPARE(app.http->requestCount(), 2u);
    }

    void addingInsertsTheAppAndCloses_data()
    {
        QTest::addColumn<bool>("asCompetitor");
        QTest::addColumn<bool>("flipSwitch");
        QTest::addColumn<bool>("expectMine");
        // Columns: whether the sheet opens for a competitor, whether the isMine switch is clicked,
        // and the isMine value expected in the database.
        QTest::addRow("own app") << false << false << true;
        QTest::addRow("competitor") << true << false << false;
        QTest::addRow("competitor switched to own") << true << true << true;
    }

    void addingInsertsTheAppAndCloses()
    {
        QFETCH(bool, asCompetitor);
        QFETCH(bool, flipSwitch);
        QFETCH(bool, expectMine);
        TestAppContext app;
        app.http->setHandler([](const FakeHttpClient::Request&) {
            return httpReply(appStoreReply({result(777, "Sleep Well", std::nullopt, "https://example.com/100.png", "com.ex.sleep")}));
        });
        Sheet s(app, asCompetitor);
        auto* mine = s.sheet.findChild<ToggleSwitch*>(QStringLiteral("isMine"));
        // The switch starts on for an own app and off for a competitor.
        QCOMPARE(mine->isChecked(), !asCompetitor);
        if (flipSwitch)
            QTest::mouseClick(mine, Qt::LeftButton);
        QTest::keyClicks(s.field, QStringLiteral("sleep"));
        s.endPause();
        QTRY_COMPARE(s.rows().size(), 1);
        QSignalSpy accepted(&s.sheet, &QDialog::accepted);

        QTest::mouseClick(s.rows().front(), Qt::LeftButton);
        // QTRY, because the insert and the accept may finish after the click returns.
        QTRY_COMPARE(accepted.size(), 1);

        const auto apps = app.db.read([](Database& d) { return fetchAll<TrackedApp>(d); });
        QCOMPARE(apps.size(), std::size_t(1));
        QCOMPARE(apps[0].appStoreID, 777);
        QCOMPARE(apps[0].name, std::string("Sleep Well"));
        QCOMPARE(apps[0].isMine, expectMine);
        // With no 512 px artwork, the 100 px URL becomes the icon.
        QCOMPARE(apps[0].iconURL, std::optional<std::string>("https://example.com/100.png"));
        QCOMPARE(apps[0].bundleID, std::optional<std::string>("com.ex.sleep"));
    }

    // From the keyboard alone: Down (or Tab) from the field into the matches and on, Up back towards
    // the field; the focused match shows it, and Return, Enter or Space adds it as a click does.
    void theKeyboardAloneAddsAMatch_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("pick");
        QTest::addColumn<int>("added"); // the row; -1: the field keeps the focus and nothing is added

        // Key_Enter is the keypad key and Key_Return the main key; both add the match.
        const int down = Qt::Key_Down, up = Qt::Key_Up, tab = Qt::Key_Tab;
        QTest::addRow("Down, Return") << QList<int>{down} << int(Qt::Key_Return) << 0;
        QTest::addRow("Tab, Space") << QList<int>{tab} << int(Qt::Key_Space) << 0;
        QTest::addRow("Down twice, Enter") << QList<int>{down, down} << int(Qt::Key_Enter) << 1;
        QTest::addRow("Down then Tab, Return") << QList<int>{down, tab} << int(Qt::Key_Return) << 1;
        // Down past the last row keeps the focus on the last row, index 2.
        QTest::addRow("Down past the last, Return") << QList<int>{down, down, down, down} << int(Qt::Key_Return) << 2;
        QTest::addRow("Down twice and back up, Return") << QList<int>{down, down, up} << int(Qt::Key_Return) << 0;
        // Up from the first row returns to the field, where Return adds nothing.
        QTest::addRow("back up to the field, Return") << QList<int>{down, up} << int(Qt::Key_Return) << -1;
    }

    void theKeyboardAloneAddsAMatch()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, pick);
        QFETCH(int, added);
        TestAppContext app;
        app.http->setHandler([](const FakeHttpClient::Request&) {
            return httpReply(appStoreReply(
                {result(501, "Spendly: Money Manager"), result(502, "Spendly Lite"), result(503, "Spend Less")}));
        });
        Sheet s(app);
        // The keys go to the window handle, which needs an active window; the field holds the
        // focus from the start.
        QVERIFY(QTest::qWaitForWindowActive(&s.sheet));
        QCOMPARE(QApplication::focusWidget(), s.field);
        QTest::keyClicks(s.field, QStringLiteral("spendly"));
        s.endPause();
        QTRY_COMPARE(s.rows().size(), 3);
        QSignalSpy accepted(&s.sheet, &QDialog::accepted);

        QWindow* window = s.sheet.windowHandle();
        // Sent to the window rather than a widget, so each key goes wherever the focus is at that
        // moment.
        for (const int key : keys)
            QTest::keyClick(window, Qt::Key(key));
        if (added < 0) {
            QCOMPARE(QApplication::focusWidget(), s.field);
        } else {
            QCOMPARE(QApplication::focusWidget(), s.rows().at(added));
            // A non-empty string from focusNotShown describes why the focus is not visible and
            // becomes the failure message.
            const QString problem = ostrel::app::test::focusNotShown(s.rows().at(added));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        QTest::keyClick(window, Qt::Key(pick));
        if (added < 0) {
            QVERIFY(s.sheet.isVisible());
            QCOMPARE(app.count("trackedApp"), 0);
            return;
        }
        QTRY_COMPARE(accepted.size(), 1);
        const auto apps = app.db.read([](Database& d) { return fetchAll<TrackedApp>(d); });
        QCOMPARE(apps.size(), std::size_t(1));
        // Rows keep reply order, so row i holds id 501 + i.
        QCOMPARE(apps[0].appStoreID, 501 + added);
    }

    // Tab goes round the sheet's controls, each showing the focus: the field, the matches, the
    // switch and Cancel; the list around the matches is no stop of its own.
    void tabGoesRoundTheControlsOnly()
    {
        TestAppContext app;
        app.http->setHandler([](const FakeHttpClient::Request&) {
            return httpReply(appStoreReply({result(501, "Spendly: Money Manager"), result(502, "Spendly Lite")}));
        });
        Sheet s(app);
        QVERIFY(QTest::qWaitForWindowActive(&s.sheet));
        QTest::keyClicks(s.field, QStringLiteral("spendly"));
        s.endPause();
        QTRY_COMPARE(s.rows().size(), 2);

        // The focus starts in the field, so the first Tab lands on row 0 and the last one wraps
        // back to the field.
        const QList<QWidget*> expected{s.rows().at(0), s.rows().at(1),
                                       s.sheet.findChild<QWidget*>(QStringLiteral("isMine")),
                                       s.sheet.findChild<QWidget*>(QStringLiteral("cancel")), s.field};
        for (QWidget* stop : expected) {
            QTest::keyClick(s.sheet.windowHandle(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), stop);
            const QString problem = ostrel::app::test::focusNotShown(stop);
            QVERIFY2(problem.isEmpty(), qPrintable(stop->objectName() + QStringLiteral(": ") + problem));
        }
    }

    // A failed add keeps the sheet open and shows why between the field and the list, which stays
    // clickable; the next change of the query clears the message.
    void aFailedAddShowsItsErrorAboveTheResults()
    {
        TestAppContext app;
        // Id 777 is already tracked, so adding the first match fails with the duplicate message.
        app.addApp("Sleep Well", true, 777);
        app.http->setHandler([](const FakeHttpClient::Request&) {
            return httpReply(appStoreReply({result(777, "Sleep Well"), result(778, "Sleep More")}));
        });
        Sheet s(app);
        QTest::keyClicks(s.field, QStringLiteral("sleep"));
        s.endPause();
        QTRY_COMPARE(s.rows().size(), 2);

        QTest::mouseClick(s.rows().front(), Qt::LeftButton);
        QTRY_VERIFY(s.sheet.error().has_value());
        QCOMPARE(*s.sheet.error(), QStringLiteral("Couldn't add: This app is already tracked."));
        QVERIFY(s.sheet.isVisible());
        auto* error = s.sheet.findChild<ErrorText*>(QStringLiteral("addError"));
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->message(), s.sheet.error());
        const auto* area = s.sheet.findChild<QWidget*>(QStringLiteral("resultsArea"));
        // In sheet coordinates, the error's top is at or below the field's bottom, and its bottom
        // is at or above the results area's top.
        QVERIFY(error->geometry().top() >= s.field->mapTo(&s.sheet, QPoint(0, s.field->height())).y());
        QVERIFY(error->geometry().bottom() <= area->geometry().top());
        QCOMPARE(s.rows().size(), 2);
        // The failed add leaves both matches shown and only the one existing row in the database.
        QCOMPARE(app.count("trackedApp"), 1);

        // One more key changes the query and clears the add error at once, before any new search
        // runs.
        QTest::keyClicks(s.field, QStringLiteral("y"));
        QVERIFY(!s.sheet.error());
        QVERIFY(!error->isVisible());
    }
};

QTEST_MAIN(AddAppSheetTest)
#include "AddAppSheetTest.moc"
