/*
 * Drives RevenueCatConnectForm through its child widgets, found by object name, against a
 * SettingsFixture that supplies a fake HTTP client answering project listings and a fake secret
 * store standing in for the keyring. Each test seeds the store and the HTTP replies, shows the
 * form, waits until it reports no work or listing in flight, then types keys and clicks buttons.
 * It checks what the keyring ends up holding, how many tessikRevenueCatProjectChanged events were
 * posted, and which labels and buttons show. Gates and the store's hold calls park a listing or a
 * keyring call so clicks, tab switches and quits can land while that work is still out.
 */
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/settings/RevenueCatConnectForm.h"
#include "OstrelApp/settings/StatusLabel.h"
#include "OstrelApp/settings/StepCard.h"
#include "OstrelApp/settings/WizardField.h"
#include "OstrelApp/shell/AbandonableSecretStore.h"
#include "tests/OstrelApp/settings/SettingsFixture.h"
#include "tests/OstrelApp/support/Gate.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <stop_token>
#include <string>
#include <thread>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;
using Reply = ostrel::test::FakeHttpClient::Reply;
using Request = ostrel::test::FakeHttpClient::Request;

namespace {

// A projects page with the given ids (each named "App <id>").
std::string projectsReply(const QStringList& ids)
{
    // Each id becomes one JSON object, with a comma only before the second and later ones, so an
    // empty list yields "items":[]; for ids {a, b} the items read {"id":"a","name":"App
    // a"},{"id":"b","name":"App b"}.
    std::string items;
    for (const QString& id : ids) {
        if (!items.empty())
            items += ',';
        items += R"({"id":")";
        items += id.toStdString();
        items += R"(","name":"App )";
        items += id.toStdString();
        items += R"("})";
    }
    // next_page is null, so the body reads as a complete, single-page listing.
    return R"({"items":[)" + items + R"(],"next_page":null})";
}

// findChild searches all descendants by objectName; a missing widget aborts the whole run with
// qFatal instead of returning null, so callers dereference the result unchecked.
template<class T>
T* find(QWidget& form, const char* name)
{
    auto* widget = form.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// The spy's count is cumulative over its lifetime, so a second listing on the same spy passes
// count 2; each missing emission gets up to 5 s, and success also requires the form to report no
// listing still running.
bool waitForListing(RevenueCatConnectForm& form, QSignalSpy& spy, int count = 1)
{
    while (spy.count() < count) {
        if (!spy.wait(5000))
            return false;
    }
    return !form.isListing();
}

// Shows the form and waits until what the keyring holds is read.
bool showSettled(RevenueCatConnectForm& form)
{
    form.show();
    // qWaitFor processes events while polling and returns false if the form is still working after
    // 5 s, which the callers turn into a failed QVERIFY.
    return QTest::qWaitFor([&] { return !form.isWorking(); }, 5000);
}

// Each key sees one project, named after it: "sk_<x>" sees "proj_<x>". A listing for `held` waits at
// `gate`.
void answerPerKey(ostrel::test::FakeHttpClient& http, const std::string& held, std::shared_ptr<Gate> gate)
{
    // Every request gets a one-project page derived from its bearer key; a request for `held`
    // first calls pass on the gate, which is where it waits while that gate is closed.
    http.setHandler([held, gate](const Request& request) {
        // at throws if the request carries no Authorization header, so only requests that send a
        // key can be answered.
        const std::string key = request.headers.at("Authorization").substr(std::string("Bearer ").size());
        if (key == held)
            gate->pass();
        Reply reply;
        // substr(3) drops the three-character "sk_" prefix: "sk_stored" is answered with
        // "proj_stored", which buttonsWaitForTheListing later expects in the keyring.
        reply.body = projectsReply({QStringLiteral("proj_") + QString::fromStdString(key.substr(3))});
        return reply;
    });
}

void typeKey(RevenueCatConnectForm& form, const QString& key)
{
    auto* field = find<WizardField>(form, "rc.apiKey");
    // Clearing first means a new key replaces, never appends to, whatever the field held.
    field->lineEdit()->clear();
    // Pasted text arrives as one edit, line breaks and all.
    field->lineEdit()->insert(key);
}

} // namespace

class RevenueCatConnectFormTest : public QObject {
    Q_OBJECT
private slots:
    // Columns: the raw text typed, whether Save becomes clickable, the error the form then
    // reports, and the key the keyring holds afterwards (empty when nothing is stored).
    void keyValidation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("saveEnabled");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stored");

        const QString publicKey = QStringLiteral("That looks like a public SDK key. Create a v2 secret key (sk_…) in "
                                                 "Project Settings → API Keys.");
        // Empty and blank-only input keep Save disabled; the row stops before any click.
        QTest::newRow("empty") << "" << false << "" << "";
        QTest::newRow("blanks only") << " \n\t" << false << "" << "";
        // "sk_" alone counts as typed text, so Save is enabled, but it is rejected with the same
        // message as a public SDK key and nothing is stored.
        QTest::newRow("bare prefix") << "sk_" << true << publicKey << "";
        QTest::newRow("prefix and one more") << "sk_x" << true << "" << "sk_x";
        QTest::newRow("public SDK prefix") << "appl_AbCdEf123" << true << publicKey << "";
        // Surrounding blanks and line breaks are trimmed before storing, and the trimmed key is
        // what goes out as the bearer token.
        QTest::newRow("padded key") << "  sk_live123\n" << true << "" << "sk_live123";
    }

    void keyValidation()
    {
        QFETCH(QString, typed);
        QFETCH(bool, saveEnabled);
        QFETCH(QString, error);
        QFETCH(QString, stored);

        SettingsFixture fx;
        // One project is offered so every accepted key leads on to a listing that can finish.
        fx.http->replyJSON(projectsReply({QStringLiteral("proj_one")}));
        RevenueCatConnectForm form(fx.context);
        QSignalSpy listed(&form, &RevenueCatConnectForm::listingFinished);
        QVERIFY(showSettled(form));
        typeKey(form, typed);
        auto* save = find<ProminentButton>(form, "rc.button");
        QCOMPARE(save->text(), QStringLiteral("Save"));
        QCOMPARE(save->isEnabled(), saveEnabled);
        if (!saveEnabled)
            return;
        save->click();
        // QTRY_VERIFY retries while processing events, letting the save finish on its own thread.
        QTRY_VERIFY(!form.isWorking());
        QCOMPARE(form.error().value_or(QString()), error);
        QCOMPARE(QString::fromStdString(fx.secrets->loadRevenueCatKey().value_or("")), stored);
        // A rejected key must make no HTTP request at all and show the error label.
        if (stored.isEmpty()) {
            QCOMPARE(fx.http->requestCount(), std::size_t(0));
            QVERIFY(find<StatusLabel>(form, "rc.error")->isVisible());
            return;
        }
        // The field is emptied and never shows the stored key again.
        QCOMPARE(find<WizardField>(form, "rc.apiKey")->text(), QString());
        QCOMPARE(find<WizardField>(form, "rc.apiKey")->lineEdit()->placeholderText(),
                 QStringLiteral("sk_… (paste a new key to replace)"));
        // The listing follows the save; only its first request is checked, for the trimmed key.
        QVERIFY(waitForListing(form, listed));
        QCOMPARE(fx.http->requests().at(0).headers.at("Authorization"), "Bearer " + stored.toStdString());
    }

    // What a listing leads to: listed projects × how it started × what is stored.
    void listingOutcomes_data()
    {
        // With "appearance" no key is typed: showing the form lists projects with the key already
        // in the store.
        QTest::addColumn<QString>("trigger"); // "save": a new key; "appearance": a stored key
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("storedProject");
        QTest::addColumn<QString>("expectStored");
        QTest::addColumn<int>("projectWrites");
        QTest::addColumn<int>("events");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("status"); // "saved", "error" or ""
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("button");

        const QString connected = QStringLiteral("Connected — secret key saved in your keyring");
        const QString open = QStringLiteral("Key saved — pick a project");
        const QString none = QStringLiteral("This API key sees no RevenueCat projects.");
        const QStringList one{QStringLiteral("proj_one")};
        const QStringList two{QStringLiteral("proj_a"), QStringLiteral("proj_b")};
        // Columns read: trigger, listed projects, seeded project id, project id stored afterwards,
        // project writes, events posted, picked id, connection line, visible status label, error,
        // button text.
        QTest::newRow("new key, no project")
            << "save" << QStringList{} << "" << "" << 0 << 0 << "" << open << "error" << none << "Save";
        QTest::newRow("new key, one project is stored")
            << "save" << one << "" << "proj_one" << 1 << 1 << "proj_one" << connected << "saved" << "" << "Save";
        // With several projects the first is preselected but nothing is stored or written; one
        // event is still expected, and the button asks the user to confirm.
        QTest::newRow("new key, several: first preselected, prompt")
            << "save" << two << "" << "" << 0 << 1 << "proj_a" << open << "" << "" << "Use this project";
        // A stored project that is the only one listed is neither rewritten nor announced again.
        QTest::newRow("stored key and its only project: nothing again")
            << "appearance" << one << "proj_one" << "proj_one" << 0 << 0 << "proj_one" << connected << "saved" << ""
            << "Save";
        QTest::newRow("stored key, project among several: kept, quiet")
            << "appearance" << two << "proj_b" << "proj_b" << 0 << 0 << "proj_b" << connected << "saved" << ""
            << "Use this project";
        // "app123" is not among the listed ids, so the single listed project replaces it with one
        // write and one event.
        QTest::newRow("stored key, stored id not a project id: single one stored")
            << "appearance" << one << "app123" << "proj_one" << 1 << 1 << "proj_one" << connected << "saved" << ""
            << "Save";
        // A stored project id survives a listing that returns nothing; only the error is shown.
        QTest::newRow("stored key sees no project")
            << "appearance" << QStringList{} << "proj_gone" << "proj_gone" << 0 << 0 << "proj_gone" << open
            << "error" << none << "Save";
    }

    void listingOutcomes()
    {
        QFETCH(QString, trigger);
        QFETCH(QStringList, listed);
        QFETCH(QString, storedProject);
        QFETCH(QString, expectStored);
        QFETCH(int, projectWrites);
        QFETCH(int, events);
        QFETCH(QString, picked);
        QFETCH(QString, line);
        QFETCH(QString, status);
        QFETCH(QString, error);
        QFETCH(QString, button);

        SettingsFixture fx;
        fx.http->replyJSON(projectsReply(listed));
        if (trigger == "appearance")
            fx.secrets->saveRevenueCatKey("sk_stored");
        if (!storedProject.isEmpty())
            fx.secrets->set(storedProject.toStdString(), "revenuecatProject");
        // Seeding wrote to the store, so the write counters are cleared here so that projectWrites
        // counts only writes made by the form.
        fx.secrets->writes.clear();
        // Attached before the form exists, so events posted while the first listing settles are
        // counted too.
        QSignalSpy posted(&fx.events, &AppEvents::tessikRevenueCatProjectChanged);

        RevenueCatConnectForm form(fx.context);
        QSignalSpy finished(&form, &RevenueCatConnectForm::listingFinished);
        QVERIFY(showSettled(form));
        if (trigger == "save") {
            typeKey(form, QStringLiteral("sk_new"));
            find<ProminentButton>(form, "rc.button")->click();
        }
        QVERIFY(waitForListing(form, finished));

        QCOMPARE(QString::fromStdString(fx.secrets->loadRevenueCatProjectID().value_or("")), expectStored);
        // writes is indexed by entry name; an entry never written reads as 0.
        QCOMPARE(fx.secrets->writes["revenuecatProject"], projectWrites);
        QCOMPARE(posted.count(), events);
        QCOMPARE(form.pickedID(), picked);
        QVERIFY(form.isKeySaved());
        QVERIFY(find<StatusLabel>(form, "rc.connection")->isVisible());
        QCOMPARE(find<StatusLabel>(form, "rc.connection")->text(), line);
        QCOMPARE(find<StatusLabel>(form, "rc.saved")->isVisible(), status == "saved");
        QCOMPARE(find<StatusLabel>(form, "rc.error")->isVisible(), status == "error");
        QCOMPARE(form.error().value_or(QString()), error);
        QCOMPARE(find<ProminentButton>(form, "rc.button")->text(), button);
        QVERIFY(find<QPushButton>(form, "rc.disconnect")->isVisible());
        // The second step, the project picker, shows only when at least one project was listed.
        QCOMPARE(find<StepCard>(form, "rc.step2")->isVisible(), !listed.isEmpty());
        if (!listed.isEmpty()) {
            auto* picker = find<QComboBox>(form, "rc.projectPicker");
            // Items read "App <id> (<id>)" and carry the id as item data, which must equal the
            // picked id.
            QCOMPARE(picker->itemText(0), QStringLiteral("App %1 (%1)").arg(listed.at(0)));
            QCOMPARE(picker->currentData().toString(), picked);
        }
        // The key field is never filled from the store.
        QCOMPARE(find<WizardField>(form, "rc.apiKey")->text(), QString());
    }

    // Three failures run in turn on one form, each on top of the state the previous one left.
    void listingAndStoringFailures()
    {
        SettingsFixture fx;
        // An empty body with status 401 must surface as "HTTP 401" in the listing error.
        fx.http->reply("", 401);
        RevenueCatConnectForm form(fx.context);
        QSignalSpy finished(&form, &RevenueCatConnectForm::listingFinished);
        QVERIFY(showSettled(form));
        typeKey(form, QStringLiteral("sk_new"));
        find<ProminentButton>(form, "rc.button")->click();
        QVERIFY(waitForListing(form, finished));
        QCOMPARE(*form.error(), QStringLiteral("Could not list projects: HTTP 401"));
        QVERIFY(find<StatusLabel>(form, "rc.error")->isVisible());

        // Storing the single project fails: reported the same way, nothing announced.
        fx.http->replyJSON(projectsReply({QStringLiteral("proj_one")}));
        // The listing now succeeds, but storing its single project fails; the error keeps the
        // listing prefix and the listed projects stay in the form.
        fx.secrets->failSet.insert("revenuecatProject");
        QSignalSpy posted(&fx.events, &AppEvents::tessikRevenueCatProjectChanged);
        typeKey(form, QStringLiteral("sk_other"));
        find<ProminentButton>(form, "rc.button")->click();
        // The spy already saw the first listing, so this waits for the second.
        QVERIFY(waitForListing(form, finished, 2));
        QCOMPARE(*form.error(),
                 QStringLiteral("Could not list projects: The system keyring could not save the secret."));
        QVERIFY(!form.isProjectSaved());
        QCOMPARE(form.projects().size(), std::size_t(1));
        QCOMPARE(posted.count(), 0);

        // Storing the key fails.
        fx.secrets->failSet.insert("revenuecat");
        typeKey(form, QStringLiteral("sk_third"));
        find<ProminentButton>(form, "rc.button")->click();
        QTRY_VERIFY(!form.isWorking());
        QCOMPARE(*form.error(), QStringLiteral("Save failed: The system keyring could not save the secret."));
        QVERIFY(!form.isKeySaved());
        // With no key saved, there is nothing to disconnect, so the button is hidden.
        QVERIFY(!find<QPushButton>(form, "rc.disconnect")->isVisible());
    }

    void usingThePickedProjectStoresIt()
    {
        SettingsFixture fx;
        fx.http->replyJSON(projectsReply({QStringLiteral("proj_a"), QStringLiteral("proj_b")}));
        RevenueCatConnectForm form(fx.context);
        QSignalSpy finished(&form, &RevenueCatConnectForm::listingFinished);
        QVERIFY(showSettled(form));
        typeKey(form, QStringLiteral("sk_new"));
        find<ProminentButton>(form, "rc.button")->click();
        QVERIFY(waitForListing(form, finished));

        QSignalSpy posted(&fx.events, &AppEvents::tessikRevenueCatProjectChanged);
        // Index 1 is proj_b; the click that follows is what stores it, not the selection.
        find<QComboBox>(form, "rc.projectPicker")->setCurrentIndex(1);
        find<ProminentButton>(form, "rc.button")->click();
        // Exactly one event marks the stored choice.
        QTRY_COMPARE(posted.count(), 1);
        QCOMPARE(fx.secrets->loadRevenueCatProjectID(), std::optional<std::string>("proj_b"));
        QCOMPARE(find<StatusLabel>(form, "rc.connection")->text(),
                 QStringLiteral("Connected — secret key saved in your keyring"));
        QCOMPARE(find<StatusLabel>(form, "rc.saved")->text(),
                 QStringLiteral("Saved. Refresh Now (Ctrl+R) to pull revenue."));
    }

    // The key and project are seeded, so merely showing the form starts a listing, which
    // waitForListing awaits in place of showSettled.
    void disconnect()
    {
        SettingsFixture fx;
        fx.secrets->saveRevenueCatKey("sk_stored");
        fx.secrets->saveRevenueCatProjectID("proj_one");
        fx.http->replyJSON(projectsReply({QStringLiteral("proj_one")}));
        RevenueCatConnectForm form(fx.context);
        QSignalSpy finished(&form, &RevenueCatConnectForm::listingFinished);
        form.show();
        QVERIFY(waitForListing(form, finished));
        QSignalSpy posted(&fx.events, &AppEvents::tessikRevenueCatProjectChanged);
        auto* disconnect = find<QPushButton>(form, "rc.disconnect");

        // A failed disconnect changes nothing; while connected the status keeps the saved note.
        QSignalSpy worked(&form, &RevenueCatConnectForm::workFinished);
        // Removing the key fails, so neither entry may be removed and no event posted; the saved
        // note stays and the error label stays hidden.
        fx.secrets->failRemove.insert("revenuecat");
        disconnect->click();
        QVERIFY(worked.wait(5000));
        QCOMPARE(*form.error(), QStringLiteral("Disconnect failed: The system keyring could not delete the secret."));
        QVERIFY(form.isKeySaved() && form.isProjectSaved());
        QVERIFY(find<StatusLabel>(form, "rc.saved")->isVisible());
        QVERIFY(!find<StatusLabel>(form, "rc.error")->isVisible());
        QCOMPARE(posted.count(), 0);
        QVERIFY(fx.secrets->loadRevenueCatKey());

        // With removal allowed, one click clears both entries, posts one event and resets every
        // piece of form state, down to the field's placeholder.
        fx.secrets->failRemove.clear();
        disconnect->click();
        QVERIFY(worked.wait(5000));
        QVERIFY(!fx.secrets->loadRevenueCatKey());
        QVERIFY(!fx.secrets->loadRevenueCatProjectID());
        QCOMPARE(posted.count(), 1);
        QVERIFY(!form.isKeySaved() && !form.isProjectSaved());
        QVERIFY(form.projects().empty());
        QCOMPARE(form.pickedID(), QString());
        QVERIFY(!form.error());
        QVERIFY(!disconnect->isVisible());
        QVERIFY(!find<StepCard>(form, "rc.step2")->isVisible());
        QVERIFY(!find<StatusLabel>(form, "rc.connection")->isVisible());
        QCOMPARE(find<WizardField>(form, "rc.apiKey")->lineEdit()->placeholderText(), QStringLiteral("sk_…"));
    }

    // A keyring holding its answer (asking for a password) holds the form, not the GUI thread.
    void savingWaitsOnTheKeyringOffTheGuiThread()
    {
        SettingsFixture fx;
        fx.http->replyJSON(projectsReply({QStringLiteral("proj_one")}));
        RevenueCatConnectForm form(fx.context);
        QSignalSpy finished(&form, &RevenueCatConnectForm::listingFinished);
        QVERIFY(showSettled(form));
        typeKey(form, QStringLiteral("sk_new"));
        // Thread ids recorded during the first read are dropped so only calls made by this save
        // are checked at the end.
        fx.secrets->forgetCallers();
        // hold parks every following keyring call until release; waiting reports how many are
        // parked.
        fx.secrets->hold();
        find<ProminentButton>(form, "rc.button")->click();
        // QTRY_COMPARE keeps the event loop running, so reaching this while a call is parked shows
        // the GUI thread is not blocked on it.
        QTRY_COMPARE(fx.secrets->waiting(), 1);
        QVERIFY(form.isWorking());
        QVERIFY(find<QWidget>(form, "rc.spinner")->isVisible());
        QVERIFY(!find<ProminentButton>(form, "rc.button")->isEnabled());
        fx.secrets->release();
        QVERIFY(waitForListing(form, finished));
        QVERIFY(form.isProjectSaved());
        // No keyring call from this save ran on the test's own thread, the GUI thread.
        QVERIFY(!fx.secrets->callers().count(std::this_thread::get_id()));
    }

    // The keyring asks for its password before it stores a new key, and the user goes to another
    // tab and back meanwhile. Whatever the old key's listing answers, and however late, the new key
    // is stored with its own project.
    void aReappearanceDuringASaveKeepsTheNewKeysProject()
    {
        SettingsFixture fx;
        auto oldListing = std::make_shared<Gate>();
        // Opening on every exit frees an HTTP call still parked at the gate, even when a check
        // fails early.
        const auto openAtEnd = qScopeGuard([oldListing] { oldListing->open(); });
        answerPerKey(*fx.http, "sk_old", oldListing);
        fx.secrets->saveRevenueCatKey("sk_old");
        fx.secrets->saveRevenueCatProjectID("proj_old");
        RevenueCatConnectForm form(fx.context);
        QSignalSpy listed(&form, &RevenueCatConnectForm::listingFinished);
        form.show();
        QVERIFY(waitForListing(form, listed));
        QVERIFY(form.isProjectSaved());

        typeKey(form, QStringLiteral("sk_new"));
        // Only writes are parked, so the new key's store waits while reads still answer.
        fx.secrets->holdWrites();
        // Closed before the click, so any listing made with the old key from now on parks at the
        // gate.
        oldListing->close();
        find<ProminentButton>(form, "rc.button")->click();
        QTRY_COMPARE(fx.secrets->waiting(), 1);
        // Hiding and showing again is the reappearance that may start a listing with the
        // still-stored old key.
        form.hide();
        form.show();
        const auto held = [&] { return fx.secrets->waiting() + oldListing->waiting(); };
        // settleAllBut is given the count of calls known to be parked, held writes plus held
        // old-key listings, and must return true while they stay parked.
        QVERIFY(settleAllBut(held));
        QVERIFY(form.isWorking());

        // The new key is stored and listed first; any listing of the old key answers last.
        fx.secrets->release();
        // The new key's write goes through first; the old key's listing, if any, is still held and
        // answers only after.
        QVERIFY(settleAllBut(held));
        oldListing->open();
        QVERIFY(settleAllBut([] { return 0; }));
        QCOMPARE(fx.secrets->loadRevenueCatKey(), std::optional<std::string>("sk_new"));
        QCOMPARE(fx.secrets->loadRevenueCatProjectID(), std::optional<std::string>("proj_new"));
        QCOMPARE(form.pickedID(), QStringLiteral("proj_new"));
        QVERIFY(form.isProjectSaved());
        QCOMPARE(find<StatusLabel>(form, "rc.connection")->text(),
                 QStringLiteral("Connected — secret key saved in your keyring"));
    }

    // A new key's save is two keyring calls. Cut between them (the keyring answers the first, asks
    // for its password at the second, and the program quits meanwhile) or stopped by a failing
    // delete, it never leaves the new key beside the old key's project: the revenue pass would
    // read that project with a key that may not see it.
    void aCutSaveNeverPairsTheNewKeyWithTheOldProject_data()
    {
        QTest::addColumn<bool>("quitAtSecondCall"); // else the delete fails
        QTest::newRow("quit while the second call waits") << true;
        QTest::newRow("the old project's delete fails") << false;
    }
    // Runs once per row: in one a quit cuts the save between its two keyring calls, in the other
    // the removal of the old project fails.
    void aCutSaveNeverPairsTheNewKeyWithTheOldProject()
    {
        QFETCH(bool, quitAtSecondCall);
        SettingsFixture fx;
        fx.http->replyJSON(projectsReply({QStringLiteral("proj_old")}));
        fx.secrets->saveRevenueCatKey("sk_old");
        fx.secrets->saveRevenueCatProjectID("proj_old");
        // The keyring as the program has it: the quit abandons a call still held.
        std::stop_source quitting;
        // The form gets the fake store wrapped so that a stop request abandons any call still
        // held, as a quit would.
        fx.context.secrets = std::make_shared<AbandonableSecretStore>(fx.secrets, quitting.get_token());
        // True only in the forbidden state: the new key stored while the old project is still the
        // stored project.
        const auto paired = [&] {
            return fx.secrets->loadRevenueCatKey() == std::optional<std::string>("sk_new")
                && fx.secrets->loadRevenueCatProjectID() == std::optional<std::string>("proj_old");
        };
        RevenueCatConnectForm form(fx.context);
        QSignalSpy listed(&form, &RevenueCatConnectForm::listingFinished);
        form.show();
        QVERIFY(waitForListing(form, listed));
        QVERIFY(form.isProjectSaved());

        typeKey(form, QStringLiteral("sk_new"));
        // holdWritesAfter(1) lets the first keyring write through and parks the second.
        if (quitAtSecondCall)
            fx.secrets->holdWritesAfter(1);
        else
            fx.secrets->failRemove.insert("revenuecatProject");
        find<ProminentButton>(form, "rc.button")->click();
        if (quitAtSecondCall) {
            QTRY_COMPARE(fx.secrets->waiting(), 1);
            // The process ends here: the held call is never made.
            quitting.request_stop();
        }
        // Whichever row runs, the pairing check happens only after the form stops working.
        QTRY_VERIFY(!form.isWorking());
        QVERIFY2(!paired(), "the new key is stored beside the old project");
        if (quitAtSecondCall)
            return;
        // The save stopped before the key: the old one, with its project, is still the connection.
        QCOMPARE(*form.error(), QStringLiteral("Save failed: The system keyring could not delete the secret."));
        // The delete is attempted before the key is written, so its failure leaves the old key and
        // project in place.
        QCOMPARE(fx.secrets->loadRevenueCatKey(), std::optional<std::string>("sk_old"));
        QCOMPARE(fx.secrets->loadRevenueCatProjectID(), std::optional<std::string>("proj_old"));
    }

    // Nothing can be started until what the form started has answered: a disconnect while the
    // stored key's listing is out would see that listing store its project for no key.
    void buttonsWaitForTheListing()
    {
        SettingsFixture fx;
        auto listing = std::make_shared<Gate>();
        const auto openAtEnd = qScopeGuard([listing] { listing->open(); });
        answerPerKey(*fx.http, "sk_stored", listing);
        fx.secrets->saveRevenueCatKey("sk_stored");
        // Closed before the form exists, so the listing started by the first appearance parks at
        // the gate.
        listing->close();
        RevenueCatConnectForm form(fx.context);
        form.show();
        const auto held = [&] { return listing->waiting(); };
        QTRY_COMPARE(listing->waiting(), 1);
        QVERIFY(settleAllBut(held));
        auto* disconnect = find<QPushButton>(form, "rc.disconnect");
        QVERIFY(disconnect->isVisible());
        // The disconnect button shows, because a key is stored, but stays disabled while the
        // listing is out; Save stays disabled even with a typed key.
        QVERIFY(!disconnect->isEnabled());
        typeKey(form, QStringLiteral("sk_other"));
        QVERIFY(!find<ProminentButton>(form, "rc.button")->isEnabled());
        QVERIFY(find<QWidget>(form, "rc.spinner")->isVisible());

        // QAbstractButton::click does nothing on a disabled button, so this must leave the key in
        // place.
        disconnect->click();
        listing->open();
        QVERIFY(settleAllBut([] { return 0; }));
        QCOMPARE(fx.secrets->loadRevenueCatKey(), std::optional<std::string>("sk_stored"));
        // Once released, the listing stores "proj_stored", the project answerPerKey derives from
        // "sk_stored".
        QCOMPARE(fx.secrets->loadRevenueCatProjectID(), std::optional<std::string>("proj_stored"));
        QVERIFY(form.isKeySaved() && form.isProjectSaved());
        QVERIFY(disconnect->isEnabled());
    }
};

// QTEST_MAIN builds the application object and runs the private slots in declaration order, each
// data-driven slot once per row; the moc include is needed because the Q_OBJECT class sits in this
// .cpp file.
QTEST_MAIN(RevenueCatConnectFormTest)
#include "RevenueCatConnectFormTest.moc"
