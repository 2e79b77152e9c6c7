// The App Store search of the first run's add-app page and of the welcome pane: one component in
// two sizes, each storing the chosen match as the user's own app.
#include "OstrelApp/onboarding/AppSearchPanel.h"
#include "OstrelApp/design/SearchResultIcon.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/onboarding/AddAppStep.h"
#include "OstrelApp/onboarding/WelcomePane.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/store/Query.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <memory>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::appStoreReply;
using ostrel::app::test::httpReply;
using ostrel::app::test::TestAppContext;
using ostrel::test::FakeHttpClient;

// Lets QTest's data table, which holds its cells as QVariant, carry the optional artwork and
// stored-address columns of theStoredRecord_data.
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// Builds one App Store match named "App " plus the id, so match(77) is "App 77"; artwork and
// bundle id stay absent unless given.
SearchResult match(std::int64_t id, std::optional<std::string> art512 = std::nullopt,
                   std::optional<std::string> art100 = std::nullopt, std::optional<std::string> bundle = std::nullopt)
{
    SearchResult r;
    r.trackId = id;
    r.trackName = "App " + std::to_string(id);
    r.artworkUrl512 = std::move(art512);
    r.artworkUrl100 = std::move(art100);
    r.bundleId = std::move(bundle);
    return r;
}

// Ids 101 to 108 in order, so the tests can expect row i to carry 101 + i as long as the panel
// keeps the service's order.
std::vector<SearchResult> eight()
{
    std::vector<SearchResult> results;
    for (std::int64_t id = 101; id <= 108; ++id)
        results.push_back(match(id));
    return results;
}

// Returns the value of the first query item with that name in the request's address, or an empty
// string when there is none.
std::string param(const FakeHttpClient::Request& request, const std::string& name)
{
    for (const auto& [key, value] : request.url.queryItems())
        if (key == name)
            return value;
    return {};
}

// The add-app page or the welcome pane, shown, with the App Store answering `results`.
struct Host {
    // The handler is set before the view is built and answers every request alike: the App Store
    // reply built from results when status is 200, else the body "{}" with that status. The view
    // owns the page or pane, and panel points into it without owning it.
    Host(TestAppContext& context, bool pane, std::vector<SearchResult> results = eight(), int status = 200)
        : app(context)
    {
        app.http->setHandler([results, status](const FakeHttpClient::Request&) {
            return httpReply(status == 200 ? appStoreReply(results) : "{}", status);
        });
        if (pane) {
            auto* welcome = new WelcomePane(app.context());
            panel = welcome->search();
            view.reset(welcome);
        } else {
            auto* step = new AddAppStep(app.context());
            panel = step->search();
            view.reset(step);
        }
        view->show();
    }

    // The field is cleared first so each call searches for text alone. The interval drops to 0
    // only after typing; a running QTimer restarts on setInterval, so the pending search fires on
    // the next event-loop turn instead of after the pause.
    void type(const QString& text)
    {
        panel->field()->clear();
        QTest::keyClicks(panel->field(), text);
        panel->findChild<QTimer*>(QStringLiteral("searchDebounce"))->setInterval(0);
    }

    // The match rows, found by object name in the panel's child order; the tests read index i as
    // the i-th match shown.
    QList<QAbstractButton*> rows() const { return panel->findChildren<QAbstractButton*>(QStringLiteral("result")); }

    void click(int row) { QTest::mouseClick(rows().at(row), Qt::LeftButton); }

    // Lets the insert a click started finish and report.
    void settle()
    {
        // Waits for pool work, such as the insert a click starts, then processes events so its
        // queued result reaches the GUI thread's receivers.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    TestAppContext& app;
    // Destroying the view also destroys panel, so panel must not be used after view is reset.
    std::unique_ptr<QWidget> view;
    AppSearchPanel* panel = nullptr;
};

} // namespace

class AppSearchPanelTest : public QObject {
    Q_OBJECT
private slots:
    // Eight asked for in the US store after the pause; six rows on the page, five on the pane,
    // in the service's order.
    void searchesAndLists_data()
    {
        QTest::addColumn<bool>("pane");
        QTest::addColumn<int>("rows");
        QTest::addRow("add-app page") << false << 6;
        QTest::addRow("welcome pane") << true << 5;
    }

    void searchesAndLists()
    {
        QFETCH(bool, pane);
        QFETCH(int, rows);
        TestAppContext app;
        Host h(app, pane);
        // The field holds the focus as soon as the view shows, so typing needs no click first.
        QCOMPARE(h.view->focusWidget(), h.panel->field());
        QCOMPARE(h.panel->findChild<QTimer*>(QStringLiteral("searchDebounce"))->interval(), 300);

        // Two bursts spell " sleep " with blanks around it; no request goes out yet because the
        // 300 ms pause has not passed.
        QTest::keyClicks(h.panel->field(), QStringLiteral(" sl"));
        QTest::keyClicks(h.panel->field(), QStringLiteral("eep "));
        QCOMPARE(app.http->requestCount(), 0u);
        h.panel->findChild<QTimer*>(QStringLiteral("searchDebounce"))->setInterval(0);
        // QTRY_COMPARE spins the event loop, so the zero-interval timer fires and the reply is
        // turned into rows.
        QTRY_COMPARE(h.rows().size(), rows);
        QCOMPARE(app.http->requestCount(), 1u);
        const auto request = app.http->requests().front();
        // The term is sent trimmed: " sleep " becomes "sleep".
        QCOMPARE(param(request, "term"), std::string("sleep"));
        QCOMPARE(param(request, "country"), std::string("us"));
        QCOMPARE(param(request, "limit"), std::string("8"));
        // All eight matches are kept, though the page shows only six and the pane only five.
        QCOMPARE(h.panel->results().size(), std::size_t(8));
        for (int i = 0; i < rows; ++i)
            QCOMPARE(h.rows().at(i)->property("trackId").toLongLong(), 101 + i);
        QCOMPARE(h.rows().front()->findChild<QLabel*>(QStringLiteral("thisIsMyApp"))->text(),
                 QStringLiteral("This is my app"));
        QVERIFY(!h.panel->findChild<Spinner*>()->isVisible());

        // Hovering a row makes its pill solid; leaving makes it faint again.
        QAbstractButton* row = h.rows().at(1);
        // Local, scene and global positions are all (5, 5), a point inside the row.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(row, &enter);
        QVERIFY(row->findChild<QLabel*>(QStringLiteral("thisIsMyApp"))->property("solid").toBool());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(row, &leave);
        QVERIFY(!row->findChild<QLabel*>(QStringLiteral("thisIsMyApp"))->property("solid").toBool());
    }

    // From the keyboard: Down (or Tab) from the field into the matches and on, Up back towards the
    // field, the focused match lit as under the pointer; Return, Enter or Space picks it.
    void theKeyboardWalksThroughTheMatchesAndPicks_data()
    {
        QTest::addColumn<bool>("pane");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("pick");
        QTest::addColumn<int>("picked"); // the row; -1: the field keeps the focus and nothing is picked

        // Key codes are held as plain ints because the keys column is a QList<int>.
        const int down = Qt::Key_Down, up = Qt::Key_Up, tab = Qt::Key_Tab;
        // Traced: the first Down leaves the field for row 0, and the next two reach row 2. Tab
        // from the field lands on row 0; Down then Tab ends on row 1. On the pane, seven Downs
        // over five rows stop at the last, row 4. Down, Down, Up, Up goes row 0, row 1, row 0,
        // field. Up from the field keeps it there.
        QTest::addRow("page, Down three times, Return")
            << false << QList<int>{down, down, down} << int(Qt::Key_Return) << 2;
        QTest::addRow("page, Tab, Space") << false << QList<int>{tab} << int(Qt::Key_Space) << 0;
        QTest::addRow("page, Down then Tab, Return") << false << QList<int>{down, tab} << int(Qt::Key_Return) << 1;
        QTest::addRow("pane, Down past the last, Enter")
            << true << QList<int>{down, down, down, down, down, down, down} << int(Qt::Key_Enter) << 4;
        QTest::addRow("page, Down twice and back up, Return")
            << false << QList<int>{down, down, up, up} << int(Qt::Key_Return) << -1;
        QTest::addRow("page, Up from the field, Return") << false << QList<int>{up} << int(Qt::Key_Return) << -1;
    }

    void theKeyboardWalksThroughTheMatchesAndPicks()
    {
        QFETCH(bool, pane);
        QFETCH(QList<int>, keys);
        QFETCH(int, pick);
        QFETCH(int, picked);
        TestAppContext app;
        Host h(app, pane);
        // Keys are sent to the window, which must be active for Qt to pass them on to its focus
        // widget.
        QVERIFY(QTest::qWaitForWindowActive(h.view.get()));
        std::vector<std::int64_t> chosen;
        connect(h.panel, &AppSearchPanel::chosen, this, [&](const SearchResult& r) { chosen.push_back(r.trackId); });
        h.type(QStringLiteral("sleep"));
        QTRY_COMPARE(h.rows().size(), pane ? 5 : 6);
        const auto lit = [&](int row) {
            return h.rows().at(row)->findChild<QLabel*>(QStringLiteral("thisIsMyApp"))->property("solid").toBool();
        };
        QVERIFY(!lit(0));

        QWindow* window = h.view->windowHandle();
        // Sending to the window, not a widget, lets each key reach whichever widget the previous
        // key left focused.
        for (const int key : keys)
            QTest::keyClick(window, Qt::Key(key));
        if (picked < 0) {
            QVERIFY(h.panel->field()->hasFocus());
        } else {
            QCOMPARE(QApplication::focusWidget(), h.rows().at(picked));
            // Only the focused row has its pill lit; every other row stays faint.
            for (int row = 0; row < h.rows().size(); ++row)
                QCOMPARE(lit(row), row == picked);
        }
        QTest::keyClick(window, Qt::Key(pick));
        if (picked < 0)
            QVERIFY(chosen.empty());
        else
            QCOMPARE(chosen, std::vector<std::int64_t>{101 + picked});
    }

    // Fewer than two characters after trimming: the list empties at once and nothing is asked.
    void shortTermsAskNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("empty") << "";
        QTest::addRow("one letter") << "a";
        QTest::addRow("one letter in blanks") << " \ta  ";
        QTest::addRow("blanks") << "   ";
        // An e plus a combining acute accent is two code points but one grapheme, so it counts as
        // a single character.
        QTest::addRow("one grapheme of two code points") << QStringLiteral("e\u0301");
    }

    void shortTermsAskNothing()
    {
        QFETCH(QString, text);
        TestAppContext app;
        Host h(app, false);
        h.type(QStringLiteral("sleep"));
        QTRY_COMPARE(h.rows().size(), 6);
        // setText bypasses the debounce: the rows are gone and the list is hidden before any event
        // is processed.
        h.panel->field()->setText(text);
        QVERIFY(h.rows().isEmpty());
        QVERIFY(!h.panel->findChild<QWidget*>(QStringLiteral("results"))->isVisible());
        // Gives any timer or queued work a turn; the count must still be one, the request made for
        // "sleep".
        QCoreApplication::processEvents();
        QCOMPARE(app.http->requestCount(), 1u);
    }

    // A failed search says why where the matches would be, on the page and on the pane, and the
    // next keystroke searches again.
    void aFailedSearchSaysWhyAndTheNextKeystrokeTriesAgain_data()
    {
        QTest::addColumn<bool>("pane");
        QTest::addRow("add-app page") << false;
        QTest::addRow("welcome pane") << true;
    }

    void aFailedSearchSaysWhyAndTheNextKeystrokeTriesAgain()
    {
        QFETCH(bool, pane);
        TestAppContext app;
        Host h(app, pane);
        // Replaces Host's handler: the first request throws a transport error, and every later one
        // answers with the eight matches.
        app.http->setHandler([calls = std::make_shared<std::atomic<int>>(0)](const FakeHttpClient::Request&) {
            // The transport copies its handler for each request: the count is shared.
            if (++*calls == 1)
                throw TransportError("The server could not be found.");
            return httpReply(appStoreReply(eight()));
        });
        h.type(QStringLiteral("sleep"));
        QTRY_VERIFY(h.panel->error());
        // The message is the fixed prefix followed by the transport error's own text.
        QCOMPARE(*h.panel->error(), QStringLiteral("Couldn't search the App Store: The server could not be found."));
        QVERIFY(!h.panel->isSearching());
        QVERIFY(!h.panel->findChild<Spinner*>()->isVisible());
        QVERIFY(h.rows().isEmpty());
        auto* shown = h.panel->findChild<ErrorText*>(QStringLiteral("searchError"));
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->message(), h.panel->error());

        // The field still holds "sleep", so one more key makes "sleeps". The error clears at that
        // keystroke, before any new search, and the interval is set to 0 only afterwards because
        // the keystroke restarts the pause.
        QTest::keyClick(h.panel->field(), Qt::Key_S);
        QVERIFY(!h.panel->error());
        QVERIFY(!shown->isVisible());
        h.panel->findChild<QTimer*>(QStringLiteral("searchDebounce"))->setInterval(0);
        QTRY_COMPARE(h.rows().size(), pane ? 5 : 6);
        QCOMPARE(app.http->requestCount(), 2u);
        QCOMPARE(param(app.http->requests().back(), "term"), std::string("sleeps"));
    }

    // The stored record: own app, the match's id, name and bundle id, the 512 artwork else the 100
    // one; what the row's icon loads follows the same choice, and only web addresses.
    void theStoredRecord_data()
    {
        QTest::addColumn<std::optional<std::string>>("art512");
        QTest::addColumn<std::optional<std::string>>("art100");
        QTest::addColumn<std::optional<std::string>>("stored");
        QTest::addColumn<QString>("loaded"); // empty: the grey square, nothing loaded
        // Traced: both present stores and loads the 512 address; only 100 stores and loads that
        // one; neither stores nothing and loads nothing. A 512 value that is no address, or a file
        // address, is still stored as given, yet nothing is loaded, with no fall back to the 100
        // one.
        const std::string big = "https://example.com/512.png", small = "https://example.com/100.png";
        QTest::addRow("both") << std::optional(big) << std::optional(small) << std::optional(big)
                              << QString::fromStdString(big);
        QTest::addRow("only 100") << std::optional<std::string>() << std::optional(small) << std::optional(small)
                                  << QString::fromStdString(small);
        QTest::addRow("neither") << std::optional<std::string>() << std::optional<std::string>()
                                 << std::optional<std::string>() << QString();
        QTest::addRow("512 not an address") << std::optional<std::string>("not a url") << std::optional(small)
                                            << std::optional<std::string>("not a url") << QString();
        QTest::addRow("512 a local file") << std::optional<std::string>("file:///etc/passwd") << std::optional(small)
                                          << std::optional<std::string>("file:///etc/passwd") << QString();
    }

    void theStoredRecord()
    {
        QFETCH(std::optional<std::string>, art512);
        QFETCH(std::optional<std::string>, art100);
        QFETCH(std::optional<std::string>, stored);
        QFETCH(QString, loaded);
        TestAppContext app;
        // Built with pane false, so the view is an AddAppStep; the one match has id 77 and a
        // bundle id.
        Host h(app, false, {match(77, art512, art100, "com.example.seventy")});
        std::optional<TrackedApp> reported;
        connect(static_cast<AddAppStep*>(h.view.get()), &AddAppStep::added, this,
                [&](const TrackedApp& a) { reported = a; });
        h.type(QStringLiteral("seventy"));
        QTRY_COMPARE(h.rows().size(), 1);
        const auto* icon = h.rows().front()->findChild<SearchResultIcon*>();
        // The icon has an address only when one is loaded; app.images.urls records each load, the
        // last being this row's.
        QCOMPARE(icon->url().has_value(), !loaded.isEmpty());
        if (!loaded.isEmpty())
            QCOMPARE(app.images.urls.back(), QUrl(loaded));

        h.click(0);
        QTRY_VERIFY(reported.has_value());
        // Exactly one record reaches the database, and it equals the reported one, so the report
        // carries the stored id.
        const auto rows = app.db.read([](Database& d) { return Query<TrackedApp>().fetchAll(d); });
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(*reported, rows.front());
        QVERIFY(reported->id && reported->isMine);
        QCOMPARE(reported->appStoreID, 77);
        QCOMPARE(reported->name, std::string("App 77"));
        QCOMPARE(reported->iconURL, stored);
        QCOMPARE(reported->bundleID, std::optional<std::string>("com.example.seventy"));
    }

    // A match tracked already, as own app or competitor, changes nothing and reports nothing.
    void anAppTrackedAlready_data()
    {
        QTest::addColumn<bool>("pane");
        QTest::addColumn<bool>("asOwn");
        QTest::addRow("page, competitor") << false << false;
        QTest::addRow("page, own") << false << true;
        QTest::addRow("pane, competitor") << true << false;
    }

    void anAppTrackedAlready()
    {
        QFETCH(bool, pane);
        QFETCH(bool, asOwn);
        TestAppContext app;
        // Id 101 is the first match's id, so row 0 is the app already tracked.
        app.addApp("Tracked", asOwn, 101);
        Host h(app, pane);
        int reports = 0;
        // Only the add-app page has an added signal; on the pane the cast yields null and no
        // report is counted, leaving the discovery and row checks to prove nothing happened.
        if (auto* step = qobject_cast<AddAppStep*>(h.view.get()))
            connect(step, &AddAppStep::added, this, [&] { ++reports; });
        h.type(QStringLiteral("sleep"));
        QTRY_VERIFY(!h.rows().isEmpty());
        h.click(0);
        // Lets any write the click might have started finish before the checks.
        h.settle();
        QCOMPARE(reports, 0);
        QVERIFY(app.engine.discoveries.empty());
        // The single record is the one added before the search.
        QCOMPARE(app.count("trackedApp"), 1);
        // The rows stay listed after the click.
        QCOMPARE(h.rows().size(), pane ? 5 : 6);
    }

    // The pane stores the match as the own app and starts discovery for the stored record, even
    // when the pane has gone by the time the write is done.
    void thePaneAddsAndStartsDiscovery()
    {
        TestAppContext app;
        Host h(app, true);
        h.type(QStringLiteral("sleep"));
        QTRY_VERIFY(!h.rows().isEmpty());
        // Row 2 is the match with id 103; the view is destroyed right after the click, before the
        // write finishes, and settle then lets the write complete.
        h.click(2);
        h.view.reset();
        h.settle();
        QCOMPARE(app.engine.discoveries.size(), std::size_t(1));
        const TrackedApp& started = app.engine.discoveries.front();
        QVERIFY(started.id && started.isMine);
        QCOMPARE(started.appStoreID, 103);
        QCOMPARE(app.count("trackedApp"), 1);
    }

    // Coming back, the pane starts empty.
    void thePaneStartsEmptyWhenItComesBack()
    {
        TestAppContext app;
        Host h(app, true);
        h.type(QStringLiteral("sleep"));
        QTRY_VERIFY(!h.rows().isEmpty());
        // Hiding and showing again resets the pane: the field and the list both come back empty.
        h.view->hide();
        h.view->show();
        QVERIFY(h.panel->field()->text().isEmpty());
        QVERIFY(h.rows().isEmpty());
    }
};

// QTEST_MAIN builds a QApplication, which the widgets need; the moc include supplies the
// meta-object code for the Q_OBJECT class declared in this .cpp.
QTEST_MAIN(AppSearchPanelTest)
#include "AppSearchPanelTest.moc"
