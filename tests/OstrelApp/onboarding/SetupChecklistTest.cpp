#include "OstrelApp/onboarding/SetupChecklist.h"
#include "OstrelApp/mainwindow/AddAppSheet.h"
#include "OstrelApp/onboarding/OnboardingPlacement.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "tests/OstrelApp/settings/SettingsFixture.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <thread>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::ScriptedSecretStore;
using ostrel::app::test::TestAppContext;

namespace {

ASACredentials credentials()
{
    return ASACredentials{7, "SEARCHADS.client", "SEARCHADS.team", "key", "-----BEGIN PRIVATE KEY-----"};
}

// A strip on its own in a shown host, over a secret store a test can fill or break.
struct Strip {
    explicit Strip(TestAppContext& app, std::shared_ptr<SecretStore> store = std::make_shared<ScriptedSecretStore>())
        : secrets(std::move(store))
    {
        AppContext context = app.context();
        context.secrets = secrets;
        host.resize(900, 40);
        checklist = new SetupChecklist(context, &host);
        // The first read answers on a later turn of the event loop, never inside the constructor.
        read = std::make_unique<QSignalSpy>(checklist, &SetupChecklist::connectionsRead);
        host.show();
    }

    // Waits for the connections read since `reads` answers arrived.
    bool settled(int reads = 1)
    {
        return QTest::qWaitFor([&] { return read->count() >= reads; }, 5000);
    }

    // The titles of the steps on screen, in order.
    QStringList steps() const
    {
        QStringList titles;
        for (const char* name : {"yourApp", "keywords", "addCompetitor", "connect"}) {
            auto* step = checklist->step(QLatin1String(name));
            if (step->isVisible())
                titles << step->text() + (step->isDone() ? QStringLiteral(" (done)") : QString());
        }
        return titles;
    }

    std::shared_ptr<SecretStore> secrets;
    QWidget host;
    SetupChecklist* checklist;
    std::unique_ptr<QSignalSpy> read;
};

} // namespace

class SetupChecklistTest : public QObject {
    Q_OBJECT
private slots:
    // The five flags decide what shows; one connection is offered at a time, Apple Ads first.
    void flagsToSteps_data()
    {
        QTest::addColumn<MainWindow::SetupProgress>("progress");
        QTest::addColumn<bool>("asa");
        QTest::addColumn<bool>("revenueCat");
        QTest::addColumn<QStringList>("steps"); // empty: nothing drawn

        const MainWindow::SetupProgress none{}, all{true, true, true}, noRival{true, true, false};
        QTest::addRow("nothing yet") << none << false << false
                                     << QStringList{"Your app", "Keywords", "Add a competitor", "Connect Apple Ads"};
        QTest::addRow("only RevenueCat connected")
            << all << false << true
            << QStringList{"Your app (done)", "Keywords (done)", "Add a competitor (done)", "Connect Apple Ads"};
        QTest::addRow("Apple Ads connected")
            << noRival << true << false
            << QStringList{"Your app (done)", "Keywords (done)", "Add a competitor", "Connect RevenueCat"};
        QTest::addRow("both connected, no competitor")
            << noRival << true << true << QStringList{"Your app (done)", "Keywords (done)", "Add a competitor"};
        QTest::addRow("everything done") << all << true << true << QStringList{};
    }

    void flagsToSteps()
    {
        QFETCH(MainWindow::SetupProgress, progress);
        QFETCH(bool, asa);
        QFETCH(bool, revenueCat);
        QFETCH(QStringList, steps);
        TestAppContext app;
        auto store = std::make_shared<ScriptedSecretStore>();
        if (asa)
            store->saveCredentials(credentials());
        if (revenueCat)
            store->saveRevenueCatKey("sk_live");
        Strip s(app, store);
        s.checklist->setProgress(progress);
        QVERIFY(s.settled());

        QCOMPARE(s.checklist->isVisible(), !steps.isEmpty());
        if (!steps.isEmpty())
            QCOMPARE(s.steps(), steps);
        // Done steps show the check and cannot be clicked.
        for (const char* name : {"yourApp", "keywords", "addCompetitor"}) {
            SetupChecklist::Step* step = s.checklist->step(QLatin1String(name));
            QCOMPARE(step->isEnabled(), !step->isDone());
            QCOMPARE(step->shownSymbol() == QLatin1String("checkmark.circle.fill"), step->isDone());
        }
    }

    void stepActions()
    {
        TestAppContext app;
        Strip s(app);
        QVERIFY(s.settled());
        QSignalSpy competitor(s.checklist, &SetupChecklist::addCompetitorRequested);
        QSignalSpy settings(s.checklist, &SetupChecklist::openSettingsRequested);
        for (const char* quiet : {"yourApp", "keywords"})
            QTest::mouseClick(s.checklist->step(QLatin1String(quiet)), Qt::LeftButton);
        QCOMPARE(competitor.size() + settings.size(), 0);
        QTest::mouseClick(s.checklist->step(QStringLiteral("addCompetitor")), Qt::LeftButton);
        QTest::mouseClick(s.checklist->step(QStringLiteral("connect")), Qt::LeftButton);
        QCOMPARE(competitor.size(), 1);
        QCOMPARE(settings.size(), 1);

        // With a competitor tracked, the step no longer asks for one.
        s.checklist->setProgress({false, false, true});
        QTest::mouseClick(s.checklist->step(QStringLiteral("addCompetitor")), Qt::LeftButton);
        QCOMPARE(competitor.size(), 1);
    }

    // Connections are read when the strip is made and again when the application becomes active,
    // and only then; a read that fails counts as not connected.
    void connectionsAreReadOnActivation()
    {
        TestAppContext app;
        auto store = std::make_shared<ScriptedSecretStore>();
        Strip s(app, store);
        QVERIFY(s.settled());
        store->saveCredentials(credentials());
        s.checklist->setProgress({true, true, true});
        QCOMPARE(s.checklist->step(QStringLiteral("connect"))->text(), QStringLiteral("Connect Apple Ads"));
        s.checklist->applicationActivated();
        QVERIFY(s.settled(2));
        QCOMPARE(s.checklist->step(QStringLiteral("connect"))->text(), QStringLiteral("Connect RevenueCat"));

        store->saveRevenueCatKey("sk_live");
        s.checklist->applicationActivated();
        QVERIFY(s.settled(3));
        QVERIFY(!s.checklist->isVisible());
        // Nothing drawn, nothing re-read: a connection removed now is not noticed on activation.
        store->remove("revenuecat");
        const auto readsBefore = store->reads;
        s.checklist->applicationActivated();
        // Whatever that started has run, on the pool and back on this thread: no read among it.
        QCoreApplication::processEvents();
        backgroundPool()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(store->reads, readsBefore);
        QCOMPARE(s.read->count(), 3);
        QVERIFY(!s.checklist->isVisible());
        QVERIFY(s.checklist->isRevenueCatConnected());

        store->failGet = {"credentials"};
        Strip broken(app, store);
        QVERIFY(broken.settled());
        QVERIFY(!broken.checklist->isASAConnected());
        QCOMPARE(broken.checklist->step(QStringLiteral("connect"))->text(), QStringLiteral("Connect Apple Ads"));
    }

    // The keyring is read off the GUI thread; until it answers the connect step is not offered,
    // and a strip with nothing else to do shows nothing rather than flashing a step.
    void connectionsAreReadOffTheGuiThread()
    {
        TestAppContext app;
        auto store = std::make_shared<ScriptedSecretStore>();
        store->saveCredentials(credentials());
        store->saveRevenueCatKey("sk_live");
        store->forgetCallers();
        store->hold();
        Strip s(app, store);
        s.checklist->setProgress({true, true, true});
        QTRY_COMPARE(store->waiting(), 1);
        QVERIFY(!s.checklist->areConnectionsKnown());
        QVERIFY(!s.checklist->isVisible());
        s.checklist->setProgress({true, false, true});
        QVERIFY(s.checklist->isVisible());
        QCOMPARE(s.steps(), (QStringList{"Your app (done)", "Keywords", "Add a competitor (done)"}));
        store->release();
        QVERIFY(s.settled());
        QVERIFY(s.checklist->isASAConnected() && s.checklist->isRevenueCatConnected());
        QVERIFY(!store->callers().count(std::this_thread::get_id()));
    }

    // Hidden for good, with steps still open, also for the next start.
    void hiddenStaysHidden()
    {
        TestAppContext app;
        {
            Strip s(app);
            QVERIFY(s.settled());
            QVERIFY(s.checklist->isVisible());
            auto* close = s.checklist->findChild<QAbstractButton*>(QStringLiteral("hideSetupChecklist"));
            QCOMPARE(close->toolTip(), QStringLiteral("Hide setup checklist"));
            QTest::mouseClick(close, Qt::LeftButton);
            QVERIFY(!s.checklist->isVisible());
            s.checklist->setProgress({true, false, false});
            QVERIFY(!s.checklist->isVisible());
        }
        app.preferences.flush(); // as the program does when it quits
        app::Preferences reread(app.preferences.fileName());
        AppContext context = app.context();
        context.preferences = &reread;
        QWidget host;
        auto* checklist = new SetupChecklist(context, &host);
        host.show();
        QVERIFY(!checklist->isVisible());
    }

    // In the window: the strip follows the window's lists, takes no room while it draws nothing,
    // and "Add a competitor" opens the add-app sheet set to a competitor.
    void placedInTheWindow()
    {
        TestAppContext app;
        app.preferences.setBool(preference_key::onboardingComplete, true);
        auto store = std::make_shared<ScriptedSecretStore>();
        store->saveCredentials(credentials());
        store->saveRevenueCatKey("sk_live");
        const TrackedApp mine = app.addApp("Mine", true, 10);
        const TrackedApp rival = app.addApp("Rival", false, 11);
        app.addKeywords(*mine.id, {"sleep"});
        AppContext context = app.context();
        context.secrets = store;
        MainWindow window(context);
        placeOnboarding(window, context, [] {});
        QSignalSpy observed(&window, &MainWindow::appsChanged);
        window.show();
        QTRY_VERIFY(observed.size() > 0);
        auto* checklist = window.findChild<SetupChecklist*>();
        auto* place = window.findChild<QWidget*>(QStringLiteral("setupChecklist"));
        QVERIFY(!checklist->isVisible());
        QTRY_COMPARE(place->height(), 0);

        observed.clear();
        app.db.write([&](Database& d) { d.execute("DELETE FROM trackedApp WHERE id = ?", *rival.id); });
        QTRY_VERIFY(observed.size() > 0);
        QVERIFY(checklist->isVisible());
        QCOMPARE(checklist->step(QStringLiteral("addCompetitor"))->isDone(), false);
        QTest::mouseClick(checklist->step(QStringLiteral("addCompetitor")), Qt::LeftButton);
        QVERIFY(window.addAppSheet());
        QVERIFY(!window.addAppSheet()->isMine());
        window.addAppSheet()->reject();
    }
};

QTEST_MAIN(SetupChecklistTest)
#include "SetupChecklistTest.moc"
