// Renders the settings window in its main states and the pick banners, light and dark, into the
// build folder's gallery/ for people to look at. Nothing here compares pixels.
#include "OstrelApp/design/AmbientBackground.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/settings/ASAConnectForm.h"
#include "OstrelApp/settings/ASCConnectForm.h"
#include "OstrelApp/settings/OstrelSettingsView.h"
#include "OstrelApp/settings/PickBanner.h"
#include "OstrelApp/settings/RevenueCatConnectForm.h"
#include "OstrelApp/settings/WizardField.h"
#include "OstrelKit/searchads/ASAKeySetup.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "tests/OstrelApp/settings/SettingsFixture.h"
#include "tests/OstrelApp/support/Gallery.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;
using Reply = ostrel::test::FakeHttpClient::Reply;
using Request = ostrel::test::FakeHttpClient::Request;

namespace {

// Installs one handler on the shared fake transport that answers by request: a URL containing
// "revenuecat" gets the projects body, any other POST gets a bearer token good for 3600 seconds,
// and every other request gets the orgs body. The URL test comes first, so a RevenueCat POST still
// gets projects rather than a token. A shot passes "" for the side it does not picture, and that
// side then gets empty bodies.
void answer(SettingsFixture& fx, std::string orgs, std::string projects)
{
    fx.http->setHandler([orgs, projects](const Request& request) {
        Reply reply;
        if (request.url.text().find("revenuecat") != std::string::npos)
            reply.body = projects;
        else if (request.method == "POST")
            reply.body = R"({"access_token":"token","token_type":"Bearer","expires_in":3600})";
        else
            reply.body = orgs;
        return reply;
    });
}

// Looks a widget up by object name and stops the whole run with qFatal when it is missing, so a
// renamed widget fails loudly instead of handing a shot a null pointer to click.
template<class T>
T* find(QWidget& root, const char* name)
{
    auto* widget = root.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// One picture: `name` goes into the file name, `tab` is passed to open(), `setUp` runs on the
// fixture before the view exists (so stored credentials and replies are in place when it first
// loads), and `act` runs once the view has settled.
struct Shot {
    const char* name;
    const char* tab;
    std::function<void(SettingsFixture&)> setUp;
    std::function<void(OstrelSettingsView&)> act;
    // Pictured while the keyring holds the write the act started (asking for its password).
    bool whileSaving = false;
};

// Two org IDs for the shots whose form has a choice to offer, one for those where the only org is
// also the stored pick; the project lists follow the same split.
const std::string kSeveralOrgs = R"({"data":[{"orgId":1234567},{"orgId":7654321}]})";
const std::string kOneOrg = R"({"data":[{"orgId":4242}]})";
const std::string kSeveralProjects =
    R"({"items":[{"id":"proj1a2b3c","name":"Sunset Photo"},{"id":"proj9f8e7d","name":"Habit Tracker"}]})";
const std::string kOneProject = R"({"items":[{"id":"proj1a2b3c","name":"Sunset Photo"}]})";

// Each shot differs mainly in what its setUp stores. For example, "appleAds-pick" stores
// credentials for org 1234567 with a two-org reply and no saved pick, while "appleAds-connected"
// stores a pick of 4242, the only org the reply lists.
std::vector<Shot> shots()
{
    return {
        {"appleAds-new", "appleAds", [](SettingsFixture&) {}, [](OstrelSettingsView&) {}},
        {"appleAds-pick", "appleAds",
         [](SettingsFixture& fx) {
             answer(fx, kSeveralOrgs, "");
             fx.secrets->saveCredentials({1234567, "SEARCHADS.4b6a1c2e-9d3f", "SEARCHADS.4b6a1c2e-9d3f",
                                          "7c1e2d3f-aa11-4b22", generateASAKeyPair().privatePEM});
         },
         [](OstrelSettingsView&) {}},
        {"appleAds-connected", "appleAds",
         [](SettingsFixture& fx) {
             answer(fx, kOneOrg, "");
             fx.secrets->saveCredentials({4242, "SEARCHADS.4b6a1c2e-9d3f", "SEARCHADS.4b6a1c2e-9d3f",
                                          "7c1e2d3f-aa11-4b22", generateASAKeyPair().privatePEM});
             fx.secrets->saveASAOrgPick(4242);
         },
         [](OstrelSettingsView& view) { find<ProminentButton>(view, "asa.copyKey")->click(); }},
        {"appleAds-saving", "appleAds",
         [](SettingsFixture& fx) {
             answer(fx, kSeveralOrgs, "");
             fx.secrets->saveCredentials({1234567, "SEARCHADS.4b6a1c2e-9d3f", "SEARCHADS.4b6a1c2e-9d3f",
                                          "7c1e2d3f-aa11-4b22", generateASAKeyPair().privatePEM});
             fx.secrets->saveASAOrgPick(1234567);
         },
         [](OstrelSettingsView& view) {
             // Chooses the picker's second entry and then saves; with whileSaving set, the write
             // this click starts is held at the keyring while the picture is taken.
             find<QComboBox>(view, "asa.orgPicker")->setCurrentIndex(1);
             find<ProminentButton>(view, "asa.button")->click();
         },
         true},
        {"appleAds-failed", "appleAds",
         [](SettingsFixture& fx) { fx.http->reply(R"({"error":"invalid_client"})", 401); },
         [](OstrelSettingsView& view) {
             // The setUp made every reply a 401 with invalid_client, so whatever the click sends
             // fails; each of the three fields first gets text so the button has input to send.
             for (const char* name : {"asa.clientID", "asa.teamID", "asa.keyID"})
                 find<WizardField>(view, name)->lineEdit()->insert(QStringLiteral("SEARCHADS.x"));
             find<ProminentButton>(view, "asa.button")->click();
         }},
        {"revenueCat-new", "revenueCat", [](SettingsFixture&) {}, [](OstrelSettingsView&) {}},
        {"revenueCat-publicKey", "revenueCat", [](SettingsFixture&) {},
         [](OstrelSettingsView& view) {
             find<WizardField>(view, "rc.apiKey")->lineEdit()->insert(QStringLiteral("appl_AbCdEf"));
             find<ProminentButton>(view, "rc.button")->click();
         }},
        {"revenueCat-pick", "revenueCat",
         [](SettingsFixture& fx) {
             answer(fx, "", kSeveralProjects);
             fx.secrets->saveRevenueCatKey("sk_gallery");
         },
         [](OstrelSettingsView&) {}},
        {"revenueCat-connected", "revenueCat",
         [](SettingsFixture& fx) {
             answer(fx, "", kOneProject);
             fx.secrets->saveRevenueCatKey("sk_gallery");
         },
         [](OstrelSettingsView&) {}},
        {"revenueCat-saving", "revenueCat",
         [](SettingsFixture& fx) {
             answer(fx, "", kSeveralProjects);
             fx.secrets->saveRevenueCatKey("sk_gallery");
         },
         [](OstrelSettingsView& view) {
             find<QComboBox>(view, "rc.projectPicker")->setCurrentIndex(1);
             find<ProminentButton>(view, "rc.button")->click();
         },
         true},
        {"appStoreConnect-new", "appStoreConnect", [](SettingsFixture&) {}, [](OstrelSettingsView&) {}},
        {"appStoreConnect-saved", "appStoreConnect",
         [](SettingsFixture& fx) {
             fx.secrets->saveASCCredentials({"69a6de7e-3c1d-47e3-e053-5b8c7c11a4d1", "2X9R4HXF34",
                                             generateASAKeyPair().privatePEM});
         },
         [](OstrelSettingsView& view) { find<ProminentButton>(view, "asc.button")->click(); }},
        {"appStoreConnect-saving", "appStoreConnect",
         [](SettingsFixture& fx) {
             fx.secrets->saveASCCredentials(
                 {"69a6de7e-3c1d-47e3-e053-5b8c7c11a4d1", "2X9R4HXF34", generateASAKeyPair().privatePEM});
         },
         [](OstrelSettingsView& view) { find<ProminentButton>(view, "asc.button")->click(); }, true},
        {"appStoreConnect-invalid", "appStoreConnect",
         [](SettingsFixture& fx) {
             // The stored private key is not PEM text, so the click's check works on stored
             // credentials that cannot be used.
             fx.secrets->saveASCCredentials({"69a6de7e-3c1d", "2X9R4HXF34", "not a key"});
         },
         [](OstrelSettingsView& view) { find<ProminentButton>(view, "asc.button")->click(); }},
        {"community", "community",
         [](SettingsFixture& fx) { fx.context.endpoints.community = Url("https://community.example"); },
         [](OstrelSettingsView&) {}},
        {"community-noservice", "community", [](SettingsFixture&) {}, [](OstrelSettingsView&) {}},
    };
}

} // namespace

class SettingsGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    void rendersEveryTabAndTheBanners()
    {
        // mkpath(".") creates the gallery folder when it is missing and succeeds when it already
        // exists.
        const QDir out = galleryDirectory();
        QVERIFY(out.mkpath(QStringLiteral(".")));
        for (const char* scheme : {"light", "dark"}) {
            // Pins the theme's appearance to this pass's scheme instead of the system's. The
            // string is captured by value because the theme keeps the lambda after this loop turn
            // ends.
            Theme::instance().setAppearanceSource([v = QString::fromLatin1(scheme)] { return v; });
            for (const Shot& shot : shots()) {
                // A new fixture for every shot keeps stored secrets, replies and held writes from
                // carrying into the next picture. The view is declared after it, so the view is
                // destroyed first.
                SettingsFixture fx;
                shot.setUp(fx);
                OstrelSettingsView view(fx.context);
                view.open(QString::fromLatin1(shot.tab));
                QVERIFY(QTest::qWaitForWindowExposed(&view));
                QVERIFY(settle(view));
                // Writes are held before act runs, so the write the click starts waits at the
                // keyring; the QTRY_COMPARE below waits until exactly one write is waiting.
                if (shot.whileSaving)
                    fx.secrets->holdWrites();
                shot.act(view);
                if (shot.whileSaving)
                    QTRY_COMPARE(fx.secrets->waiting(), 1);
                else
                    QVERIFY(settle(view));
                // Lets pending layout and repaint events land before the window is grabbed.
                QApplication::processEvents();
                saveGalleryPicture(&view, out, QStringLiteral("settings-") + QLatin1String(shot.name),
                                   QLatin1String(scheme));
                // Lets the held write go and waits for the forms to finish with it before the view
                // and the fixture are destroyed.
                fx.secrets->release();
                QVERIFY(settle(view));
            }

            // Wide as in a main window, and narrow enough for the messages to wrap.
            for (const int width : {860, 440}) {
                SettingsFixture fx;
                AmbientBackground host;
                // Both banners share a 220-pixel-high host; the stretch added below keeps them
                // packed at the top.
                host.resize(width, 220);
                auto* column = new QVBoxLayout(&host);
                column->setContentsMargins(0, 8, 0, 8);
                column->setSpacing(0);
                column->addWidget(new ASAOrgPickBanner(fx.context));
                column->addWidget(new RevenueCatProjectPickBanner(fx.context));
                column->addStretch(1);
                host.show();
                QVERIFY(QTest::qWaitForWindowExposed(&host));
                saveGalleryPicture(&host, out, QStringLiteral("settings-banners-%1").arg(width), QLatin1String(scheme));
            }
        }
        // Clears the pinned appearance so that later tests read the default source again.
        Theme::instance().setAppearanceSource({});
    }
};

OSTREL_GALLERY_MAIN(SettingsGalleryTest)

#include "SettingsGalleryTest.moc"
