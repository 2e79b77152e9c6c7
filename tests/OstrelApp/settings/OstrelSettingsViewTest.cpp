/*
 * Tests the settings window with four tabs, "appleAds", "revenueCat", "appStoreConnect" and
 * "community", each holding its own form or switch. Tab buttons are found by the object name
 * "settingsTab." plus the tab id. The tab in use is stored under the preference key
 * tessikSettingsTab. Each test builds a SettingsFixture whose preferences, fake secrets store and
 * fake HTTP client sit behind the view's context, so settings can be stored or changed from
 * outside the view. The tests cover the fixed window size, focus rings and tab order, storing and
 * restoring the chosen tab, closing from the keyboard, pick banners that switch tabs, the
 * community switch against its preference, forms reloading, wrapped footer errors, and that no
 * secret appears in names, tips, titles, labels or logs.
 */
#include "OstrelApp/settings/OstrelSettingsView.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/ToggleSwitch.h"
#include "OstrelApp/settings/ASAConnectForm.h"
#include "OstrelApp/settings/ASCConnectForm.h"
#include "OstrelApp/settings/CommunityForm.h"
#include "OstrelApp/settings/PickBanner.h"
#include "OstrelApp/settings/RevenueCatConnectForm.h"
#include "OstrelApp/settings/SettingsTabButton.h"
#include "OstrelApp/settings/StatusLabel.h"
#include "OstrelApp/settings/WizardField.h"
#include "OstrelKit/searchads/ASAKeySetup.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "tests/OstrelApp/settings/SettingsFixture.h"
#include "tests/OstrelApp/support/FocusCheck.h"
#include "tests/OstrelApp/support/LayoutCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;
namespace key = ostrel::preference_key;

// Registers std::optional<bool> as a metatype so it can be a QTest data column and travel through
// QFETCH.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Collects each message text passed to recordMessage while it is installed; it is a global because
// a Qt message handler is a plain function that carries no user data.
QStringList gLog;

// Keeps only the text and drops the message type and context, since the leak check searches text
// alone.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gLog << message;
}

QAbstractButton* tabButton(OstrelSettingsView& view, const char* tab)
{
    // For example "community" yields the button named "settingsTab.community"; an unknown id
    // yields null.
    return view.findChild<QAbstractButton*>(QStringLiteral("settingsTab.") + QLatin1String(tab));
}

std::string storedTab(SettingsFixture& fx)
{
    return fx.preferences.stringValue(key::tessikSettingsTab).value_or("<none>");
}

// Every text a widget exposes besides its visible content.
QStringList exposedTexts(const QWidget& root)
{
    // Labels' visible texts are not collected here; the caller adds them separately, because some
    // of them may rightly show a public key.
    QStringList texts{root.windowTitle(), root.objectName()};
    for (const QWidget* w : root.findChildren<QWidget*>()) {
        texts << w->toolTip() << w->accessibleName() << w->accessibleDescription() << w->objectName()
              << w->windowTitle() << w->statusTip() << w->whatsThis();
    }
    return texts;
}

} // namespace

class OstrelSettingsViewTest : public QObject {
    Q_OBJECT
private slots:
    void opensOnAppleAdsWithNothingStoredAndKeepsItsSize()
    {
        SettingsFixture fx;
        OstrelSettingsView view(fx.context);
        // open() with no argument shows the stored tab, or "appleAds" when none is stored.
        view.open();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.currentTab(), QStringLiteral("appleAds"));
        QVERIFY(tabButton(view, "appleAds")->isChecked());
        QCOMPARE(storedTab(fx), std::string("<none>")); // showing the default stores nothing
        QCOMPARE(view.size(), QSize(500, 560));
        // Every tab is visited, ending back on "appleAds", and the size must not change when a
        // longer form is shown.
        for (const char* tab : {"revenueCat", "appStoreConnect", "community", "appleAds"}) {
            QTest::mouseClick(tabButton(view, tab), Qt::LeftButton);
            QCOMPARE(view.currentTab(), QString::fromLatin1(tab));
            QCOMPARE(view.size(), QSize(500, 560));
        }
        // Minimum and maximum both equal 500 by 560, so the window cannot be resized.
        QCOMPARE(view.minimumSize(), QSize(500, 560));
        QCOMPARE(view.maximumSize(), QSize(500, 560));
        QCOMPARE(tabButton(view, "appStoreConnect")->text(), QStringLiteral("App Store Connect"));
        // The "symbol" property holds the name of the icon the tab button draws.
        QCOMPARE(tabButton(view, "revenueCat")->property("symbol").toString(), QStringLiteral("dollarsign.circle"));
    }

    // Only the chosen tab looks chosen: a click takes the focus along, so a tab the keyboard
    // reached before loses its ring. The keyboard still rings the tab it moves to.
    void onlyTheChosenTabLooksChosen()
    {
        SettingsFixture fx;
        OstrelSettingsView view(fx.context);
        view.open();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const auto tabs = view.findChildren<SettingsTabButton*>();
        QCOMPARE(tabs.size(), 4);
        // Lists the tab buttons that currently draw a focus ring.
        const auto ringed = [&] {
            QList<SettingsTabButton*> shown;
            for (SettingsTabButton* tab : tabs)
                if (tab->showsFocusRing())
                    shown << tab;
            return shown;
        };
        QVERIFY(ringed().isEmpty());
        auto* appleAds = static_cast<SettingsTabButton*>(tabButton(view, "appleAds"));
        // Shift+Tab from the first field of the form back to the first tab.
        view.findChild<WizardField*>(QStringLiteral("asa.clientID"))->lineEdit()->setFocus(Qt::MouseFocusReason);
        // Shift+Tab is pressed at most 20 times, so a broken focus chain fails the test instead of
        // looping forever.
        for (int i = 0; i < 20 && QApplication::focusWidget() != appleAds; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // Focus that arrives from the keyboard draws the ring on that tab alone.
        QCOMPARE(ringed(), QList<SettingsTabButton*>{appleAds});

        for (const char* key : {"community", "appStoreConnect"}) {
            auto* chosen = static_cast<SettingsTabButton*>(tabButton(view, key));
            // A click checks the tab and moves focus to it, yet no tab shows a ring, including the
            // one the keyboard reached before.
            QTest::mouseClick(chosen, Qt::LeftButton);
            QVERIFY(chosen->isChecked());
            QVERIFY(ringed().isEmpty());
            QCOMPARE(QApplication::focusWidget(), chosen);
        }
        // Out of the tabs and back in: the chosen tab, ringed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(ringed().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(ringed(),
                 QList<SettingsTabButton*>{static_cast<SettingsTabButton*>(tabButton(view, "appStoreConnect"))});
    }

    // Tab goes round each tab's controls alone: the area a form scrolls in is no stop of its own
    // (it would take the focus and show nothing).
    void everyTabStopIsAControl_data()
    {
        QTest::addColumn<QString>("tab");
        // One row for each tab id, named after it.
        for (const char* tab : {"appleAds", "revenueCat", "appStoreConnect", "community"})
            QTest::addRow("%s", tab) << QString::fromLatin1(tab);
    }

    void everyTabStopIsAControl()
    {
        QFETCH(QString, tab);
        SettingsFixture fx;
        OstrelSettingsView view(fx.context);
        view.open(tab);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // Lets each form finish its first background keyring read before the tour starts.
        QVERIFY(settle(view));
        QList<QWidget*> stops;
        // Tab is pressed up to 60 times and the loop stops once focus comes back to a widget
        // already seen, after one full round. Each new stop must pass actsOnKeys, and the failure
        // message names its class and object name.
        for (int press = 0; press < 60; ++press) {
            QTest::keyClick(view.windowHandle(), Qt::Key_Tab);
            QWidget* stop = QApplication::focusWidget();
            QVERIFY(stop);
            if (stops.contains(stop))
                break;
            stops.append(stop);
            QVERIFY2(actsOnKeys(stop),
                     qPrintable(QStringLiteral("%1 \"%2\" takes no keys")
                                    .arg(QLatin1String(stop->metaObject()->className()), stop->objectName())));
        }
        // At least one stop proves that focus entered the window at all.
        QVERIFY(!stops.isEmpty());
    }

    void chosenTabIsStoredAndReopened()
    {
        SettingsFixture fx;
        OstrelSettingsView view(fx.context);
        view.open();
        // The click alone stores the tab, before the window closes.
        QTest::mouseClick(tabButton(view, "community"), Qt::LeftButton);
        QCOMPARE(storedTab(fx), std::string("community"));
        QVERIFY(view.close());
        // close() returns true and the same object, with its forms, is shown again by open().
        QVERIFY(view.isHidden()); // closing only hides
        view.open();
        QVERIFY(view.isVisible());
        QCOMPARE(view.currentTab(), QStringLiteral("community"));
    }

    void escapeOrCtrlWClosesAsTheTitleBarDoes_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // The key is an int column and is cast back to Qt::Key when pressed; Ctrl+W carries the
        // Control modifier.
        QTest::addRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
        QTest::addRow("Ctrl+W") << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    // A preferences window closes from the keyboard as from its title bar, also while a field
    // holds the focus: hidden, and what the forms hold is there when it opens again.
    void escapeOrCtrlWClosesAsTheTitleBarDoes()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        SettingsFixture fx;
        OstrelSettingsView view(fx.context);
        view.open();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QVERIFY(settle(view));
        QLineEdit* field = view.findChild<WizardField*>(QStringLiteral("asa.clientID"))->lineEdit();
        // Focus sits in a line edit, so the shortcut must still close the window while a field
        // holds the keyboard.
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, QStringLiteral("SEARCHADS.typed"));
        QTest::keyClick(view.windowHandle(), Qt::Key(key), modifiers);
        QVERIFY(view.isHidden());
        QCOMPARE(field->text(), QStringLiteral("SEARCHADS.typed"));
        view.open();
        QVERIFY(view.isVisible());
        // The typed text survives because the window is only hidden, never rebuilt.
        QCOMPARE(field->text(), QStringLiteral("SEARCHADS.typed"));
    }

    // Escape closes what is open inside the window first: a picker's list, then the window.
    void escapeClosesAnOpenPickerBeforeTheWindow()
    {
        SettingsFixture fx;
        // A stored RevenueCat key and a reply listing two projects make the form show its project
        // picker, since there is more than one to choose from.
        fx.secrets->saveRevenueCatKey("sk_test");
        fx.http->setHandler([](const ostrel::test::FakeHttpClient::Request&) {
            ostrel::test::FakeHttpClient::Reply reply;
            reply.body = R"({"items":[{"id":"proj_a","name":"A"},{"id":"proj_b","name":"B"}]})";
            return reply;
        });
        OstrelSettingsView view(fx.context);
        view.open(QStringLiteral("revenueCat"));
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QVERIFY(settle(view));
        auto* picker = view.findChild<QComboBox*>(QStringLiteral("rc.projectPicker"));
        QTRY_VERIFY(picker->isVisible());
        picker->setFocus(Qt::TabFocusReason);
        picker->showPopup();
        // The popup opens with event processing, so the test waits until Qt reports an active
        // popup.
        QTRY_VERIFY(QApplication::activePopupWidget());

        // To the list's own window, which holds the keyboard while it is open.
        QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
        // The first Escape closes only the list and the window stays up; the second, sent to the
        // window, hides it.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(view.isVisible());
        QTest::keyClick(view.windowHandle(), Qt::Key_Escape);
        QVERIFY(view.isHidden());
    }

    void unknownStoredTabShowsAppleAdsAndIsLeftAlone()
    {
        SettingsFixture fx;
        // A stored id that names no tab falls back to "appleAds", and the stored value is not
        // overwritten.
        fx.preferences.setString(key::tessikSettingsTab, "general");
        OstrelSettingsView view(fx.context);
        view.open();
        QCOMPARE(view.currentTab(), QStringLiteral("appleAds"));
        QCOMPARE(storedTab(fx), std::string("general"));
    }

    void bannersStoreTheirTabAndSwitchAnOpenWindow()
    {
        SettingsFixture fx;
        OstrelSettingsView view(fx.context);
        view.open(QStringLiteral("appStoreConnect"));
        QCOMPARE(view.currentTab(), QStringLiteral("appStoreConnect"));

        ASAOrgPickBanner asa(fx.context);
        RevenueCatProjectPickBanner revenueCat(fx.context);
        // Each case gives a banner, its expected title, message and button text, and the tab that
        // its button should store.
        const struct {
            PickBanner* banner;
            const char* title;
            const char* message;
            const char* button;
            const char* tab;
        } cases[] = {
            {&revenueCat, "Pick a RevenueCat project", "This API key sees several projects. Choose one so revenue can load.",
             "Choose project", "revenueCat"},
            {&asa, "Pick an Apple Ads organization",
             "This key sees several organizations. Choose one so ads metrics can load.", "Choose org", "appleAds"},
        };
        for (const auto& c : cases) {
            auto* banner = c.banner;
            QCOMPARE(banner->findChild<QLabel*>(QStringLiteral("bannerTitle"))->text(), QString::fromUtf8(c.title));
            QCOMPARE(banner->findChild<QLabel*>(QStringLiteral("bannerMessage"))->text(), QString::fromUtf8(c.message));
            auto* button = banner->findChild<ProminentButton*>(QStringLiteral("bannerButton"));
            QCOMPARE(button->text(), QString::fromUtf8(c.button));
            QSignalSpy requested(banner, &PickBanner::openSettingsRequested);
            button->click();
            // One click emits openSettingsRequested exactly once and stores the banner's tab.
            QCOMPARE(requested.count(), 1);
            QCOMPARE(storedTab(fx), std::string(c.tab));
            // The open window follows the stored tab at once, before anyone opens it.
            QCOMPARE(view.currentTab(), QString::fromLatin1(c.tab));
        }

        // Requested while hidden: opening shows the stored tab.
        view.hide();
        // The view is hidden, so open() with no argument must take up the tab the banner just
        // stored.
        QObject::connect(&revenueCat, &PickBanner::openSettingsRequested, &view, [&view] { view.open(); });
        revenueCat.findChild<ProminentButton*>(QStringLiteral("bannerButton"))->click();
        QVERIFY(view.isVisible());
        QCOMPARE(view.currentTab(), QStringLiteral("revenueCat"));
    }

    void communitySwitchIsThePreference()
    {
        SettingsFixture fx;
        // With a community endpoint set, the switch is enabled and no "no service" line is made.
        fx.context.endpoints.community = Url("https://community.example");
        OstrelSettingsView view(fx.context);
        view.open(QStringLiteral("community"));
        auto* toggle = view.findChild<ToggleSwitch*>(QStringLiteral("community.switch"));
        QVERIFY(toggle->isEnabled());
        QVERIFY(!view.findChild<QLabel*>(QStringLiteral("community.noService")));
        // The switch reads on while the preference is still unset, and nothing is written until
        // the user clicks.
        QVERIFY(toggle->isChecked()); // on with nothing stored
        QVERIFY(!fx.preferences.boolValue(key::communityEnabled));
        QTest::mouseClick(toggle, Qt::LeftButton);
        // The first click stores false and the form stops sharing; the second click stores true.
        QCOMPARE(fx.preferences.boolValue(key::communityEnabled), std::optional(false));
        QVERIFY(!view.communityForm()->isSharing());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(fx.preferences.boolValue(key::communityEnabled), std::optional(true));
    }

    void withoutACommunityServiceTheSwitchIsOffAndTheChoiceKept_data()
    {
        QTest::addColumn<std::optional<bool>>("stored");
        // Three rows cover an unset preference, a stored true and a stored false.
        QTest::addRow("nothing stored") << std::optional<bool>();
        QTest::addRow("on stored") << std::optional(true);
        QTest::addRow("off stored") << std::optional(false);
    }

    // Nothing is shared without a service, so the switch never reads on; what the user chose stays
    // stored for a build that has one, through a click and another writer's change alike.
    void withoutACommunityServiceTheSwitchIsOffAndTheChoiceKept()
    {
        QFETCH(std::optional<bool>, stored);
        SettingsFixture fx;
        // Resetting the endpoint leaves the build with no community service.
        fx.context.endpoints.community.reset();
        if (stored)
            fx.preferences.setBool(key::communityEnabled, *stored);
        OstrelSettingsView view(fx.context);
        view.open(QStringLiteral("community"));
        auto* toggle = view.findChild<ToggleSwitch*>(QStringLiteral("community.switch"));
        QVERIFY(!toggle->isChecked());
        QVERIFY(!toggle->isEnabled());
        QVERIFY(!view.communityForm()->isSharing());
        auto* line = view.findChild<QLabel*>(QStringLiteral("community.noService"));
        QVERIFY(line && line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("This build has no community service: nothing is shared."));

        // A click on the disabled switch leaves the stored value exactly as it was, unset
        // included.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(fx.preferences.boolValue(key::communityEnabled), stored);
        // Another writer storing true still leaves the switch off.
        fx.preferences.setBool(key::communityEnabled, true);
        QVERIFY(!toggle->isChecked());
    }

    void formsReloadWhenTheirTabComesBack()
    {
        SettingsFixture fx;
        // generateASAKeyPair supplies a fresh private PEM to store as the App Store Connect key.
        const std::string key = generateASAKeyPair().privatePEM;
        OstrelSettingsView view(fx.context);
        view.open(QStringLiteral("appStoreConnect"));
        auto* keyID = view.findChild<WizardField*>(QStringLiteral("asc.keyID"));
        QCOMPARE(keyID->text(), QString());
        QTest::mouseClick(tabButton(view, "community"), Qt::LeftButton);
        // The record is stored while another tab is showing, so only the return to this tab can
        // bring it into the field.
        fx.secrets->saveASCCredentials({"issuer", "KEYID", key});
        QTest::mouseClick(tabButton(view, "appStoreConnect"), Qt::LeftButton);
        // The reload runs in the background, hence QTRY_COMPARE.
        QTRY_COMPARE(keyID->text(), QStringLiteral("KEYID"));
    }

    // The footer's error takes the lines it needs in the fixed window: the whole message shows,
    // down to its last words.
    void aLongFooterErrorIsShownWhole()
    {
        SettingsFixture fx;
        // Every request answers 401 with invalid_client, so listing fails and the form shows its
        // error in the footer.
        fx.http->reply(R"({"error":"invalid_client"})", 401);
        OstrelSettingsView view(fx.context);
        view.open(QStringLiteral("appleAds"));
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The form reads the keyring in the background first; until then its button waits.
        QVERIFY(settle(view));
        // The fields are filled by inserting into the line edits directly, without key events.
        for (const char* name : {"asa.clientID", "asa.teamID", "asa.keyID"})
            view.findChild<WizardField*>(QLatin1String(name))->lineEdit()->insert(QStringLiteral("SEARCHADS.x"));
        QSignalSpy finished(view.appleAdsForm(), &ASAConnectForm::listingFinished);
        view.findChild<ProminentButton*>(QStringLiteral("asa.button"))->click();
        QVERIFY(finished.wait());
        auto* text = view.findChild<StatusLabel*>(QStringLiteral("asa.error"))
                         ->findChild<QLabel*>(QStringLiteral("statusText"));
        QVERIFY(text->isVisible());
        QVERIFY(text->text().endsWith(QStringLiteral("the public key was uploaded.")));
        settleLayouts();
        const int lineHeight = text->fontMetrics().lineSpacing();
        // A height of at least three lines at the current width shows that the message must wrap,
        // so the following checks are meaningful.
        QVERIFY2(text->heightForWidth(text->width()) >= 3 * lineHeight, "the message is long enough to wrap");
        // The footer takes its new height through posted layout requests.
        QTRY_COMPARE(text->height(), text->heightForWidth(text->width()));
        // The label's bottom edge, mapped into the view, must lie inside the fixed window height.
        QVERIFY(text->mapTo(&view, QPoint(0, text->height())).y() <= view.height());
    }

    void noSecretLeavesThroughNamesTipsTitlesOrLogs()
    {
        SettingsFixture fx;
        // Requests to a URL containing "revenuecat" get two projects, other POSTs get an access
        // token, and everything else gets two orgs, so each form can finish listing.
        fx.http->setHandler([](const ostrel::test::FakeHttpClient::Request& request) {
            ostrel::test::FakeHttpClient::Reply reply;
            if (request.url.text().find("revenuecat") != std::string::npos)
                reply.body = R"({"items":[{"id":"proj_a","name":"A"},{"id":"proj_b","name":"B"}]})";
            else if (request.method == "POST")
                reply.body = R"({"access_token":"token","token_type":"Bearer","expires_in":3600})";
            else
                reply.body = R"({"data":[{"orgId":5},{"orgId":7}]})";
            return reply;
        });
        const std::string asaKey = generateASAKeyPair().privatePEM;
        const std::string ascKey = generateASAKeyPair().privatePEM;
        const QString revenueCatKey = QStringLiteral("sk_SentinelSecretValue123");
        fx.secrets->saveCredentials({7, "client", "team", "key", asaKey});
        fx.secrets->saveASCCredentials({"issuer", "KEYID", ascKey});
        // A distinctive piece of each private key: its first line of key material.
        const auto body = [](const std::string& pem) {
            // value(1) takes the second line of the PEM, the first after its header. It yields an
            // empty string if that line is missing, which the check below then rejects.
            return QString::fromStdString(pem).split(QLatin1Char('\n')).value(1);
        };
        const QStringList secrets{body(asaKey), body(ascKey), revenueCatKey};

        gLog.clear();
        // The handler is installed before the view exists so that messages logged while it is
        // built are caught; the previous handler comes back before the checks.
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        OstrelSettingsView view(fx.context);
        ASAOrgPickBanner banner(fx.context);
        view.open();
        QSignalSpy asaListed(view.appleAdsForm(), &ASAConnectForm::listingFinished);
        // The Apple Ads form lists with the stored credentials on its own; the test waits up to 5
        // s for that to end.
        QVERIFY(asaListed.wait(5000));
        view.open(QStringLiteral("revenueCat"));
        QTRY_VERIFY(!view.revenueCatForm()->isWorking());
        auto* field = view.findChild<WizardField*>(QStringLiteral("rc.apiKey"));
        field->lineEdit()->insert(revenueCatKey);
        QSignalSpy rcListed(view.revenueCatForm(), &RevenueCatConnectForm::listingFinished);
        // The RevenueCat key is typed and listed, so it passes through the form, the HTTP fake and
        // any logging.
        view.findChild<ProminentButton*>(QStringLiteral("rc.button"))->click();
        QVERIFY(rcListed.wait(5000));
        view.open(QStringLiteral("appStoreConnect"));
        QTRY_VERIFY(!view.appStoreConnectForm()->isWorking());
        // Saves the App Store Connect record just reloaded, so the ASC private key goes through a
        // keyring write as well.
        view.findChild<ProminentButton*>(QStringLiteral("asc.button"))->click();
        QTRY_VERIFY(view.appStoreConnectForm()->isSaved());
        view.open(QStringLiteral("community"));
        qInstallMessageHandler(previous);

        QStringList exposed = exposedTexts(view) + exposedTexts(banner) + gLog;
        // Visible texts may show the Apple Ads public key, never a private one or the RevenueCat key.
        for (const QLabel* label : view.findChildren<QLabel*>())
            exposed << label->text();
        for (const QString& secret : secrets) {
            // An empty secret would be contained in every text and prove nothing, so each one must
            // be non-empty.
            QVERIFY(!secret.isEmpty());
            for (const QString& text : exposed)
                QVERIFY2(!text.contains(secret), qPrintable(QStringLiteral("secret exposed in: ") + text.left(40)));
        }
        // Masked where a key is typed or re-filled; the RevenueCat key is not kept in its field.
        QCOMPARE(view.findChild<WizardField*>(QStringLiteral("asc.privateKey"))->lineEdit()->echoMode(),
                 QLineEdit::Password);
        // The RevenueCat field stays masked and is empty after its listing.
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(field->text(), QString());
    }
};

QTEST_MAIN(OstrelSettingsViewTest)
#include "OstrelSettingsViewTest.moc"
