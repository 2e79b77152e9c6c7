#pragma once

#include "OstrelApp/settings/ASAConnectForm.h"
#include "OstrelApp/settings/ASCConnectForm.h"
#include "OstrelApp/settings/OstrelSettingsView.h"
#include "OstrelApp/settings/RevenueCatConnectForm.h"
#include "OstrelApp/shell/AppContext.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/engine/Clock.h"
#include "tests/OstrelApp/support/FakeEngine.h"
#include "tests/OstrelApp/support/ScriptedSecretStore.h"
#include "tests/support/FakeHttpClient.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel::app::test {

// Everything a settings view is given, faked: temporary preferences, an in-memory database and
// secret store, a scripted transport (shared by every client the view makes), a still clock and a
// recorded link opener.
struct SettingsFixture {
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("settings.conf"))};
    AppEvents events;
    FakeEngine engine;
    std::shared_ptr<ScriptedSecretStore> secrets = std::make_shared<ScriptedSecretStore>();
    std::shared_ptr<ostrel::test::FakeHttpClient> http = std::make_shared<ostrel::test::FakeHttpClient>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(makeUTC(2024, 6, 1, 12, 0, 0, 0));
    int transportsMade = 0;
    std::vector<QUrl> opened;
    AppContext context{AppDatabase::inMemory(),
                       &engine,
                       &preferences,
                       &events,
                       nullptr,
                       secrets,
                       clock,
                       ServiceEndpoints{},
                       [this] {
                           ++transportsMade;
                           return std::static_pointer_cast<HttpClient>(http);
                       },
                       [this](const QUrl& url) { opened.push_back(url); }};

    // A test that ends early lets go of the calls it held, so that they do not linger into the next.
    ~SettingsFixture() { secrets->release(); }
};

// Waits until no form of `view` reads or writes the keyring or lists what a key sees, so that what
// is checked or pictured is the form's answer, not its "working" face.
inline bool settle(OstrelSettingsView& view)
{
    return QTest::qWaitFor(
        [&] {
            return !view.appleAdsForm()->isWorking() && !view.appleAdsForm()->isConnecting()
                && !view.revenueCatForm()->isWorking() && !view.revenueCatForm()->isListing()
                && !view.appStoreConnectForm()->isWorking();
        },
        5000);
}

// Waits until the forms have made what they can of every answer: each background job has ended and
// its answer has been shown, but for the jobs `held` counts (held at a gate by the test). A job
// posts its answer to the application object before its worker goes idle; so once only held
// workers are busy, a delivery of the posted answers that finds none means that nothing else runs
// or waits to be shown.
inline bool settleAllBut(const std::function<int()>& held)
{
    struct Deliveries : QObject {
        int count = 0;
        bool eventFilter(QObject* receiver, QEvent* event) override
        {
            if (receiver == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
                ++count;
            return false;
        }
    } deliveries;
    QCoreApplication::instance()->installEventFilter(&deliveries);
    const bool settled = QTest::qWaitFor(
        [&] {
            if (backgroundPool()->activeThreadCount() != held())
                return false;
            const int delivered = deliveries.count;
            QCoreApplication::sendPostedEvents();
            return deliveries.count == delivered;
        },
        5000);
    QCoreApplication::instance()->removeEventFilter(&deliveries);
    return settled;
}

} // namespace ostrel::app::test
