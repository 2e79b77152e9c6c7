#include "OstrelApp/settings/ASAConnectForm.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/settings/StatusLabel.h"
#include "OstrelApp/settings/StepCard.h"
#include "OstrelApp/settings/WizardField.h"
#include "OstrelKit/net/ITunesError.h"
#include "OstrelKit/searchads/ASAKeySetup.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/P256SigningKey.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/Database.h"
#include "tests/OstrelApp/settings/SettingsFixture.h"
#include "tests/OstrelApp/support/Gate.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;
using Reply = ostrel::test::FakeHttpClient::Reply;
using Request = ostrel::test::FakeHttpClient::Request;

namespace {

const std::string kTokenReply = R"({"access_token":"token","token_type":"Bearer","expires_in":3600})";

// The token request succeeds; the organisation list names `ids`.
void answerOrgs(ostrel::test::FakeHttpClient& http, const QList<qlonglong>& ids)
{
    std::string data;
    for (const qlonglong id : ids) {
        if (!data.empty())
            data += ',';
        data += R"({"orgId":)";
        data += std::to_string(id);
        data += '}';
    }
    http.setHandler([data](const Request& request) {
        Reply reply;
        reply.body = request.method == "POST" ? kTokenReply : R"({"data":[)" + data + "]}";
        return reply;
    });
}

std::string publicKeyOf(const std::string& privatePEM)
{
    std::string pem = P256SigningKey::fromPEM(privatePEM).publicKeyPEM();
    while (!pem.empty() && pem.back() == '\n')
        pem.pop_back();
    return pem;
}

template<class T>
T* find(QWidget& form, const char* name)
{
    auto* widget = form.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

void typeIDs(ASAConnectForm& form, const QString& client, const QString& team, const QString& key)
{
    QTest::keyClicks(find<WizardField>(form, "asa.clientID")->lineEdit(), client);
    QTest::keyClicks(find<WizardField>(form, "asa.teamID")->lineEdit(), team);
    QTest::keyClicks(find<WizardField>(form, "asa.keyID")->lineEdit(), key);
}

// Shows the form and waits until what the keyring holds is on screen.
bool showSettled(ASAConnectForm& form)
{
    form.show();
    return QTest::qWaitFor([&] { return !form.isWorking(); }, 5000);
}

bool waitForListing(ASAConnectForm& form, QSignalSpy& spy, int count = 1)
{
    while (spy.count() < count) {
        if (!spy.wait(5000))
            return false;
    }
    return !form.isConnecting();
}

std::optional<std::int64_t> selectedOrg(const AppContext& context)
{
    return context.db.read([](Database& db) { return selectedASAOrgID(db); });
}

} // namespace

class ASAConnectFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::clipboard()->clear(); }

    void keySources_data()
    {
        QTest::addColumn<bool>("draft");
        QTest::addColumn<bool>("legacyFile");
        QTest::addColumn<QString>("source");
        QTest::newRow("the draft wins over the legacy file") << true << true << "draft";
        QTest::newRow("the legacy file is copied into the store") << false << true << "legacy";
        QTest::newRow("else a new key") << false << false << "new";
    }

    void keySources()
    {
        QFETCH(bool, draft);
        QFETCH(bool, legacyFile);
        QFETCH(QString, source);
        SettingsFixture fx;
        const std::filesystem::path legacy = fx.dir.filePath(QStringLiteral("asa-private-key.pem")).toStdString();
        const std::string draftKey = generateASAKeyPair().privatePEM;
        const std::string legacyKey = generateASAKeyPair().privatePEM;
        const std::string legacyText = "\n  " + legacyKey + "\n\n";
        if (draft)
            fx.secrets->saveDraftASAKey(draftKey);
        if (legacyFile)
            std::ofstream(legacy, std::ios::binary) << legacyText;

        {
            ASAConnectForm form(fx.context, legacy);
            QVERIFY(showSettled(form));
            const std::optional<std::string> stored = fx.secrets->loadDraftASAKey();
            QVERIFY(stored);
            if (source == "draft")
                QCOMPARE(*stored, draftKey);
            else if (source == "legacy")
                QCOMPARE(*stored, legacyKey.substr(0, legacyKey.find_last_not_of('\n') + 1)); // trimmed
            else
                QVERIFY(*stored != draftKey && *stored != legacyKey);
            QCOMPARE(form.publicPEM().toStdString(), publicKeyOf(*stored));
            QCOMPARE(find<QLabel>(form, "asa.publicKey")->text(), form.publicPEM());
            // Nothing was asked of the network and nothing else was stored.
            QCOMPARE(fx.http->requestCount(), std::size_t(0));
            QVERIFY(!fx.secrets->loadCredentials());
        }
        if (legacyFile) {
            std::ifstream in(legacy, std::ios::binary);
            const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            QCOMPARE(after, legacyText); // never changed
        }

        // Shown again (a new form, the file gone): the same key, from the store.
        const QString first = QString::fromStdString(publicKeyOf(*fx.secrets->loadDraftASAKey()));
        std::filesystem::remove(legacy);
        ASAConnectForm again(fx.context, legacy);
        QVERIFY(showSettled(again));
        QCOMPARE(again.publicPEM(), first);
    }

    void copyPutsExactlyTheShownPublicKeyOnTheClipboard()
    {
        SettingsFixture fx;
        ASAConnectForm form(fx.context, fx.dir.filePath(QStringLiteral("none.pem")).toStdString());
        QVERIFY(showSettled(form));
        auto* copy = find<ProminentButton>(form, "asa.copyKey");
        QCOMPARE(copy->text(), QStringLiteral("Copy Key"));
        copy->click();
        QVERIFY(!form.publicPEM().isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), find<QLabel>(form, "asa.publicKey")->text());
        QCOMPARE(QApplication::clipboard()->text(), form.publicPEM());
        QVERIFY(!QApplication::clipboard()->text().contains(QStringLiteral("PRIVATE")));
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        QCOMPARE(copy->tint(), Theme::Role::Win);
        copy->click();
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        QCOMPARE(form.findChild<QObject*>(QStringLiteral("asa.openDashboard"))->property("symbol").toString(),
                 QStringLiteral("arrow.up.forward.square"));
        QTest::mouseClick(find<QWidget>(form, "asa.openDashboard"), Qt::LeftButton);
        QCOMPARE(fx.opened, std::vector<QUrl>{ASAConnectForm::dashboardURL()});
    }

    void connectNeedsAllThreeIDsAndSendsThemTrimmed()
    {
        SettingsFixture fx;
        answerOrgs(*fx.http, {4242});
        ASAConnectForm form(fx.context, fx.dir.filePath(QStringLiteral("none.pem")).toStdString());
        QVERIFY(showSettled(form));
        auto* button = find<ProminentButton>(form, "asa.button");
        QCOMPARE(button->text(), QStringLiteral("Connect"));
        QVERIFY(!button->isEnabled());
        typeIDs(form, QStringLiteral("SEARCHADS.client"), QStringLiteral("SEARCHADS.team"), QString());
        QVERIFY(!button->isEnabled());
        QTest::keyClicks(find<WizardField>(form, "asa.keyID")->lineEdit(), QStringLiteral(" key-1\t"));
        QVERIFY(button->isEnabled());

        QSignalSpy listed(&form, &ASAConnectForm::listingFinished);
        button->click();
        QCOMPARE(button->text(), QStringLiteral("Connecting…"));
        QVERIFY(!button->isEnabled());
        QVERIFY(waitForListing(form, listed));

        QCOMPARE(find<WizardField>(form, "asa.keyID")->text(), QStringLiteral("key-1"));
        const auto credentials = fx.secrets->loadCredentials();
        QVERIFY(credentials);
        QCOMPARE(credentials->keyID, std::string("key-1"));
        QCOMPARE(credentials->clientID, std::string("SEARCHADS.client"));
        QCOMPARE(credentials->privateKeyPEM, *fx.secrets->loadDraftASAKey());
        QCOMPARE(find<StatusLabel>(form, "asa.connected")->text(), QStringLiteral("Connected: org 4242"));
        QVERIFY(find<StatusLabel>(form, "asa.connected")->isVisible());
        QCOMPARE(fx.http->requests().at(1).url.text(), std::string("https://api.searchads.apple.com/api/v5/acls"));
    }

    // What a listing leads to: returned ids × how it started × what is stored.
    void listingOutcomes_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QList<qlonglong>>("returned");
        QTest::addColumn<qlonglong>("storedOrg");  // 0: no credentials stored
        QTest::addColumn<qlonglong>("storedPick"); // 0: none
        QTest::addColumn<qlonglong>("saved");      // 0: nothing saved
        QTest::addColumn<int>("events");
        QTest::addColumn<qlonglong>("picked");
        QTest::addColumn<qlonglong>("connected"); // 0: not connected
        QTest::addColumn<bool>("pickStep");
        QTest::addColumn<QString>("error");

        using L = QList<qlonglong>;
        const QString none = QStringLiteral("Apple accepted the key but returned no organizations.");
        QTest::newRow("none after Connect") << "connect" << L{} << 0LL << 0LL << 0LL << 0 << 0LL << 0LL << false << none;
        QTest::newRow("none on appearance")
            << "appearance" << L{} << 7LL << 7LL << 0LL << 0 << 7LL << 0LL << false << none;
        QTest::newRow("one after Connect is saved")
            << "connect" << L{11} << 0LL << 0LL << 11LL << 1 << 11LL << 11LL << false << QString();
        QTest::newRow("one after Connect is saved even when already picked")
            << "connect" << L{11} << 11LL << 11LL << 11LL << 1 << 11LL << 11LL << false << QString();
        QTest::newRow("one on appearance without a pick is saved")
            << "appearance" << L{11} << 11LL << 0LL << 11LL << 1 << 11LL << 11LL << false << QString();
        QTest::newRow("one on appearance with another pick is saved")
            << "appearance" << L{11} << 9LL << 9LL << 11LL << 1 << 11LL << 11LL << false << QString();
        QTest::newRow("one on appearance, already picked and stored")
            << "appearance" << L{11} << 11LL << 11LL << 0LL << 0 << 11LL << 11LL << false << QString();
        QTest::newRow("one on appearance, picked but other credentials")
            << "appearance" << L{11} << 9LL << 11LL << 0LL << 0 << 11LL << 0LL << false << QString();
        QTest::newRow("several after Connect: first preselected, prompt")
            << "connect" << L{5, 7} << 0LL << 0LL << 0LL << 1 << 5LL << 0LL << true << QString();
        QTest::newRow("several on appearance, stored and picked")
            << "appearance" << L{5, 7} << 7LL << 7LL << 0LL << 0 << 7LL << 7LL << true << QString();
        QTest::newRow("several on appearance, stored but not picked")
            << "appearance" << L{5, 7} << 7LL << 0LL << 0LL << 1 << 7LL << 0LL << true << QString();
        QTest::newRow("several on appearance, stored one no longer listed")
            << "appearance" << L{5, 7} << 9LL << 9LL << 0LL << 1 << 5LL << 0LL << true << QString();
    }

    void listingOutcomes()
    {
        QFETCH(QString, trigger);
        QFETCH(QList<qlonglong>, returned);
        QFETCH(qlonglong, storedOrg);
        QFETCH(qlonglong, storedPick);
        QFETCH(qlonglong, saved);
        QFETCH(int, events);
        QFETCH(qlonglong, picked);
        QFETCH(qlonglong, connected);
        QFETCH(bool, pickStep);
        QFETCH(QString, error);

        SettingsFixture fx;
        answerOrgs(*fx.http, returned);
        const std::string key = generateASAKeyPair().privatePEM;
        if (storedOrg)
            fx.secrets->saveCredentials(ASACredentials{storedOrg, "client", "team", "key", key});
        if (storedPick)
            fx.secrets->saveASAOrgPick(storedPick);
        fx.secrets->writes.clear();
        QSignalSpy posted(&fx.events, &AppEvents::tessikASACredentialsChanged);

        ASAConnectForm form(fx.context, fx.dir.filePath(QStringLiteral("none.pem")).toStdString());
        QSignalSpy listed(&form, &ASAConnectForm::listingFinished);
        QVERIFY(showSettled(form));
        int listings = 0;
        // With stored credentials every appearance lists first.
        if (storedOrg)
            QVERIFY(waitForListing(form, listed, ++listings));
        if (trigger == "connect") {
            if (!storedOrg)
                typeIDs(form, QStringLiteral("client"), QStringLiteral("team"), QStringLiteral("key"));
            find<ProminentButton>(form, "asa.button")->click();
            QVERIFY(waitForListing(form, listed, ++listings));
        }

        QCOMPARE(posted.count(), events);
        QCOMPARE(form.pickedOrg(), picked);
        QCOMPARE(form.connectedOrg(), connected ? std::optional<std::int64_t>(connected) : std::nullopt);
        QCOMPARE(find<StepCard>(form, "asa.step3")->isVisible(), pickStep);
        QCOMPARE(find<ProminentButton>(form, "asa.button")->text(),
                 pickStep ? QStringLiteral("Use this org") : QStringLiteral("Connect"));
        QCOMPARE(form.error().value_or(QString()), error);
        QCOMPARE(find<StatusLabel>(form, "asa.error")->isVisible(), !error.isEmpty());
        if (saved) {
            QCOMPARE(selectedOrg(fx.context), std::optional<std::int64_t>(saved));
            QCOMPARE(fx.secrets->loadASAOrgPick(), std::optional<std::int64_t>(saved));
            QCOMPARE(fx.secrets->loadCredentials()->orgID, saved);
            QCOMPARE(fx.secrets->loadCredentials()->privateKeyPEM,
                     storedOrg ? key : *fx.secrets->loadDraftASAKey());
        } else {
            QCOMPARE(selectedOrg(fx.context), std::nullopt);
            QCOMPARE(fx.secrets->writes["credentials"], 0);
            QCOMPARE(fx.secrets->writes["asaOrgPicked"], 0);
        }
        if (pickStep) {
            auto* picker = find<QComboBox>(form, "asa.orgPicker");
            QCOMPARE(picker->count(), int(returned.size()));
            QCOMPARE(picker->itemText(0), QStringLiteral("Org %1").arg(returned.at(0)));
            QCOMPARE(picker->currentData().toLongLong(), picked);
        }
    }

    void pickingAmongSeveralSavesTheChosenOrganisation()
    {
        SettingsFixture fx;
        answerOrgs(*fx.http, {1234567, 7654321});
        ASAConnectForm form(fx.context, fx.dir.filePath(QStringLiteral("none.pem")).toStdString());
        QSignalSpy listed(&form, &ASAConnectForm::listingFinished);
        QVERIFY(showSettled(form));
        typeIDs(form, QStringLiteral("client"), QStringLiteral("team"), QStringLiteral("key"));
        find<ProminentButton>(form, "asa.button")->click();
        QVERIFY(waitForListing(form, listed));

        auto* picker = find<QComboBox>(form, "asa.orgPicker");
        QCOMPARE(picker->itemText(1), QStringLiteral("Org 7654321")); // plain digits, no grouping
        QSignalSpy posted(&fx.events, &AppEvents::tessikASACredentialsChanged);
        picker->setCurrentIndex(1);
        find<ProminentButton>(form, "asa.button")->click();
        QTRY_COMPARE(posted.count(), 1);
        QCOMPARE(form.connectedOrg(), std::optional<std::int64_t>(7654321));
        QCOMPARE(find<StatusLabel>(form, "asa.connected")->text(), QStringLiteral("Connected: org 7654321"));
        QCOMPARE(selectedOrg(fx.context), std::optional<std::int64_t>(7654321));
        QCOMPARE(fx.secrets->loadASAOrgPick(), std::optional<std::int64_t>(7654321));
    }

    void failuresShowTheirSentence()
    {
        SettingsFixture fx;
        fx.http->reply(R"({"error":"invalid_client"})", 401);
        ASAConnectForm form(fx.context, fx.dir.filePath(QStringLiteral("none.pem")).toStdString());
        QSignalSpy listed(&form, &ASAConnectForm::listingFinished);
        QVERIFY(showSettled(form));
        typeIDs(form, QStringLiteral("client"), QStringLiteral("team"), QStringLiteral("key"));
        find<ProminentButton>(form, "asa.button")->click();
        QVERIFY(waitForListing(form, listed));
        QCOMPARE(*form.error(), QStringLiteral("Connection failed: HTTP 401: {\"error\":\"invalid_client\"}. Check the "
                                              "three IDs and that the public key was uploaded."));
        QCOMPARE(find<StatusLabel>(form, "asa.error")->text(), *form.error());
        QVERIFY(!form.connectedOrg());
        QVERIFY(!fx.secrets->loadCredentials());

        // A failure that ends its own sentence gets no second full stop.
        fx.http->fail(std::make_exception_ptr(TransportError("The connection timed out.")));
        find<ProminentButton>(form, "asa.button")->click();
        QVERIFY(waitForListing(form, listed, 2));
        QCOMPARE(*form.error(), QStringLiteral("Connection failed: The connection timed out. Check the three IDs and "
                                              "that the public key was uploaded."));
    }

    void failedSaveAfterTheDatabaseStepKeepsEarlierCredentials()
    {
        SettingsFixture fx;
        const ASACredentials earlier{9, "client", "team", "key", generateASAKeyPair().privatePEM};
        fx.secrets->saveCredentials(earlier);
        answerOrgs(*fx.http, {5, 7});
        ASAConnectForm form(fx.context, fx.dir.filePath(QStringLiteral("none.pem")).toStdString());
        QSignalSpy listed(&form, &ASAConnectForm::listingFinished);
        form.show();
        QVERIFY(waitForListing(form, listed));

        fx.secrets->failSet.insert("credentials");
        QSignalSpy posted(&fx.events, &AppEvents::tessikASACredentialsChanged);
        QSignalSpy worked(&form, &ASAConnectForm::workFinished);
        find<QComboBox>(form, "asa.orgPicker")->setCurrentIndex(1);
        find<ProminentButton>(form, "asa.button")->click();
        QVERIFY(worked.wait(5000));
        QCOMPARE(*form.error(), QStringLiteral("Save failed: The system keyring could not save the secret."));
        QCOMPARE(selectedOrg(fx.context), std::optional<std::int64_t>(7));
        QCOMPARE(*fx.secrets->loadCredentials(), earlier);
        QCOMPARE(posted.count(), 0);
        QVERIFY(!form.connectedOrg());
    }

    void unreadableStoreOnAppearancePreparesAKeySilently()
    {
        SettingsFixture fx;
        fx.secrets->failGet = {"credentials", "asaDraftKey"};
        ASAConnectForm form(fx.context, fx.dir.filePath(QStringLiteral("none.pem")).toStdString());
        QVERIFY(showSettled(form));
        QVERIFY(form.publicPEM().startsWith(QStringLiteral("-----BEGIN PUBLIC KEY-----")));
        QVERIFY(!form.error());
        QCOMPARE(fx.http->requestCount(), std::size_t(0));
    }

    // A keyring that holds its answer while it asks for a password holds the form, never the GUI
    // thread: the form says it is working, and fills in once the keyring answers.
    void theKeyringIsNeverAskedOnTheGuiThread()
    {
        SettingsFixture fx;
        answerOrgs(*fx.http, {5, 7});
        fx.secrets->saveCredentials(ASACredentials{5, "client", "team", "key", generateASAKeyPair().privatePEM});
        ASAConnectForm form(fx.context, fx.dir.filePath(QStringLiteral("none.pem")).toStdString());
        QSignalSpy listed(&form, &ASAConnectForm::listingFinished);
        fx.secrets->forgetCallers();
        fx.secrets->hold();
        form.show();
        QTRY_COMPARE(fx.secrets->waiting(), 1);
        bool ticked = false;
        QTimer::singleShot(0, &form, [&] { ticked = true; });
        QTRY_VERIFY(ticked); // the event loop runs meanwhile
        QVERIFY(form.isWorking());
        QVERIFY(find<Spinner>(form, "asa.spinner")->isVisible());
        QVERIFY(!find<ProminentButton>(form, "asa.button")->isEnabled());
        QCOMPARE(find<QLabel>(form, "asa.publicKey")->text(), QStringLiteral("Reading your keyring\u2026"));
        QVERIFY(!find<ProminentButton>(form, "asa.copyKey")->isEnabled()); // no key to copy yet
        fx.secrets->release();
        QVERIFY(waitForListing(form, listed));
        QVERIFY(find<ProminentButton>(form, "asa.copyKey")->isEnabled());
        QCOMPARE(find<WizardField>(form, "asa.clientID")->text(), QStringLiteral("client"));

        // Saving the picked organisation waits off the GUI thread as well.
        fx.secrets->hold();
        QSignalSpy worked(&form, &ASAConnectForm::workFinished);
        find<QComboBox>(form, "asa.orgPicker")->setCurrentIndex(1);
        find<ProminentButton>(form, "asa.button")->click();
        QTRY_COMPARE(fx.secrets->waiting(), 1);
        QVERIFY(form.isWorking());
        QVERIFY(!find<ProminentButton>(form, "asa.button")->isEnabled());
        fx.secrets->release();
        QVERIFY(worked.wait(5000));
        QCOMPARE(form.connectedOrg(), std::optional<std::int64_t>(7));
        QCOMPARE(selectedOrg(fx.context), std::optional<std::int64_t>(7));

        QVERIFY(!fx.secrets->callers().count(std::this_thread::get_id()));
    }

    // The keyring asks for its password before it stores the picked organisation, and the user
    // goes to another tab and back meanwhile: the form still waits for that save, and a second pick
    // cannot be saved beside it (the database's selection and the keyring's credentials would end
    // on different organisations).
    void aSecondSaveCannotStartWhileOneIsPending()
    {
        SettingsFixture fx;
        answerOrgs(*fx.http, {1234567, 7654321});
        fx.secrets->saveCredentials(ASACredentials{1234567, "client", "team", "key", generateASAKeyPair().privatePEM});
        fx.secrets->saveASAOrgPick(1234567);
        ASAConnectForm form(fx.context, fx.dir.filePath(QStringLiteral("none.pem")).toStdString());
        QSignalSpy listed(&form, &ASAConnectForm::listingFinished);
        form.show();
        QVERIFY(waitForListing(form, listed));
        QCOMPARE(form.connectedOrg(), std::optional<std::int64_t>(1234567));

        fx.secrets->holdWrites();
        auto* picker = find<QComboBox>(form, "asa.orgPicker");
        auto* button = find<ProminentButton>(form, "asa.button");
        picker->setCurrentIndex(1);
        button->click();
        QTRY_COMPARE(fx.secrets->waiting(), 1);
        form.hide();
        form.show();
        QVERIFY(settleAllBut([&] { return fx.secrets->waiting(); }));
        QVERIFY(form.isWorking());
        QVERIFY(find<Spinner>(form, "asa.spinner")->isVisible());
        QVERIFY(!button->isEnabled());

        picker->setCurrentIndex(0);
        button->click();
        fx.secrets->release();
        QVERIFY(settleAllBut([] { return 0; }));
        QCOMPARE(selectedOrg(fx.context), std::optional<std::int64_t>(7654321));
        QCOMPARE(fx.secrets->loadCredentials()->orgID, 7654321);
        QCOMPARE(fx.secrets->loadASAOrgPick(), std::optional<std::int64_t>(7654321));
        QCOMPARE(form.connectedOrg(), std::optional<std::int64_t>(7654321));
        QVERIFY(button->isEnabled());
    }

    // Ids typed while the keyring is read stay as typed, as the App Store Connect form keeps its
    // fields; nothing is listed or stored with them until Connect, which pairs them with the stored
    // key.
    void idsTypedWhileTheKeyringAnswersStay()
    {
        SettingsFixture fx;
        answerOrgs(*fx.http, {11});
        const std::string key = generateASAKeyPair().privatePEM;
        fx.secrets->saveCredentials(ASACredentials{5, "client", "team", "key", key});
        fx.secrets->saveASAOrgPick(5);
        fx.secrets->writes.clear();
        ASAConnectForm form(fx.context, fx.dir.filePath(QStringLiteral("none.pem")).toStdString());
        fx.secrets->hold();
        form.show();
        QTRY_COMPARE(fx.secrets->waiting(), 1);
        QTest::keyClicks(find<WizardField>(form, "asa.clientID")->lineEdit(), QStringLiteral("SEARCHADS.typed"));
        fx.secrets->release();
        QVERIFY(settleAllBut([] { return 0; }));

        QCOMPARE(find<WizardField>(form, "asa.clientID")->text(), QStringLiteral("SEARCHADS.typed"));
        QCOMPARE(find<WizardField>(form, "asa.teamID")->text(), QString());
        QCOMPARE(form.publicPEM().toStdString(), publicKeyOf(key));
        QCOMPARE(fx.http->requestCount(), std::size_t(0));
        QCOMPARE(fx.secrets->writes["credentials"], 0);

        typeIDs(form, QString(), QStringLiteral("SEARCHADS.team"), QStringLiteral("key-2"));
        QSignalSpy listed(&form, &ASAConnectForm::listingFinished);
        find<ProminentButton>(form, "asa.button")->click();
        QVERIFY(waitForListing(form, listed));
        QCOMPARE(*fx.secrets->loadCredentials(),
                 (ASACredentials{11, "SEARCHADS.typed", "SEARCHADS.team", "key-2", key}));
    }

    // Organisations are listed for the ids asked with; ids edited afterwards are another account,
    // so nothing listed for the old ones is stored with them: edited while Apple answers, the answer
    // is dropped; edited once the organisations are shown, the form asks to connect again.
    void idsEditedAfterAskingConnectAnew_data()
    {
        QTest::addColumn<bool>("whileListing");
        QTest::newRow("while Apple answers") << true;
        QTest::newRow("once the organisations show") << false;
    }
    void idsEditedAfterAskingConnectAnew()
    {
        QFETCH(bool, whileListing);
        SettingsFixture fx;
        auto gate = std::make_shared<Gate>();
        fx.http->setHandler([gate](const Request& request) {
            if (request.method != "POST")
                gate->pass();
            Reply reply;
            reply.body = request.method == "POST" ? kTokenReply : R"({"data":[{"orgId":1},{"orgId":2}]})";
            return reply;
        });
        ASAConnectForm form(fx.context, fx.dir.filePath(QStringLiteral("none.pem")).toStdString());
        QSignalSpy listed(&form, &ASAConnectForm::listingFinished);
        QVERIFY(showSettled(form));
        typeIDs(form, QStringLiteral("client"), QStringLiteral("team"), QStringLiteral("key"));
        auto* button = find<ProminentButton>(form, "asa.button");
        if (whileListing)
            gate->close();
        button->click();
        if (whileListing)
            QTRY_COMPARE(gate->waiting(), 1);
        else
            QVERIFY(waitForListing(form, listed));
        QTest::keyClicks(find<WizardField>(form, "asa.teamID")->lineEdit(), QStringLiteral("-2"));
        gate->open();
        QVERIFY(waitForListing(form, listed));

        QVERIFY(form.orgs().empty());
        QVERIFY(!find<StepCard>(form, "asa.step3")->isVisible());
        QCOMPARE(button->text(), QStringLiteral("Connect"));
        QVERIFY(button->isEnabled());
        QCOMPARE(fx.secrets->writes["credentials"], 0);
        QCOMPARE(selectedOrg(fx.context), std::nullopt);

        button->click();
        QVERIFY(waitForListing(form, listed, 2));
        find<QComboBox>(form, "asa.orgPicker")->setCurrentIndex(1);
        button->click();
        QTRY_COMPARE(form.connectedOrg(), std::optional<std::int64_t>(2));
        QCOMPARE(fx.secrets->loadCredentials()->teamID, "team-2");
        QCOMPARE(selectedOrg(fx.context), std::optional<std::int64_t>(2));
    }

    // A new key the keyring will not keep: the form says so and offers that same key on every
    // later appearance (the one the user may have uploaded), storing it once the keyring takes it.
    void aNewKeyTheKeyringRefusesIsNamedAndKept()
    {
        SettingsFixture fx;
        fx.secrets->failSet = {"asaDraftKey"};
        ASAConnectForm form(fx.context, fx.dir.filePath(QStringLiteral("none.pem")).toStdString());
        QVERIFY(showSettled(form));
        const QString refused
            = QStringLiteral("Your keyring did not store the new key: The system keyring could not save the secret.");
        QCOMPARE(form.error().value_or(QString()), refused);
        QVERIFY(find<StatusLabel>(form, "asa.error")->isVisible());
        const QString shownKey = form.publicPEM();
        QVERIFY(shownKey.startsWith(QStringLiteral("-----BEGIN PUBLIC KEY-----")));

        form.hide();
        QVERIFY(showSettled(form));
        QCOMPARE(form.publicPEM(), shownKey);
        QCOMPARE(form.error().value_or(QString()), refused);

        fx.secrets->failSet.clear();
        form.hide();
        QVERIFY(showSettled(form));
        QCOMPARE(form.publicPEM(), shownKey);
        QCOMPARE(QString::fromStdString(publicKeyOf(*fx.secrets->loadDraftASAKey())), shownKey);
        QVERIFY(!form.error());
    }
};

QTEST_MAIN(ASAConnectFormTest)
#include "ASAConnectFormTest.moc"
