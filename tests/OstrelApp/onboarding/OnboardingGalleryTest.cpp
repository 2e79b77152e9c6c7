// Renders the welcome pane (empty, with matches and after a failed search) and the setup checklist in its states, light
// and dark, into the build folder's gallery/ (onboarding-*.png) for people to look at. The flow's
// pages are drawn by the first-run test. Nothing here compares pixels.
#include "OstrelApp/design/AmbientBackground.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/onboarding/AppSearchPanel.h"
#include "OstrelApp/onboarding/OnboardingPlacement.h"
#include "OstrelApp/onboarding/SetupChecklist.h"
#include "OstrelApp/onboarding/WelcomePane.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "tests/OstrelApp/support/FocusCheck.h"
#include "tests/OstrelApp/support/Gallery.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::appStoreReply;
using ostrel::app::test::httpReply;
using ostrel::app::test::TestAppContext;
using ostrel::test::FakeHttpClient;

namespace {

SearchResult match(std::int64_t id, const char* name, std::optional<std::string> art)
{
    SearchResult r;
    r.trackId = id;
    r.trackName = name;
    r.artworkUrl512 = std::move(art);
    return r;
}

} // namespace

class OnboardingGalleryTest : public QObject {
    Q_OBJECT
public:
    QDir out = ostrel::app::test::galleryDirectory();

    void save(QWidget* widget, const QString& name, const QString& scheme)
    {
        ostrel::app::test::saveGalleryPicture(widget, out, QStringLiteral("onboarding-") + name, scheme);
    }

    void useScheme(TestAppContext& app, const QString& scheme)
    {
        app.preferences.setString(preference_key::appearanceOverride, scheme.toStdString());
        Theme::instance().setAppearanceSource([scheme] { return scheme; });
    }

private slots:
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    void initTestCase() { QVERIFY(out.mkpath(QStringLiteral("."))); }

    void rendersTheWelcomePaneAndTheChecklist()
    {
        for (const QString& scheme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // A first start after the flow was skipped: nothing tracked, the pane in the window.
            TestAppContext app;
            useScheme(app, scheme);
            app.preferences.setBool(preference_key::onboardingComplete, true);
            app.http->setHandler([](const FakeHttpClient::Request&) {
                return httpReply(
                    appStoreReply({match(2001, "Sleepy Time: Bedtime Stories for Kids and Grown-ups",
                                         "https://example.com/sleepy.png"),
                                   match(2002, "White Noise Deep Sleep", "https://example.com/white.png"),
                                   match(1002, "Sleep Sounds: Rain & Ocean", "https://example.com/sleep.png"),
                                   match(2003, "Sleep Cycle Tracker", std::nullopt),
                                   match(2004, "Ocean Sleep Machine", "https://example.com/ocean.png"),
                                   match(2005, "Nap Timer", "https://example.com/nap.png"),
                                   match(2006, "Calm Waves", "https://example.com/calm.png"),
                                   match(2007, "Rain Rain", "https://example.com/rain.png")}));
            });
            {
                MainWindow window(app.context());
                placeOnboarding(window, app.context(), [] {});
                QSignalSpy observed(&window, &MainWindow::appsChanged);
                window.show();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
                QTRY_VERIFY(observed.size() > 0);
                save(&window, QStringLiteral("welcomepane"), scheme);

                auto* pane = window.findChild<WelcomePane*>();
                QTest::keyClicks(pane->search()->field(), QStringLiteral("sleep"));
                pane->findChild<QTimer*>(QStringLiteral("searchDebounce"))->setInterval(0);
                QTRY_COMPARE(pane->search()->results().size(), std::size_t(8));
                const auto rows = pane->findChildren<QAbstractButton*>(QStringLiteral("result"));
                QCOMPARE(rows.size(), 5);
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QApplication::sendEvent(rows.at(2), &enter);
                save(&window, QStringLiteral("welcomepane-results"), scheme);

                // Offline: the reason where the matches were.
                app.http->fail(std::make_exception_ptr(TransportError("The server could not be found.")));
                pane->search()->field()->setText(QStringLiteral("sleep sounds"));
                QTRY_VERIFY(pane->search()->error().has_value());
                save(&window, QStringLiteral("welcomepane-error"), scheme);
            }

            // The strip in its states, each as wide as the content column.
            AmbientBackground host;
            host.resize(868, 200);
            auto* column = new QVBoxLayout(&host);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(12);
            const auto addStrip = [&](MainWindow::SetupProgress progress, bool asa) {
                auto store = std::make_shared<InMemorySecretStore>();
                if (asa)
                    store->saveCredentials(ASACredentials{7, "client", "team", "key", "pem"});
                AppContext context = app.context();
                context.secrets = store;
                auto* strip = new SetupChecklist(context, &host);
                strip->setProgress(progress);
                column->addWidget(strip);
                return strip;
            };
            addStrip({}, false);
            SetupChecklist* pressed = addStrip({true, true, false}, false);
            addStrip({true, true, true}, true);
            column->addStretch(1);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            // The strips read their connections off the GUI thread.
            for (const SetupChecklist* strip : host.findChildren<SetupChecklist*>())
                QTRY_VERIFY(strip->areConnectionsKnown());
            pressed->step(QStringLiteral("addCompetitor"))->setDown(true);
            save(&host, QStringLiteral("checklist"), scheme);
            pressed->step(QStringLiteral("addCompetitor"))->setDown(false);

            // The close button and a step holding the keyboard's focus.
            host.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&host));
            SetupChecklist* first = host.findChildren<SetupChecklist*>().constFirst();
            ostrel::app::test::saveGalleryImage(
                ostrel::app::test::focusPictures(&host,
                                                 {first->findChild<QWidget*>(QStringLiteral("hideSetupChecklist")),
                                                  first->step(QStringLiteral("addCompetitor"))}),
                {&host}, out, QStringLiteral("onboarding-checklist-focus"), scheme);
        }
    }
};

QTEST_MAIN(OnboardingGalleryTest)
#include "OnboardingGalleryTest.moc"
