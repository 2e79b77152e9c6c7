/*
 * Tests KeywordScreenController against a TestAppContext seeded by the keyword fixture. The tests
 * cover loading an app and choosing its first market, dropping answers meant for an app no longer
 * selected, keeping or clearing the verdict filter, writing keywords, markets, relevance and
 * deletions, asking the engine for rank runs, and following connection events. Each test builds
 * its own context and controller, sets an app ID, and waits with waitForLoad before acting.
 * Database writes reach the controller asynchronously, so later checks poll with the QTRY_ macros
 * until the observed change has been applied.
 */
#include "OstrelApp/keywords/KeywordScreenController.h"

#include "OstrelKit/engine/Preferences.h"
#include "tests/OstrelApp/keywords/KeywordScreenFixture.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

namespace {

using Change = KeywordScreenController::Change;

// Reads one app's keyword texts in one market straight from the database, bypassing the
// controller, so tests can check what was really written.
std::vector<std::string> keywordTexts(TestAppContext& app, std::int64_t appID, const std::string& market)
{
    return app.db.read([&](Database& db) {
        // Ordering by id puts newly inserted keywords last, which lets the add test compare only
        // the tail past the earlier count.
        return db.fetchColumn<std::string>("SELECT text FROM keyword WHERE appID = ? AND storefront = ? ORDER BY id",
                                           appID, market);
    });
}

// marketRows holds indices into rows(), so this gathers the distinct verdicts of the selected
// market's rows only.
std::set<Verdict> verdicts(const KeywordScreenState& state)
{
    std::set<Verdict> all;
    for (const std::size_t i : state.marketRows())
        all.insert(state.rows()[i].verdict);
    return all;
}

} // namespace

class KeywordScreenControllerTest : public QObject {
    Q_OBJECT
private slots:
    void loadsTheAppAndChoosesTheFirstMarketOnce()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        KeywordScreenController controller(app.context());
        // A market is already chosen before any app is set.
        QCOMPARE(controller.state().selectedMarket, std::string("us"));

        controller.setAppID(f.app.id);
        QVERIFY(waitForLoad(controller, f.app));
        const KeywordScreenState& state = controller.state();
        QCOMPARE(state.appName, QStringLiteral("Pocket Ledger"));
        QVERIFY(state.isMineApp);
        // Eleven rows are the fixture's nine "us" keywords plus its two "de" keywords, so rows()
        // spans every market, not only the selected one.
        QCOMPARE(state.rows().size(), std::size_t(11));
        QCOMPARE(state.series().size(), std::size_t(30));
        QCOMPARE(state.selectedMarket, std::string("us"));
        QVERIFY(state.didInitMarket);
        QCOMPARE(state.trackedMarkets(), (std::vector<std::string>{"us", "de"}));
        // The fixture's "us" keywords hold every verdict there is.
        QCOMPARE(verdicts(state).size(), std::size_t(9));

        // Another app keeps the market (the choice is made once) and reads as a competitor.
        controller.setSelectedMarket("de");
        controller.setAppID(f.competitor.id);
        QVERIFY(waitForLoad(controller, f.competitor));
        QCOMPARE(state.appName, QStringLiteral("Coin Keeper"));
        QVERIFY(!state.isMineApp);
        QCOMPARE(state.selectedMarket, std::string("de"));
        // All of the competitor's keywords are in "us", so with "de" kept selected nothing passes
        // the filter.
        QVERIFY(state.filtered().empty());
    }

    void anAppWithoutKeywordsWaitsWithTheChoice()
    {
        TestAppContext app;
        // An own app with no keywords at all.
        const TrackedApp empty = app.addApp("Empty", true, 7001);
        KeywordScreenController controller(app.context());
        controller.setAppID(empty.id);
        QVERIFY(waitForLoad(controller, empty));
        QVERIFY(!controller.state().didInitMarket);
        // With no keyword rows, the tracked markets still list "us" alone.
        QCOMPARE(controller.state().trackedMarkets(), (std::vector<std::string>{"us"}));

        // The first keyword arrives in "de", so the delayed first choice picks "de" once the
        // observation lands.
        KeywordSeeder{app}.keyword(*empty.id, "tee", "de");
        QTRY_COMPARE(controller.state().selectedMarket, std::string("de"));
        QVERIFY(controller.state().didInitMarket);
    }

    void answersForAnotherAppAreDropped()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        KeywordScreenController controller(app.context());
        std::vector<std::int64_t> applied;
        int rowsAnswers = 0;
        // Records the app ID of every rows or chart payload applied, so a stale answer would show
        // up in `applied`.
        connect(&controller, &KeywordScreenController::stateChanged, &controller, [&](auto changes) {
            if (changes & Change::rows) {
                ++rowsAnswers;
                // rowsAnswers counts rows changes only; it serves as the marker that the late
                // write's answer has arrived.
                applied.push_back(controller.state().rowsData->appID);
            }
            if (changes & Change::chart)
                applied.push_back(controller.state().chartData->appID);
        });

        // The first app's load is still on its way when the second is chosen: its answers can only
        // reach the GUI thread after the switch. Once the pool is idle, all of them have been sent.
        controller.setAppID(f.app.id);
        // Chosen right after the first app, before its load can finish.
        controller.setAppID(f.competitor.id);
        QVERIFY(waitForLoad(controller, f.competitor));
        // Every background read has finished and sent its answer, though queued answers may still
        // be waiting in the event loop.
        QThreadPool::globalInstance()->waitForDone();

        // A commit to the first app's rows after the switch reaches nobody. It makes the
        // competitor's rows read again too (both read the keyword table), and that answer is sent
        // after every earlier one: once it is in, any answer for the first app has been handled.
        const int answersBefore = rowsAnswers;
        KeywordSeeder{app}.keyword(*f.app.id, "late", "us");
        // Makes sure the write's observation has been dispatched before the polling starts.
        app.db.dbQueue()->waitForPendingObservations();
        QTRY_VERIFY(rowsAnswers > answersBefore);
        // If any answer for the first app had been applied after the switch, its ID would appear
        // here and fail the comparison.
        for (const std::int64_t appID : applied)
            QCOMPARE(appID, *f.competitor.id);
        QCOMPARE(controller.state().rowsData->appID, *f.competitor.id);
        QCOMPARE(controller.state().chartData->appID, *f.competitor.id);
        QCOMPARE(controller.state().appName, QStringLiteral("Coin Keeper"));
    }

    void verdictFilterNeverOutlivesItsRows()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        KeywordScreenController controller(app.context());
        controller.setAppID(f.app.id);
        QVERIFY(waitForLoad(controller, f.app));

        // Another app: the filter goes at once.
        controller.setVerdictFilter(std::set{Verdict::losingMoney, Verdict::moneyPit, Verdict::overpaying});
        controller.setAppID(f.competitor.id);
        // Checked without waiting: switching apps clears the filter synchronously.
        QCOMPARE(controller.state().verdictFilter, std::nullopt);

        controller.setAppID(f.app.id);
        QVERIFY(waitForLoad(controller, f.app));
        // A group that still occurs keeps its filter through a reload; one that is gone loses it.
        controller.setVerdictFilter(std::set{Verdict::cannibalization});
        KeywordSeeder{app}.keyword(*f.app.id, "reload", "us");
        // 11 + the "reload" keyword = 12.
        QTRY_COMPARE(controller.state().rows().size(), std::size_t(12));
        QCOMPARE(controller.state().verdictFilter, std::set{Verdict::cannibalization});
        // "money manager" is the fixture's only cannibalizing keyword, so after its deletion no
        // row carries that verdict.
        controller.deleteKeywords({f.id("money manager")});
        QTRY_COMPARE(controller.state().rows().size(), std::size_t(11));
        QCOMPARE(controller.state().verdictFilter, std::nullopt);
        // 9 "us" rows + "reload" - "money manager" = 9, and with the filter gone all of them are
        // shown.
        QCOMPARE(controller.state().filtered().size(), std::size_t(9));
    }

    void addingKeywordsWritesClearsAndAsksForRanks()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        KeywordScreenController controller(app.context());
        controller.setAppID(f.app.id);
        QVERIFY(waitForLoad(controller, f.app));
        const std::size_t before = keywordTexts(app, *f.app.id, "us").size();

        // A pasted list with a line break: three keywords, one missing-only run.
        controller.setNewKeywords(QStringLiteral("Alpha, beta\ngamma"));
        controller.addKeywords();
        QTRY_COMPARE(controller.state().newKeywords, QString());
        // One batch yields a single newKeywords request, not one per keyword.
        QTRY_COMPARE(app.engine.rankRequests.size(), std::size_t(1));
        QCOMPARE(app.engine.rankRequests[0], RankRequest::newKeywords());
        auto texts = keywordTexts(app, *f.app.id, "us");
        QCOMPARE(std::vector<std::string>(texts.begin() + long(before), texts.end()),
                 (std::vector<std::string>{"alpha", "beta", "gamma"}));

        // Duplicates (tracked already, or twice in one entry) are skipped; the rest goes in.
        controller.setNewKeywords(QStringLiteral("Cat, finance ,, cat"));
        controller.addKeywords();
        QTRY_COMPARE(app.engine.rankRequests.size(), std::size_t(2));
        QCOMPARE(controller.state().newKeywords, QString());
        texts = keywordTexts(app, *f.app.id, "us");
        QCOMPARE(texts.back(), std::string("cat"));
        QCOMPARE(texts.size(), before + 4);

        // Nothing to add: nothing written, the field keeps its text, no run.
        controller.setNewKeywords(QStringLiteral(" , ,"));
        controller.addKeywords();
        // Gives any queued work a chance to run before asserting that nothing changed.
        QCoreApplication::processEvents();
        QCOMPARE(controller.state().newKeywords, QStringLiteral(" , ,"));
        QCOMPARE(app.engine.rankRequests.size(), std::size_t(2));
        QCOMPARE(keywordTexts(app, *f.app.id, "us").size(), before + 4);
    }

    void addingAMarketCopiesAndSelectsIt()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        KeywordScreenController controller(app.context());
        controller.setAppID(f.app.id);
        QVERIFY(waitForLoad(controller, f.app));
        controller.setShowingAddMarket(true);

        // The add-market panel closes synchronously; the copy and the selection follow
        // asynchronously.
        controller.addMarket("de");
        QVERIFY(!controller.state().showingAddMarket);
        QTRY_COMPARE(controller.state().selectedMarket, std::string("de"));
        QTRY_COMPARE(app.engine.rankRequests.size(), std::size_t(1));
        QCOMPARE(app.engine.rankRequests[0], RankRequest::newKeywords());
        // Every "us" text now in "de", the two "de" keywords kept once.
        QCOMPARE(keywordTexts(app, *f.app.id, "de").size(), std::size_t(2 + 9));

        // The market already shown: nothing copied, still a run.
        controller.addMarket("de");
        QTRY_COMPARE(app.engine.rankRequests.size(), std::size_t(2));
        QCOMPARE(keywordTexts(app, *f.app.id, "de").size(), std::size_t(11));
        QCOMPARE(controller.state().selectedMarket, std::string("de"));
    }

    void deleteAndRelevanceWriteTheKeyword()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        KeywordScreenController controller(app.context());
        controller.setAppID(f.app.id);
        QVERIFY(waitForLoad(controller, f.app));
        // -1 for NULL.
        const auto relevance = [&](std::int64_t id) {
            return app.db.read([&](Database& db) {
                return db.fetchOne<int>("SELECT IFNULL(relevance, -1) FROM keyword WHERE id = ?", id).value_or(0);
            });
        };

        const std::int64_t id = f.id("receipt scanner");
        controller.setRelevance(id, 4);
        // Writes are asynchronous, so the value is polled.
        QTRY_COMPARE(relevance(id), 4);
        controller.setRelevance(id, std::nullopt);
        QTRY_COMPARE(relevance(id), -1);

        const std::int64_t checks = app.count("rankSnapshot");
        controller.deleteKeywords({id});
        QTRY_COMPARE(controller.state().rows().size(), std::size_t(10));
        // The fixture gave "receipt scanner" two rank checks, so deleting the keyword also removes
        // its rankSnapshot rows.
        QCOMPARE(app.count("rankSnapshot"), checks - 2); // its two checks went with it
    }

    void refreshAsksForTheShownMarketUnlessRanksAreRunning()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        KeywordScreenController controller(app.context());
        // With no app set, refresh asks the engine for nothing.
        controller.refresh(); // no app yet
        QVERIFY(app.engine.rankRequests.empty());

        controller.setAppID(f.app.id);
        QVERIFY(waitForLoad(controller, f.app));
        controller.setSelectedMarket("de");
        controller.refresh();
        // The request names the app and the selected market, "de", not the first market.
        QCOMPARE(app.engine.rankRequests, (std::vector<RankRequest>{RankRequest::tableRefresh(*f.app.id, "de")}));
        // The engine's asaNow counter rises once alongside the rank request.
        QCOMPARE(app.engine.asaNow, 1);

        EngineState collecting;
        collecting.isCollectingRanks = true;
        // While the engine reports a rank collection in progress, refresh sends neither the rank
        // request nor the asaNow call.
        app.engine.setState(collecting);
        controller.refresh();
        QCOMPARE(app.engine.rankRequests.size(), std::size_t(1));
        QCOMPARE(app.engine.asaNow, 1);
    }

    void connectingRevenueOpensItsSettingsTab()
    {
        TestAppContext app;
        KeywordScreenController controller(app.context());
        QSignalSpy settings(&controller, &KeywordScreenController::settingsRequested);
        controller.connectRevenue();
        // connectRevenue stores "revenueCat" as the settings tab to open, then emits
        // settingsRequested once.
        QCOMPARE(app.preferences.stringValue(preference_key::tessikSettingsTab),
                 std::optional<std::string>("revenueCat"));
        QCOMPARE(settings.size(), 1);
    }

    void connectionFlagsFollowTheStoreAndTheEvents()
    {
        TestAppContext app;
        AppContext context = app.context();
        // The key is saved before the controller exists; the controller reads the store
        // asynchronously, so rcConnected is polled.
        context.secrets->saveRevenueCatKey("sk_test");
        KeywordScreenController controller(context);
        QTRY_VERIFY(controller.state().rcConnected);
        QVERIFY(!controller.state().asaConnected);

        // A saved organisation means connected, without reading the store.
        emit app.events.tessikASACredentialsChanged();
        QVERIFY(controller.state().asaConnected);

        context.secrets->deleteRevenueCatKey();
        // The project event rereads the store, now without a key, and leaves the ASA flag alone.
        emit app.events.tessikRevenueCatProjectChanged();
        QTRY_VERIFY(!controller.state().rcConnected);
        QVERIFY(controller.state().asaConnected);

        // Coming back to the app reads both again.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_VERIFY(!controller.state().asaConnected);
    }
};

// QTEST_MAIN creates the application object and runs each private slot in order.
QTEST_MAIN(KeywordScreenControllerTest)
#include "KeywordScreenControllerTest.moc"
