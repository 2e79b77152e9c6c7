/*
 * Tests the form that keeps App Store Connect API credentials in the keyring. It covers the text
 * that explains the key, the local check of the private key before anything is stored, when the
 * save button is enabled, refilling from the keyring each time the form is shown, and keyring
 * reads and writes running off the GUI thread. Each test builds a SettingsFixture and hands its
 * context to the form. The fixture also provides a fake secrets store, an event bus and an HTTP
 * client, and its hold and release calls stop a keyring call midway. Most tests show the form and
 * wait until it stops reporting work, so the background keyring read has ended before fields are
 * filled.
 */
#include "OstrelApp/settings/ASCConnectForm.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/settings/StatusLabel.h"
#include "OstrelApp/settings/StepCard.h"
#include "OstrelApp/settings/WizardField.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "tests/OstrelApp/settings/SettingsFixture.h"
#include "tests/support/JWTTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <thread>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

namespace {

// Looks a child widget up by object name and aborts the whole run with qFatal when it is missing,
// so a renamed widget fails at once instead of crashing later on a null pointer.
template<class T>
T* find(QWidget& form, const char* name)
{
    auto* widget = form.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

void fill(ASCConnectForm& form, const char* name, const QString& text)
{
    // Clearing first leaves the field holding exactly the given text, replacing whatever the
    // keyring read or an earlier fill put there.
    QLineEdit* edit = find<WizardField>(form, name)->lineEdit();
    edit->clear();
    edit->insert(text); // as a paste: line breaks stay
}

QString testKey(const char* file)
{
    // Reads a fixture file from the searchads test data folder, for example
    // searchads/test-p256-private.pem, and returns its whole text.
    return QString::fromStdString(ostrel::test::readTestData(std::string("searchads/") + file));
}

// Shows the form and waits until what the keyring holds is read.
bool showSettled(ASCConnectForm& form)
{
    form.show();
    // qWaitFor processes events while it polls and gives up after 5000 ms, returning false, so
    // callers wrap it in QVERIFY.
    return QTest::qWaitFor([&] { return !form.isWorking(); }, 5000);
}

} // namespace

class ASCConnectFormTest : public QObject {
    Q_OBJECT
private slots:
    // The step card subtitle is compared word for word; only the private key field is masked, and
    // the issuer is not.
    void tellsWhatTheKeyIsUsedFor()
    {
        SettingsFixture fx;
        ASCConnectForm form(fx.context);
        QCOMPARE(*find<StepCard>(form, "asc.step1")->subtitle(),
                 QStringLiteral("App Store Connect → Users and Access → Integrations → App Store Connect API. A key with "
                                "the App Manager role is enough; Tessik reads listings and writes only the fields you "
                                "push."));
        QVERIFY(find<WizardField>(form, "asc.privateKey")->isSecure());
        QVERIFY(!find<WizardField>(form, "asc.issuerID")->isSecure());
    }

    // Each row pairs a key text with whether the local check should accept it. The padded row
    // shows that surrounding whitespace is trimmed before the check. The truncated row keeps the
    // first half of a valid key. The line-breaks row enables the button yet must be refused.
    void keyIsCheckedLocally_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        const QString pkcs8 = testKey("test-p256-private.pem");
        QTest::newRow("PKCS#8 P-256, padded") << "\n  " + pkcs8 + "\n" << true;
        QTest::newRow("SEC1 P-256") << testKey("test-p256-sec1.pem") << true;
        QTest::newRow("public key") << testKey("test-p256-public.pem") << false;
        QTest::newRow("truncated") << pkcs8.left(pkcs8.size() / 2) << false;
        QTest::newRow("P-384") << testKey("test-p384-private.pem") << false;
        QTest::newRow("only line breaks") << "\n\n" << false;
    }

    void keyIsCheckedLocally()
    {
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        SettingsFixture fx;
        // An existing record lets the refused rows prove that a failed check leaves the keyring as
        // it was.
        const ASCCredentials earlier{"old-issuer", "OLDKEY", testKey("test-p256-private.pem").toStdString()};
        fx.secrets->saveASCCredentials(earlier);
        ASCConnectForm form(fx.context);
        QVERIFY(showSettled(form));
        // The surrounding spaces here and the trailing newline on the key ID are stripped before
        // storing, so " 69a6de7e-0000-1111 " is stored as "69a6de7e-0000-1111".
        fill(form, "asc.issuerID", QStringLiteral(" 69a6de7e-0000-1111 "));
        fill(form, "asc.keyID", QStringLiteral("2X9R4HXF34\n"));
        fill(form, "asc.privateKey", key);
        auto* save = find<ProminentButton>(form, "asc.button");
        QVERIFY(save->isEnabled()); // line breaks count as content for the button
        // The spy is made before the click so it sees the event posted when the save ends.
        QSignalSpy posted(&fx.events, &AppEvents::tessikASCCredentialsChanged);
        save->click();
        // Saving runs in the background, so QTRY_VERIFY keeps processing events until the form
        // stops working.
        QTRY_VERIFY(!form.isWorking());
        // Open sheets waiting for a key hear of a saved one only.
        QCOMPARE(posted.size(), accepted ? 1 : 0);

        if (accepted) {
            QVERIFY(!form.error());
            QVERIFY(form.isSaved());
            QVERIFY(find<StatusLabel>(form, "asc.saved")->isVisible());
            QCOMPARE(find<StatusLabel>(form, "asc.saved")->text(), QStringLiteral("Saved to your keyring"));
            const ASCCredentials stored = *fx.secrets->loadASCCredentials();
            QCOMPARE(stored.issuerID, std::string("69a6de7e-0000-1111"));
            QCOMPARE(stored.keyID, std::string("2X9R4HXF34"));
            // The stored PEM equals the trimmed input, so the padded row's leading "\n  " and
            // trailing newline are dropped.
            QCOMPARE(QString::fromStdString(stored.privateKeyPEM), key.trimmed());
            // The fields keep what was typed.
            QCOMPARE(find<WizardField>(form, "asc.issuerID")->text(), QStringLiteral(" 69a6de7e-0000-1111 "));
        } else {
            // A refused key sets the error text and shows the error label, and nothing is stored
            // or posted.
            QCOMPARE(*form.error(), QStringLiteral("That doesn't look like a valid .p8 private key."));
            QVERIFY(!form.isSaved());
            QVERIFY(find<StatusLabel>(form, "asc.error")->isVisible());
            QCOMPARE(*fx.secrets->loadASCCredentials(), earlier);
        }
        // Nothing went over the network, not even a transport was made.
        QCOMPARE(fx.transportsMade, 0);
        // Both the count of transports made and the count of HTTP requests stay zero, whether or
        // not the key passes.
        QCOMPARE(fx.http->requestCount(), std::size_t(0));
    }

    // A key ID of only spaces and a tab counts as empty, so the button stays disabled until it
    // reads "K".
    void saveButtonNeedsAllThreeFields()
    {
        SettingsFixture fx;
        ASCConnectForm form(fx.context);
        QVERIFY(showSettled(form));
        auto* save = find<ProminentButton>(form, "asc.button");
        QVERIFY(!save->isEnabled());
        fill(form, "asc.issuerID", QStringLiteral("issuer"));
        fill(form, "asc.keyID", QStringLiteral(" \t "));
        fill(form, "asc.privateKey", testKey("test-p256-private.pem"));
        QVERIFY(!save->isEnabled());
        fill(form, "asc.keyID", QStringLiteral("K"));
        QVERIFY(save->isEnabled());
    }

    void storedCredentialsFillTheFormEachTimeItIsShown()
    {
        SettingsFixture fx;
        const QString key = testKey("test-p256-private.pem");
        fx.secrets->saveASCCredentials({"issuer", "KEYID", key.toStdString()});
        ASCConnectForm form(fx.context);
        QVERIFY(showSettled(form));
        QCOMPARE(find<WizardField>(form, "asc.issuerID")->text(), QStringLiteral("issuer"));
        // The stored PEM comes back into the masked field in full, and neither status label shows
        // right after loading.
        QCOMPARE(find<WizardField>(form, "asc.privateKey")->text(), key);
        QCOMPARE(find<WizardField>(form, "asc.privateKey")->lineEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(!find<StatusLabel>(form, "asc.saved")->isVisible());
        QVERIFY(!find<StatusLabel>(form, "asc.error")->isVisible());

        // "Saved" stays through later edits until the next save.
        find<ProminentButton>(form, "asc.button")->click();
        // Saving the refilled values unchanged still counts as a save.
        QTRY_VERIFY(form.isSaved());
        fill(form, "asc.keyID", QStringLiteral("OTHER"));
        QVERIFY(find<StatusLabel>(form, "asc.saved")->isVisible());

        // Stored elsewhere meanwhile: the next showing picks it up.
        form.hide();
        // The record changes while the form is hidden; showing it again reads the keyring anew.
        fx.secrets->saveASCCredentials({"issuer2", "KEY2", key.toStdString()});
        QVERIFY(showSettled(form));
        QCOMPARE(find<WizardField>(form, "asc.keyID")->text(), QStringLiteral("KEY2"));
    }

    // The keyring is read and written off the GUI thread: while it holds its answer the form goes
    // on, what the user types meanwhile is kept, and a save reads "Saving…" until it ends.
    void theKeyringWaitsOffTheGuiThread()
    {
        SettingsFixture fx;
        const QString key = testKey("test-p256-private.pem");
        fx.secrets->saveASCCredentials({"issuer", "KEYID", key.toStdString()});
        ASCConnectForm form(fx.context);
        // Clears the fixture's record of calling threads so the final check sees only calls made
        // from here on; hold then blocks the next keyring call until release.
        fx.secrets->forgetCallers();
        fx.secrets->hold();
        form.show();
        // A waiting count of 1 means the load is parked in the store, while the GUI thread still
        // handles the fill that follows.
        QTRY_COMPARE(fx.secrets->waiting(), 1);
        fill(form, "asc.issuerID", QStringLiteral("typed meanwhile"));
        fx.secrets->release();
        QTRY_VERIFY(!form.isWorking());
        QCOMPARE(find<WizardField>(form, "asc.issuerID")->text(), QStringLiteral("typed meanwhile"));
        // The late load fills no field, not even the untouched key ID, although the stored record
        // has "KEYID".
        QCOMPARE(find<WizardField>(form, "asc.keyID")->text(), QString());

        fill(form, "asc.keyID", QStringLiteral("KEYID"));
        fill(form, "asc.privateKey", key);
        fx.secrets->hold();
        auto* save = find<ProminentButton>(form, "asc.button");
        save->click();
        QTRY_COMPARE(fx.secrets->waiting(), 1);
        // While the write is held, the button reads "Saving…" and cannot be clicked again.
        QCOMPARE(save->text(), QStringLiteral("Saving\u2026"));
        QVERIFY(!save->isEnabled());
        fx.secrets->release();
        QTRY_VERIFY(form.isSaved());
        QCOMPARE(save->text(), QStringLiteral("Save"));
        // The count must be zero: no keyring call ran on the test's thread, which is the GUI
        // thread.
        QVERIFY(!fx.secrets->callers().count(std::this_thread::get_id()));
        QCOMPARE(fx.secrets->loadASCCredentials()->issuerID, std::string("typed meanwhile"));
    }

    // The keyring asks for its password before it stores, and the user goes to another tab and
    // back meanwhile: the form keeps what is being saved instead of reading back the record it
    // replaces, and reads "Saving…" until the save ends.
    void aReappearanceDuringASaveKeepsWhatIsSaved()
    {
        SettingsFixture fx;
        const QString key = testKey("test-p256-private.pem");
        fx.secrets->saveASCCredentials({"old-issuer", "OLDKEY", key.toStdString()});
        ASCConnectForm form(fx.context);
        QVERIFY(showSettled(form));
        fill(form, "asc.issuerID", QStringLiteral("new-issuer"));
        fill(form, "asc.keyID", QStringLiteral("NEWKEY"));
        // Only writes are held, so the reload that a new showing starts can still finish.
        fx.secrets->holdWrites();
        auto* save = find<ProminentButton>(form, "asc.button");
        save->click();
        QTRY_COMPARE(fx.secrets->waiting(), 1);
        form.hide();
        form.show();
        // The lambda passes the one held write, which should not count as unsettled; the fields
        // must not be replaced by the record the save is replacing.
        QVERIFY(settleAllBut([&] { return fx.secrets->waiting(); }));
        QCOMPARE(find<WizardField>(form, "asc.issuerID")->text(), QStringLiteral("new-issuer"));
        QCOMPARE(save->text(), QStringLiteral("Saving\u2026"));
        QVERIFY(!save->isEnabled());

        fx.secrets->release();
        // Nothing is held any more, so the lambda reports zero and everything must settle.
        QVERIFY(settleAllBut([] { return 0; }));
        QVERIFY(form.isSaved());
        QCOMPARE(fx.secrets->loadASCCredentials()->issuerID, std::string("new-issuer"));
        QCOMPARE(find<WizardField>(form, "asc.issuerID")->text(), QStringLiteral("new-issuer"));
        QCOMPARE(find<WizardField>(form, "asc.keyID")->text(), QStringLiteral("NEWKEY"));
    }
};

QTEST_MAIN(ASCConnectFormTest)
#include "ASCConnectFormTest.moc"
