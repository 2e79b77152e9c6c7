/*
 * Tests the product pages sheet by seeding pages and keywords through a Fixture, then checking the
 * sheet's sections, row models, buttons and footer, and what it writes back to the database. The
 * Fixture wraps a test app context and gives the sheet its own in-memory keyring and a fake clock
 * fixed at kNow. Each test seeds its data before building the sheet, shows the sheet and waits for
 * isLoaded, because the lists are read in the background. Sync tests queue fake HTTP replies,
 * which are served in order; a Gate can hold a reply inside its request so the in-flight state can
 * be checked before it is released. The Fixture's destructor drains the global thread pool so
 * background work ends before the database goes.
 */
#include "OstrelApp/sheets/ProductPagesSheet.h"
#include "OstrelApp/design/Menu.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelApp/sheets/ProductPageRows.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelKit/connect/ASCClient.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/CPPPage.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "tests/OstrelApp/support/TestAppContext.h"
#include "tests/support/JWTTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>

#include <future>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::httpReply;
using ostrel::app::test::TestAppContext;
using ostrel::test::FakeHttpClient;

namespace {

// Fixed instant given to every sheet through context(); rank snapshots are stamped one hour before
// it.
const TimePoint kNow{std::chrono::hours(24 * 365 * 55)};
// Store ID of the tracked app; the sync test expects it in the request path
// /v1/apps/1002/appCustomProductPages.
constexpr std::int64_t kAppStoreID = 1002;

// Members initialise in declaration order, so the test context exists before addApp creates the
// tracked app from it.
struct Fixture {
    TestAppContext app;
    // Shared with each sheet through context(), so credentials saved later by connectASC reach a
    // sheet that is already open.
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    // page, keyword and pageOf dereference its id, so addApp must have stored the app.
    TrackedApp tracked = app.addApp("Sleep Sounds", true, kAppStoreID);

    ~Fixture()
    {
        // Syncs and assignments outlive their sheet; let them end before the database goes.
        QThreadPool::globalInstance()->waitForDone();
    }

    // Copies the test context and swaps in this fixture's keyring and a new fake clock fixed at
    // kNow on every call.
    AppContext context()
    {
        AppContext c = app.context();
        c.secrets = secrets;
        c.clock = std::make_shared<FakeClock>(kNow);
        return c;
    }

    // Saves credentials built on the test P-256 key, which makes hasCredentials true and lets a
    // sync sign a bearer token; call it before the sheet reads the keyring, or emit
    // tessikASCCredentialsChanged afterwards.
    void connectASC()
    {
        secrets->saveASCCredentials({"issuer", "KEYID", ostrel::test::readTestData("searchads/test-p256-private.pem")});
    }

    // Upserts, so calling it again with the same id replaces the page rather than adding a second
    // row.
    void page(const std::string& id, const std::string& name)
    {
        app.db.write([&](Database& d) { upsert(d, CPPPage{id, *tracked.id, name, true, std::nullopt}); });
    }

    // A keyword of the app; `rank` 0 is a check that did not find the app, absent no check at all.
    std::int64_t keyword(const std::string& text, std::optional<int> rank, std::optional<int> popularity,
                         std::optional<std::string> pageID = std::nullopt, const std::string& storefront = "us")
    {
        // One write does it all; insert fills k.id, which the snapshot and the return value both
        // need, so the snapshot must come after insert.
        return app.db.write([&](Database& d) {
            Keyword k;
            k.appID = *tracked.id;
            k.text = text;
            k.storefront = storefront;
            k.popularity = popularity;
            k.cppPageID = std::move(pageID);
            insert(d, k);
            if (rank) {
                RankSnapshot snapshot{std::nullopt, *k.id, *tracked.id, std::nullopt, kNow - std::chrono::hours(1)};
                // Only a positive rank is stored; for 0 the snapshot keeps rank empty and so still
                // records a check.
                if (*rank > 0)
                    snapshot.rank = *rank;
                insert(d, snapshot);
            }
            return *k.id;
        });
    }

    // Reads the keyword's stored page id, to see what a sync or a menu action wrote; the keyword
    // must still exist.
    std::optional<std::string> pageOf(std::int64_t keywordID)
    {
        return app.db.read([&](Database& d) { return fetchOne<Keyword>(d, keywordID)->cppPageID; });
    }

    // Names of every stored page of every app, sorted by name, so comparisons do not depend on
    // insertion order.
    std::vector<std::string> storedPages()
    {
        return app.db.read(
            [&](Database& d) { return d.fetchColumn<std::string>("SELECT name FROM cppPage ORDER BY name"); });
    }
};

// Builds a reply body with one appCustomProductPages item per (id, name) pair, both inserted
// verbatim; for example {{"a","A"}} yields
// {"data":[{"id":"a","type":"appCustomProductPages","attributes":{"name":"A"}}]}.
std::string pagesReply(const std::vector<std::pair<std::string, std::string>>& pages)
{
    std::string body = R"({"data":[)";
    // A comma goes before every item but the first, so an empty list yields {"data":[]}.
    for (std::size_t i = 0; i < pages.size(); ++i)
        body += std::string(i ? "," : "") + R"({"id":")" + pages[i].first
            + R"(","type":"appCustomProductPages","attributes":{"name":")" + pages[i].second + R"("}})";
    return body + "]}";
}

// Holds a request back until opened; opens at the latest when it goes.
struct Gate {
    // Set from the request's thread when the held request starts; a test waits on its future to
    // know the sync is in flight. A promise can be set once only, so one Gate holds one request.
    std::promise<void> arrived;
    std::promise<void> open;
    // Shared so the request callback keeps its own copy of the future to wait on.
    std::shared_future<void> opened = open.get_future().share();
    bool isOpen = false;

    FakeHttpClient::Reply hold(FakeHttpClient::Reply reply)
    {
        // Runs on the request's thread: it announces arrival, then blocks until release. It
        // reaches arrived through this, so the Gate must outlive the start of the request.
        reply.onRequest = [this, opened = opened] {
            arrived.set_value();
            opened.wait();
        };
        return reply;
    }
    void release()
    {
        // The flag keeps the promise from being set twice, so the test may release and the
        // destructor may release again.
        if (!isOpen) {
            isOpen = true;
            open.set_value();
        }
    }
    // Opening here keeps a held request from blocking ~Fixture's waitForDone; each test declares
    // its Gate after its Fixture, so the Gate goes first.
    ~Gate() { release(); }
};

// Looks up the row list named after list plus "List", so "assignments" finds assignmentsList, and
// returns its model; a name with no such list dereferences null.
const ProductPageRowModel* model(const ProductPagesSheet& sheet, const char* list)
{
    return sheet.findChild<ProductPageRowList*>(QString::fromLatin1(list) + QStringLiteral("List"))->rowModel();
}

// Collects one role as text for every row of the named list, top to bottom.
QStringList column(const ProductPagesSheet& sheet, const char* list, int role)
{
    QStringList texts;
    const auto* m = model(sheet, list);
    for (int row = 0; row < m->rowCount(); ++row)
        texts << m->index(row, 0).data(role).toString();
    return texts;
}

// isVisibleTo the sheet answers from the section's own and its parents' flags inside the sheet,
// whether or not the window is on screen.
bool sectionShown(const ProductPagesSheet& sheet, const char* name)
{
    return sheet.findChild<QWidget*>(QString::fromLatin1(name))->isVisibleTo(&sheet);
}

QPushButton* button(const ProductPagesSheet& sheet, const char* name)
{
    return sheet.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Exact texts the sheet shows for a 401 and a 500 reply; neither carries the reply's detail text.
const QString kHint401
    = QStringLiteral("App Store Connect rejected the key. Check the Issuer ID, Key ID, and .p8 file.");
const QString kHint500 = QStringLiteral("App Store Connect returned HTTP 500.");

} // namespace

class ProductPagesSheetTest : public QObject {
    Q_OBJECT
private slots:
    // Each row seeds one keyword, with rank and popularity 0 meaning the values described on the
    // columns. Read together: an unassigned keyword ranked 10 or better with popularity 3 or more
    // is an opportunity; an assigned one ranked worse than 50 or unranked is wasted.
    void adviceBoundaries_data()
    {
        QTest::addColumn<int>("rank"); // 0: unranked
        QTest::addColumn<int>("popularity"); // 0: none
        QTest::addColumn<bool>("assigned");
        QTest::addColumn<bool>("opportunity");
        QTest::addColumn<bool>("wasted");
        QTest::addRow("rank 10, popularity 3") << 10 << 3 << false << true << false;
        QTest::addRow("rank 11") << 11 << 3 << false << false << false;
        QTest::addRow("popularity 2") << 10 << 2 << false << false << false;
        QTest::addRow("no popularity") << 10 << 0 << false << false << false;
        QTest::addRow("unranked") << 0 << 5 << false << false << false;
        QTest::addRow("assigned, rank 1") << 1 << 5 << true << false << false;
        QTest::addRow("assigned, rank 50") << 50 << 5 << true << false << false;
        QTest::addRow("assigned, rank 51") << 51 << 5 << true << false << true;
        QTest::addRow("assigned, unranked") << 0 << 5 << true << false << true;
    }

    // What the sections show for one keyword at the edges of the advice.
    void adviceBoundaries()
    {
        QFETCH(int, rank);
        QFETCH(int, popularity);
        QFETCH(bool, assigned);
        QFETCH(bool, opportunity);
        QFETCH(bool, wasted);
        Fixture fx;
        fx.connectASC();
        fx.page("p1", "Sleepers");
        // Popularity 0 becomes no popularity; rank 0 is passed on, so keyword stores a check that
        // did not find the app.
        fx.keyword("white noise", rank, popularity ? std::optional<int>(popularity) : std::nullopt,
                   assigned ? std::optional<std::string>("p1") : std::nullopt);

        ProductPagesSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        // Loading runs in the background, so no model is read before this.
        QTRY_VERIFY(sheet.isLoaded());
        QCOMPARE(sectionShown(sheet, "opportunities"), opportunity);
        QCOMPARE(model(sheet, "opportunities")->rowCount(), opportunity ? 1 : 0);
        QCOMPARE(sectionShown(sheet, "wastedAssignments"), wasted);
        QCOMPARE(model(sheet, "wastedAssignments")->rowCount(), wasted ? 1 : 0);
        // The keyword is listed for assignment in every row, whatever the advice says.
        QCOMPARE(column(sheet, "assignments", ProductPageRowModel::KeywordRole), QStringList{"white noise"});
    }

    void adviceRowsInOrderWithTheirFigures()
    {
        Fixture fx;
        fx.connectASC();
        fx.page("p1", "Sleepers");
        fx.keyword("zen", 3, 5);
        // rain is in the de storefront, so its market reads DE.
        fx.keyword("rain", 7, 4, std::nullopt, "de");
        fx.keyword("alpha waves", 1, 4);
        // No snapshot, no popularity and a page: fan is the only wasted assignment and the only
        // assigned keyword.
        fx.keyword("fan", std::nullopt, std::nullopt, "p1");

        ProductPagesSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());
        // Most popular first; equal popularity by text.
        QCOMPARE(column(sheet, "opportunities", ProductPageRowModel::KeywordRole),
                 (QStringList{"zen", "alpha waves", "rain"}));
        QCOMPARE(column(sheet, "opportunities", ProductPageRowModel::MarketRole), (QStringList{"US", "US", "DE"}));
        QCOMPARE(column(sheet, "opportunities", ProductPageRowModel::PopularityTextRole),
                 (QStringList{"pop 5", "pop 4", "pop 4"}));
        // Rank text is "#" and the rank number, in the same order as the popularity sort.
        QCOMPARE(column(sheet, "opportunities", ProductPageRowModel::RankTextRole), (QStringList{"#3", "#1", "#7"}));
        // Without popularity or rank: no "pop" text, "unranked".
        QCOMPARE(column(sheet, "wastedAssignments", ProductPageRowModel::PopularityTextRole), QStringList{QString()});
        QCOMPARE(column(sheet, "wastedAssignments", ProductPageRowModel::RankTextRole), QStringList{"unranked"});
        // Every keyword is listed for assignment, by text; only the assigned one names its page.
        QCOMPARE(column(sheet, "assignments", ProductPageRowModel::KeywordRole),
                 (QStringList{"alpha waves", "fan", "rain", "zen"}));
        QCOMPARE(column(sheet, "assignments", ProductPageRowModel::PageLabelRole),
                 (QStringList{"Default page", "Sleepers", "Default page", "Default page"}));
        // The no-pages note stays hidden because one page is stored.
        QVERIFY(!sheet.findChild<QLabel*>(QStringLiteral("assignmentsNote"))->isVisibleTo(&sheet));
    }

    // No credentials: the prompt, no sync button and nothing sent, but the lists are still read.
    void withoutCredentialsPromptsToConnect()
    {
        Fixture fx;
        fx.keyword("rain", 2, 4);
        ProductPagesSheet sheet(fx.context(), fx.tracked);
        // The spy is made before show so no emission can be missed.
        QSignalSpy settings(&sheet, &ProductPagesSheet::settingsRequested);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());

        QVERIFY(!sheet.hasCredentials());
        // The body is a stacked widget; without credentials its current page is connectPrompt
        // instead of productPagesContent.
        QCOMPARE(sheet.findChild<QStackedWidget*>(QStringLiteral("productPagesBody"))->currentWidget()->objectName(),
                 QStringLiteral("connectPrompt"));
        QStringList texts;
        for (const QLabel* label : sheet.findChild<QWidget*>(QStringLiteral("connectPrompt"))->findChildren<QLabel*>())
            texts << label->text();
        QCOMPARE(texts,
                 (QStringList{"Connect App Store Connect",
                              "Add an App Store Connect API key in Settings \u203A App Store Connect\n"
                              "to sync this app's custom product pages."}));
        QVERIFY(!button(sheet, "syncPages")->isVisibleTo(&sheet));
        QVERIFY(sheet.findChild<QLabel*>(QStringLiteral("footerNote"))->isVisibleTo(&sheet));
        // The lists are read though no key exists: the one seeded keyword is there.
        QCOMPARE(sheet.rows().size(), 1u);

        // The keyring is read off the GUI thread; finding nothing there, the sync ends untried.
        sheet.sync();
        QTRY_VERIFY(!sheet.isSyncing());
        button(sheet, "openSettings")->click();
        // One click on openSettings emits settingsRequested once.
        QCOMPARE(settings.size(), 1);
        // The window is to open on the tab where the key goes, not on the one shown last.
        QCOMPARE(fx.app.preferences.stringValue(preference_key::tessikSettingsTab, ""), std::string("appStoreConnect"));
        // No request has been sent at any point, the manual sync included.
        QCOMPARE(fx.app.http->requestCount(), 0u);
    }

    // A key saved while the prompt shows: the sheet reads again and offers the sync.
    void aKeySavedWhileOpenBringsThePages()
    {
        Fixture fx;
        fx.keyword("rain", 2, 4);
        ProductPagesSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());
        QVERIFY(!sheet.hasCredentials());

        fx.connectASC();
        // Saving alone changes nothing on screen; the event makes the sheet read the keyring and
        // its lists again, which is why both flags are polled.
        emit fx.app.events.tessikASCCredentialsChanged();
        QTRY_VERIFY(sheet.isLoaded() && sheet.hasCredentials());
        QCOMPARE(sheet.findChild<QStackedWidget*>(QStringLiteral("productPagesBody"))->currentWidget()->objectName(),
                 QStringLiteral("productPagesContent"));
        QVERIFY(button(sheet, "syncPages")->isVisibleTo(&sheet));
        QCOMPARE(sheet.rows().size(), 1u);
    }

    void withoutPagesEveryMenuIsDisabled()
    {
        Fixture fx;
        fx.connectASC();
        fx.keyword("rain", 2, 4);
        // zen ranks 80 with popularity 1, so neither keyword is an opportunity or wasted; both
        // show only under assignments.
        fx.keyword("zen", 80, 1);
        ProductPagesSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());

        const auto* note = sheet.findChild<QLabel*>(QStringLiteral("assignmentsNote"));
        QVERIFY(note->isVisibleTo(&sheet));
        QCOMPARE(note->text(),
                 QStringLiteral("No custom product pages synced yet. Create them in App Store Connect, then Sync."));
        const auto* rows = model(sheet, "assignments");
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex index = rows->index(row, 0);
            QCOMPARE(index.data(ProductPageRowModel::PageLabelRole).toString(), QStringLiteral("Default page"));
            // With no page stored, no row's menu is enabled and none counts as assigned.
            QVERIFY(!index.data(ProductPageRowModel::MenuEnabledRole).toBool());
            QVERIFY(!index.data(ProductPageRowModel::AssignedRole).toBool());
        }
        // A press on a disabled menu opens nothing.
        auto* list = sheet.findChild<ProductPageRowList*>(QStringLiteral("assignmentsList"));
        // Presses the centre of row 0's page label, the spot that opens the menu when it is
        // enabled.
        QTest::mouseClick(list, Qt::LeftButton, {}, list->pageMenuRect(0).center());
        QVERIFY(!QApplication::activePopupWidget());
    }

    // A sync replaces the stored pages: a page that is gone takes its keywords' assignments along.
    void syncReplacesTheStoredPages()
    {
        Fixture fx;
        fx.connectASC();
        fx.page("old", "Old page");
        fx.page("keep", "Keep");
        // fan is assigned to old, which the reply leaves out; its rank of 80 makes it a wasted
        // assignment before the sync.
        const std::int64_t lost = fx.keyword("fan", 80, 2, "old");
        const std::int64_t kept = fx.keyword("rain", 3, 4, "keep");
        Gate gate;
        // The only reply, held by the gate: keep comes back under a new name, new is added and old
        // is absent.
        fx.app.http->enqueue(gate.hold(httpReply(pagesReply({{"keep", "Kept page"}, {"new", "Brand new"}}))));

        ProductPagesSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());
        QVERIFY(sectionShown(sheet, "wastedAssignments"));
        QCOMPARE(sheet.appStoreID(), kAppStoreID);

        button(sheet, "syncPages")->click();
        // Blocks until the request thread runs the callback, so the checks below see the sync in
        // flight.
        gate.arrived.get_future().wait();
        QVERIFY(sheet.isSyncing());
        QVERIFY(!button(sheet, "syncPages")->isEnabled());
        QVERIFY(sheet.findChild<QWidget*>(QStringLiteral("syncSpinner"))->isVisibleTo(&sheet));
        gate.release();
        QTRY_VERIFY(!sheet.isSyncing());

        QVERIFY(!sheet.error());
        QVERIFY(button(sheet, "syncPages")->isEnabled());
        // old is gone, keep now carries its new name and new was added; the list is sorted by
        // name.
        QCOMPARE(fx.storedPages(), (std::vector<std::string>{"Brand new", "Kept page"}));
        // The removed page takes fan's assignment with it; rain keeps its page through the rename.
        QCOMPARE(fx.pageOf(lost), std::nullopt);
        QCOMPARE(fx.pageOf(kept), std::optional<std::string>("keep"));
        QVERIFY(!sectionShown(sheet, "wastedAssignments"));
        // Rows in keyword order, fan then rain; fan now falls back to the default page.
        QCOMPARE(column(sheet, "assignments", ProductPageRowModel::PageLabelRole),
                 (QStringList{"Default page", "Kept page"}));

        const auto requests = fx.app.http->requests();
        QCOMPARE(requests.size(), 1u);
        QCOMPARE(QString::fromStdString(requests[0].url.path()), QStringLiteral("/v1/apps/1002/appCustomProductPages"));
        // The request carries a bearer token signed with the saved key.
        QVERIFY(requests[0].headers.at("Authorization").rfind("Bearer ", 0) == 0);
    }

    // A failed sync keeps the lists and shows the status hint instead of the note; the next press
    // clears it before it asks again.
    void aFailedSyncShowsTheHintAndKeepsTheLists()
    {
        Fixture fx;
        fx.connectASC();
        fx.page("p1", "Sleepers");
        fx.keyword("rain", 90, 4, "p1");
        // The first reply fails with 500 and a detail the hint must not show; the second, gated
        // reply serves the retry.
        fx.app.http->enqueue(httpReply(R"({"errors":[{"status":"500","detail":"secret detail"}]})", 500));
        Gate gate;
        fx.app.http->enqueue(gate.hold(httpReply(pagesReply({{"p1", "Sleepers"}}))));

        ProductPagesSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());
        sheet.sync();
        QTRY_VERIFY(!sheet.isSyncing());

        QCOMPARE(sheet.error(), std::optional<QString>(kHint500));
        const auto* errorText = sheet.findChild<ErrorText*>(QStringLiteral("syncError"));
        QVERIFY(errorText->isVisibleTo(&sheet));
        QCOMPARE(errorText->message(), std::optional<QString>(kHint500));
        // While the error shows, it takes the footer note's place.
        QVERIFY(!sheet.findChild<QLabel*>(QStringLiteral("footerNote"))->isVisibleTo(&sheet));
        QVERIFY(button(sheet, "syncPages")->isVisibleTo(&sheet) && button(sheet, "syncPages")->isEnabled());
        // A 500 offers no settings button; only a refusal does.
        QVERIFY(!button(sheet, "footerOpenSettings")->isVisibleTo(&sheet));
        // The failure leaves the stored page and the wasted assignment as they were.
        QCOMPARE(fx.storedPages(), std::vector<std::string>{"Sleepers"});
        QVERIFY(sectionShown(sheet, "wastedAssignments"));

        button(sheet, "syncPages")->click();
        gate.arrived.get_future().wait();
        // The error clears as soon as the press starts the request, before any reply comes.
        QVERIFY(!sheet.error());
        QVERIFY(!errorText->isVisibleTo(&sheet));
        QVERIFY(sheet.findChild<QLabel*>(QStringLiteral("footerNote"))->isVisibleTo(&sheet));
        gate.release();
        QTRY_VERIFY(!sheet.isSyncing());
        QVERIFY(!sheet.error());
    }

    // A refused key offers the settings window beside "Sync pages", which stays: a 401 is not
    // always a wrong key (a clock far off makes the service refuse the token), and once the cause
    // is mended the next press syncs without reopening the sheet. "Done" stays the one filled
    // default button. A key saved in the settings window clears the refusal.
    void aRefusedKeyOffersSettingsBesideSync()
    {
        Fixture fx;
        fx.connectASC();
        fx.keyword("rain", 90, 4);
        // Replies served in order: a refusal, a success for the retry, then a second refusal.
        fx.app.http->enqueue(httpReply(R"({"errors":[{"status":"401","detail":"secret detail"}]})", 401));
        fx.app.http->enqueue(httpReply(pagesReply({{"p1", "Sleepers"}})));
        fx.app.http->enqueue(httpReply(R"({"errors":[{"status":"401","detail":"secret detail"}]})", 401));
        ProductPagesSheet sheet(fx.context(), fx.tracked);
        QSignalSpy settings(&sheet, &ProductPagesSheet::settingsRequested);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());
        sheet.sync();
        QTRY_VERIFY(!sheet.isSyncing());

        // A 401 maps to the key hint, without the reply's detail.
        QCOMPARE(sheet.error(), std::optional<QString>(kHint401));
        QVERIFY(sheet.findChild<ErrorText*>(QStringLiteral("syncError"))->isVisibleTo(&sheet));
        QPushButton* syncPages = button(sheet, "syncPages");
        QPushButton* open = button(sheet, "footerOpenSettings");
        QPushButton* done = button(sheet, "done");
        QVERIFY(syncPages->isVisibleTo(&sheet) && syncPages->isEnabled());
        QVERIFY(open->isVisibleTo(&sheet));
        QCOMPARE(open->text(), QStringLiteral("Open Settings…"));
        // Beside each other, within the footer, in front of "Done".
        QVERIFY(syncPages->geometry().right() < open->geometry().left());
        QVERIFY(open->geometry().right() < done->geometry().left());
        QVERIFY(done->geometry().right() < done->parentWidget()->width());
        QVERIFY(done->isDefault());
        for (QPushButton* other : {syncPages, open}) {
            QVERIFY(!other->isDefault() && !other->autoDefault());
            QCOMPARE(other->metaObject(), &QPushButton::staticMetaObject); // bordered, not filled
        }
        open->click();
        // The spy counts exactly one request for the settings window.
        QCOMPARE(settings.size(), 1);
        QCOMPARE(fx.app.preferences.stringValue(preference_key::tessikSettingsTab, ""), std::string("appStoreConnect"));

        // The cause mended elsewhere: the same key syncs, the refusal and its button go.
        syncPages->click();
        // The press clears the refusal and its button at once, while the request is still running.
        QVERIFY(!sheet.error());
        QVERIFY(!open->isVisibleTo(&sheet));
        QTRY_VERIFY(!sheet.isSyncing());
        QVERIFY(!sheet.error());
        QVERIFY(!open->isVisibleTo(&sheet));
        QCOMPARE(fx.storedPages(), std::vector<std::string>{"Sleepers"});
        // Two requests so far: the refused one and the retry.
        QCOMPARE(fx.app.http->requestCount(), 2u);

        // Refused again, then a new key saved: both go, "Sync pages" stays.
        sheet.sync();
        QTRY_VERIFY(!sheet.isSyncing());
        QVERIFY(open->isVisibleTo(&sheet));
        emit fx.app.events.tessikASCCredentialsChanged();
        // The event clears the refusal at once, before the sheet has read again.
        QVERIFY(!sheet.error());
        QVERIFY(!open->isVisibleTo(&sheet));
        QTRY_VERIFY(sheet.isLoaded());
        QVERIFY(syncPages->isVisibleTo(&sheet));
        // Reading again after the event sends nothing; the third request is the refused sync.
        QCOMPARE(fx.app.http->requestCount(), 3u);
    }

    // The page menu records a page for the keyword, and "Default page" clears it, in the database.
    void thePageMenuAssignsAndClears()
    {
        Fixture fx;
        fx.connectASC();
        fx.page("p1", "Sleepers");
        // The ampersand in this name checks that page names are escaped for menu text.
        fx.page("p2", "Tips & Tricks");
        const std::int64_t rain = fx.keyword("rain", 60, 4);
        ProductPagesSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        QTRY_VERIFY(sheet.isLoaded());

        // Pressing the label opens the menu: "Default page", then the pages by name.
        auto* list = sheet.findChild<ProductPageRowList*>(QStringLiteral("assignmentsList"));
        QTest::mouseClick(list, Qt::LeftButton, {}, list->pageMenuRect(0).center());
        auto* menu = qobject_cast<Menu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList titles;
        for (const QAction* action : menu->actions())
            titles << action->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        QCOMPARE(titles, (QStringList{"Default page", "Sleepers", "Tips & Tricks"}));

        // Index 2 is "Tips & Tricks", after "Default page" and "Sleepers".
        menu->actions().at(2)->trigger();
        menu->hide();
        // The assignment is written in the background, hence the poll.
        QTRY_COMPARE(column(sheet, "assignments", ProductPageRowModel::PageLabelRole), QStringList{"Tips & Tricks"});
        QCOMPARE(fx.pageOf(rain), std::optional<std::string>("p2"));
        QVERIFY(model(sheet, "assignments")->index(0, 0).data(ProductPageRowModel::AssignedRole).toBool());
        // Rank 60 with a page: now a wasted assignment.
        QVERIFY(sectionShown(sheet, "wastedAssignments"));

        // Builds the same menu directly for the keyword id, with no parent, so the unique_ptr owns
        // and deletes it.
        std::unique_ptr<Menu> again(sheet.makePageMenu(rain, nullptr));
        // Index 0, "Default page", clears the keyword's page.
        again->actions().at(0)->trigger();
        QTRY_COMPARE(column(sheet, "assignments", ProductPageRowModel::PageLabelRole), QStringList{"Default page"});
        QCOMPARE(fx.pageOf(rain), std::nullopt);
        QVERIFY(!sectionShown(sheet, "wastedAssignments"));
    }

    // Closing the sheet mid-request does not stop the sync: its pages are still stored.
    void aSyncFinishesAfterTheSheetCloses()
    {
        Fixture fx;
        fx.connectASC();
        Gate gate;
        fx.app.http->enqueue(gate.hold(httpReply(pagesReply({{"p9", "Late page"}}))));
        // On the heap so it can be deleted while its request is still held.
        auto* sheet = new ProductPagesSheet(fx.context(), fx.tracked);
        sheet->show();
        QTRY_VERIFY(sheet->isLoaded());
        sheet->sync();
        gate.arrived.get_future().wait();
        // The sheet is gone before the reply arrives; the stored page below shows the sync carried
        // on without it.
        delete sheet;
        gate.release();
        // Polls until the background write lands.
        QTRY_COMPARE(fx.storedPages(), std::vector<std::string>{"Late page"});
    }

    void returnMeansDone()
    {
        Fixture fx;
        ProductPagesSheet sheet(fx.context(), fx.tracked);
        sheet.show();
        // Waits until the window is exposed so the key press reaches a shown window.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::keyClick(&sheet, Qt::Key_Return);
        QVERIFY(sheet.isHidden());
        // Return accepts the dialog, the same as "Done".
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(ProductPagesSheetTest)
#include "ProductPagesSheetTest.moc"
