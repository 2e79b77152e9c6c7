// A newcomer's whole first run in the real program (its engine included) on a scripted App Store:
// welcome, a search that fails as without a network, the search again, add, keyword discovery from
// its first request to its end, the connect page, entering the app, and a restart. Each page is
// also saved to the build folder's gallery/ (onboarding-*.png, light and dark) for people to look
// at; nothing compares pixels.
#include "OstrelApp/app/Application.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/onboarding/AddAppStep.h"
#include "OstrelApp/onboarding/AppSearchPanel.h"
#include "OstrelApp/onboarding/ConnectStep.h"
#include "OstrelApp/onboarding/DiscoveringStep.h"
#include "OstrelApp/onboarding/OnboardingFlow.h"
#include "OstrelApp/onboarding/OnboardingParts.h"
#include "OstrelApp/onboarding/SetupChecklist.h"
#include "OstrelApp/onboarding/WelcomeStep.h"
#include "OstrelApp/settings/OstrelSettingsView.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/analysis/KeywordRow.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/engine/Notifier.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/OstrelApp/support/DesktopScreen.h"
#include "tests/OstrelApp/support/Gallery.h"
#include "tests/OstrelApp/support/Pictures.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <future>
#include <map>
#include <memory>

using namespace ostrel;
using namespace ostrel::app;
using namespace std::chrono_literals;
using ostrel::test::FakeHttpClient;

namespace {

// The store id of the app the newcomer picks. ownResult answers with it, and the flow's stored app
// must carry it as appStoreID.
constexpr std::int64_t kOwnID = 1002;
constexpr const char* kOwnName = "Sleep Sounds: Rain & Ocean";

// Swallows every engine notification, so the runs show nothing outside the window.
struct Silent : Notifier {
    void post(const std::string&, const std::string&) override {}
};

// Holds requests back until opened; opened at the latest when it goes, so a failing check never
// leaves a worker waiting.
struct Gate {
    // A shared_future lets any number of waiting request threads block on the same opening.
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
    std::atomic<bool> isOpen = false;
    void open()
    {
        // The exchange lets only the first open set the promise, since a second set_value on the
        // same promise would throw.
        if (!isOpen.exchange(true))
            promise.set_value();
    }
    ~Gate() { open(); }
};

// Returns the first matching query value, or an empty string when the name is missing. The empty
// result lets "limit" tell name searches from keyword searches.
std::string param(const FakeHttpClient::Request& request, const std::string& name)
{
    for (const auto& [key, value] : request.url.queryItems())
        if (key == name)
            return value;
    return {};
}

// Status defaults to 200, so only the 404 cases pass one.
FakeHttpClient::Reply reply(std::string body, int status = 200)
{
    FakeHttpClient::Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Builds the JSON by concatenation with no escaping, so name, icon and extra must contain no quote
// or backslash. extra has to begin with a comma, because it follows the last field.
std::string result(std::int64_t id, const std::string& name, const std::string& icon = {},
                   const std::string& extra = {})
{
    std::string json = "{\"trackId\":" + std::to_string(id) + ",\"trackName\":\"" + name + "\"";
    if (!icon.empty())
        json += ",\"artworkUrl512\":\"https://example.com/" + icon + ".png\"";
    return json + extra + "}";
}

std::string results(const std::vector<std::string>& items)
{
    // resultCount always equals the number of items. Commas go only between items, never before
    // the first.
    std::string json = "{\"resultCount\":" + std::to_string(items.size()) + ",\"results\":[";
    for (std::size_t i = 0; i < items.size(); ++i)
        json += (i ? "," : "") + items[i];
    return json + "]}";
}

std::string ownResult()
{
    // The listing used for both the name search and /lookup. Its description repeats the phrases
    // that ScriptedStore's ranks map lists.
    return result(kOwnID, kOwnName, "sleep",
                  ",\"bundleId\":\"com.example.sleep\",\"genres\":[\"Health & Fitness\"],"
                  "\"description\":\"Rain sounds and white noise for deep sleep. Rain sounds, ocean waves and "
                  "white noise help you sleep. Ocean waves calm the mind; deep sleep follows.\"");
}

// A picture for every icon address, coloured after it.
std::string iconPNG(const std::string& path)
{
    // The picture is made from the icon path at 128 pixels and saved as PNG into a byte array
    // through a QBuffer.
    const QImage image = ostrel::app::test::placeholderPicture(QString::fromStdString(path), 128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The App Store as a newcomer meets it: a name search with eight matches, the app's listing, and
// a 200-result search per keyword candidate in which the app ranks for some terms.
struct ScriptedStore {
    Gate listing; // the app's listing, read first by discovery
    Gate midway; // the fourth keyword search
    // Atomic because requests are answered on worker threads and not on the test's own thread.
    std::atomic<int> keywordSearches = 0;
    std::atomic<bool> offline = false; // name searches fail as without a network
    // Where the app ranks, by search term; other terms do not list it.
    // clang-format off
    std::map<std::string, int> ranks{
        {"sleep", 4},              {"sounds", 31},            {"rain", 12},              {"ocean", 47},
        {"rain sounds", 2},        {"white noise", 9},        {"deep sleep", 6},         {"ocean waves", 18},
        {"sleep sounds", 1},       {"white", 88},             {"noise", 22},             {"waves", 140},
        {"health & fitness", 160}};
    // clang-format on

    FakeHttpClient::Reply answer(const FakeHttpClient::Request& request)
    {
        // The routing order matters: icon host first, then /lookup, then /search. Any other path,
        // such as completions, gets an empty 404.
        if (request.url.host().find("example.com") != std::string::npos)
            return reply(iconPNG(request.url.path()));
        if (request.url.path() == "/lookup") {
            // Blocks until the test opens listing, which holds discovery on its "Reading your App
            // Store listing…" line.
            listing.opened.wait();
            return reply(results({ownResult()}));
        }
        if (request.url.path() != "/search")
            return reply("", 404); // completions: none
        const std::string term = param(request, "term");
        // A limit of 8 marks a name search. When offline, the thrown TransportError's message ends
        // up in the panel's error text.
        if (param(request, "limit") == "8") {
            if (offline)
                throw TransportError("The server could not be found.");
            return reply(results({result(2001, "Sleepy Time: Bedtime Stories", "sleepy"),
                                  result(2002, "White Noise Deep Sleep", "white"), ownResult(),
                                  result(2003, "Rain Rain Sleep Sounds", "rainrain"),
                                  result(2004, "Sleep Cycle Tracker"), result(2005, "Ocean Sleep Machine", "ocean"),
                                  result(2006, "Nap Timer", "nap"), result(2007, "Calm Waves", "calm")}));
        }
        // The pre-increment makes the fourth keyword search the one that waits for midway, which
        // holds discovery partway through checking.
        if (++keywordSearches == 4)
            midway.opened.wait();
        std::vector<std::string> items;
        const auto rank = ranks.find(term);
        // A ranked term returns as many results as its rank, with the own app last. For example,
        // "rain" gives 12 results with the app 12th. An unlisted term gives 20 other apps and no
        // own app.
        const int length = rank == ranks.end() ? 20 : rank->second;
        for (int i = 1; i <= length; ++i)
            items.push_back(rank != ranks.end() && i == rank->second
                                ? ownResult()
                                : result(3000 + i, "Other App " + std::to_string(i)));
        return reply(results(items));
    }
};

struct Program {
    // Declared first, because db and preferences are built from its path in declaration order. A
    // second start() reuses the same database and settings file, which is what the restart checks
    // rely on.
    ostrel::test::TempDir dir;
    AppDatabase db = AppDatabase::onDisk(dir.path());
    std::shared_ptr<app::Preferences> preferences
        = std::make_shared<app::Preferences>(QString::fromStdString((dir / "Tessik.conf").string()));
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();

    std::unique_ptr<Application> start()
    {
        EngineDependencies engine{.db = db};
        // Each call hands back the same FakeHttpClient, so a later setHandler on program.http also
        // reaches an engine that is already running.
        engine.http = [http = http] { return std::static_pointer_cast<HttpClient>(http); };
        engine.secrets = secrets;
        engine.notifier = std::make_shared<Silent>();
        engine.pacing
            = EnginePacing{0ms, 0ms, 0ms, std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1)};
        engine.log = [](const std::string&) {};
        auto shell = std::make_unique<Application>(
            Application::Setup{std::move(engine), preferences, [](const QUrl&) {}, false});
        shell->show();
        return shell;
    }
};

void hover(QWidget* widget)
{
    // Sends an enter event at (5, 5) inside the widget, mapped into window and global coordinates.
    // The row then draws its hover look for the picture without moving the real cursor.
    QEnterEvent enter(QPointF(5, 5), widget->mapTo(widget->window(), QPointF(5, 5)),
                      widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &enter);
}

template<class T>
T* child(QWidget* parent, const char* name)
{
    // Returns null when no descendant has the name, so callers check it or rely on it being there.
    return parent->findChild<T*>(QLatin1String(name));
}

} // namespace

class FirstRunTest : public QObject {
    Q_OBJECT
public:
    QDir out = ostrel::app::test::galleryDirectory();

    void save(QWidget* widget, const QString& name, const QString& scheme)
    {
        ostrel::app::test::saveGalleryPicture(widget, out, QStringLiteral("onboarding-") + name, scheme);
    }

private slots:
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    // Creates the gallery folder once, before any picture is saved.
    void initTestCase() { QVERIFY(out.mkpath(QStringLiteral("."))); }

    void aNewcomersFirstRun_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addRow("light") << QStringLiteral("light");
        QTest::addRow("dark") << QStringLiteral("dark");
    }

    void aNewcomersFirstRun()
    {
        QFETCH(QString, scheme);
        Program program;
        ScriptedStore store;
        // The handler captures store by reference. shell is declared later, so it is destroyed
        // first and no request outlives store.
        program.http->setHandler([&store](const FakeHttpClient::Request& request) { return store.answer(request); });
        // Set before start, so the window paints in the row's scheme from the first frame.
        program.preferences->setString(preference_key::appearanceOverride, scheme.toStdString());

        auto shell = program.start();
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* flow = window->findChild<OnboardingFlow*>();
        QVERIFY(flow);
        QVERIFY(window->isOnboardingCoverShown());
        QCOMPARE(flow->step(), OnboardingFlow::Step::Welcome);
        QVERIFY(flow->skipButton()->isVisible());
        save(window, QStringLiteral("welcome"), scheme);

        // Get started → the search.
        QTest::mouseClick(child<ProminentButton>(flow, "getStarted"), Qt::LeftButton);
        QTRY_COMPARE(flow->step(), OnboardingFlow::Step::AddApp);
        auto* add = qobject_cast<AddAppStep*>(flow->stepView());
        QVERIFY(add);
        QTRY_VERIFY(add->search()->field()->hasFocus());
        save(window, QStringLiteral("addapp-empty"), scheme);

        // Without a network the search says so, and typing on searches again.
        store.offline = true;
        QTest::keyClicks(add->search()->field(), QStringLiteral("sleep"));
        // Dropping the debounce to zero lets the pending search run on the next pass of the event
        // loop instead of after the usual delay.
        add->findChild<QTimer*>(QStringLiteral("searchDebounce"))->setInterval(0);
        QTRY_VERIFY(add->search()->error().has_value());
        QCOMPARE(*add->search()->error(),
                 QStringLiteral("Couldn't search the App Store: The server could not be found."));
        QVERIFY(child<QWidget>(add, "searchError")->isVisible());
        save(window, QStringLiteral("addapp-error"), scheme);
        store.offline = false;

        QTest::keyClicks(add->search()->field(), QStringLiteral(" sounds"));
        // The search returns eight matches but shows six rows. The own app is third in the
        // scripted reply, so it sits at index 2.
        QTRY_COMPARE(add->search()->results().size(), std::size_t(8));
        QVERIFY(!add->search()->error());
        const auto rows = add->findChildren<QAbstractButton*>(QStringLiteral("result"));
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.at(2)->text(), QString::fromUtf8(kOwnName));
        hover(rows.at(2));
        save(window, QStringLiteral("addapp-results"), scheme);

        // The own app is stored, discovery starts and the flow moves on, reading the listing first.
        QTest::mouseClick(rows.at(2), Qt::LeftButton);
        QTRY_COMPARE(flow->step(), OnboardingFlow::Step::Discovering);
        QVERIFY(flow->myApp() && flow->myApp()->id);
        QCOMPARE(flow->myApp()->appStoreID, kOwnID);
        QVERIFY(flow->myApp()->isMine);
        QCOMPARE(flow->myApp()->bundleID, std::optional<std::string>("com.example.sleep"));
        QVERIFY(!flow->skipButton()->isVisible());
        auto* discovering = qobject_cast<DiscoveringStep*>(flow->stepView());
        QVERIFY(discovering);
        QVERIFY(discovering->isDiscovering());
        QVERIFY(!child<ProminentButton>(discovering, "continue")->isVisible());
        QCOMPARE(child<QLabel>(discovering, "progressLine")->text(),
                 QStringLiteral("Reading your App Store listing\u2026"));
        QTRY_COMPARE(window->selectedAppID(), flow->myApp()->id); // the window moved on under the cover
        save(window, QStringLiteral("discovering-reading"), scheme);

        // Halfway: found keywords already listed under the bar.
        store.listing.open();
        QTRY_VERIFY(child<QLabel>(discovering, "progressLine")->text().startsWith(QStringLiteral("Checking ")));
        QTRY_VERIFY(!discovering->found().empty());
        QVERIFY(discovering->barTotal() > 1 && discovering->barValue() >= 1);
        QVERIFY(!child<ProminentButton>(discovering, "continue")->isVisible());
        save(window, QStringLiteral("discovering-checking"), scheme);

        // The end: every ranked keyword counted, the first seven listed, "Continue".
        store.midway.open();
        QTRY_VERIFY_WITH_TIMEOUT(child<ProminentButton>(discovering, "continue")->isVisible(), 10000);
        const auto stored = program.db.read([&](Database& d) { return keywordRows(d, *flow->myApp()->id); });
        // The expected result is recomputed from the stored rows with the page's own ranking. More
        // than seven ranked keywords makes sure the "+ N more" line appears.
        const auto ranked = DiscoveringStep::rankedRows(stored);
        QVERIFY(ranked.size() > 7);
        QTRY_COMPARE(discovering->found().size(), ranked.size());
        QCOMPARE(child<QLabel>(discovering, "outcomeLine")->text(),
                 QStringLiteral("Found %1 keywords you rank for").arg(ranked.size()));
        QCOMPARE(discovering->findChildren<QWidget*>(QStringLiteral("foundRow")).size(), 7);
        QCOMPARE(child<QLabel>(discovering, "moreLine")->text(), QStringLiteral("+ %1 more").arg(ranked.size() - 7));
        // The first keywordText found must be the best-ranked keyword, that is, the top row.
        QCOMPARE(child<QLabel>(discovering, "keywordText")->text(), QString::fromStdString(ranked.front().text));
        save(window, QStringLiteral("discovering-found"), scheme);

        // Continue → the connect page; "Open Connections" opens the settings window and stays.
        QTest::mouseClick(child<ProminentButton>(discovering, "continue"), Qt::LeftButton);
        QTRY_COMPARE(flow->step(), OnboardingFlow::Step::Connect);
        QVERIFY(flow->skipButton()->isVisible());
        save(window, QStringLiteral("connect"), scheme);
        auto* connectStep = qobject_cast<ConnectStep*>(flow->stepView());
        // Opening Connections must leave the flow on the connect page. The settings window is then
        // closed before Enter is clicked.
        QTest::mouseClick(connectStep->openConnections(), Qt::LeftButton);
        QVERIFY(shell->settingsWindow()->isVisible());
        QCOMPARE(flow->step(), OnboardingFlow::Step::Connect);
        shell->settingsWindow()->close();

        // Enter: the cover goes for good; the window shows the app with the setup strip.
        QTest::mouseClick(connectStep->enter(), Qt::LeftButton);
        // Checked without waiting, so the completion flag is written as part of the click.
        QVERIFY(program.preferences->boolValue(preference_key::onboardingComplete, false));
        QVERIFY(!window->isOnboardingCoverShown());
        const auto* checklist = window->findChild<SetupChecklist*>();
        QVERIFY(checklist && checklist->isVisible());
        // The app and its keywords came from this run and no competitor was added, so only the
        // first two steps show as done.
        QVERIFY(checklist->step(QStringLiteral("yourApp"))->isDone());
        QVERIFY(checklist->step(QStringLiteral("keywords"))->isDone());
        QVERIFY(!checklist->step(QStringLiteral("addCompetitor"))->isDone());
        QCOMPARE(checklist->step(QStringLiteral("connect"))->text(), QStringLiteral("Connect Apple Ads"));
        save(window, QStringLiteral("done"), scheme);

        // A restart shows no first run.
        shell.reset();
        // Every request now gets a 404, so the restart cannot depend on the script.
        program.http->setHandler([](const FakeHttpClient::Request&) { return reply("", 404); });
        shell = program.start();
        QVERIFY(QTest::qWaitForWindowExposed(shell->mainWindow()));
        // No flow is built after the restart, because the completion flag lives in the same
        // preferences file.
        QVERIFY(!shell->mainWindow()->findChild<OnboardingFlow*>());
        QVERIFY(!shell->mainWindow()->isOnboardingCoverShown());
        shell.reset();
    }

    // A newcomer without a mouse: Return on the welcome page, the name typed, the match picked with
    // the arrows and Tab (the focused match lit), and Return through the rest to the keyword screen.
    void aFirstRunFromTheKeyboardAlone()
    {
        Program program;
        ScriptedStore store;
        // Both gates are opened up front, so discovery runs straight through without pausing.
        store.listing.open();
        store.midway.open();
        program.http->setHandler([&store](const FakeHttpClient::Request& request) { return store.answer(request); });
        auto shell = program.start();
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* flow = window->findChild<OnboardingFlow*>();
        QVERIFY(flow);
        // As the window system hands keys over: to whatever has the focus in the window.
        QWindow* keys = window->windowHandle();

        // Return on the welcome page acts as "Get started".
        QTest::keyClick(keys, Qt::Key_Return);
        QTRY_COMPARE(flow->step(), OnboardingFlow::Step::AddApp);
        auto* add = qobject_cast<AddAppStep*>(flow->stepView());
        QVERIFY(add);
        // Each key goes to the window, so the search field must already have the focus for the
        // text to land in it.
        for (const char c : std::string("sleep sounds"))
            QTest::keyClick(keys, c);
        QCOMPARE(add->search()->field()->text(), QStringLiteral("sleep sounds"));
        add->findChild<QTimer*>(QStringLiteral("searchDebounce"))->setInterval(0);
        QTRY_COMPARE(add->search()->results().size(), std::size_t(8));
        const auto rows = add->findChildren<QAbstractButton*>(QStringLiteral("result"));
        QCOMPARE(rows.size(), 6);
        // From the field, two Downs and a Tab leave the focus on index 2, the own app.
        QTest::keyClick(keys, Qt::Key_Down);
        QTest::keyClick(keys, Qt::Key_Down);
        QTest::keyClick(keys, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), rows.at(2));
        QCOMPARE(rows.at(2)->text(), QString::fromUtf8(kOwnName));
        // The solid property marks the focused match's "this is my app" label as lit.
        QVERIFY(child<QLabel>(rows.at(2), "thisIsMyApp")->property("solid").toBool());
        save(window, QStringLiteral("addapp-keyboard"), QStringLiteral("light"));
        QTest::keyClick(keys, Qt::Key_Return);

        QTRY_COMPARE(flow->step(), OnboardingFlow::Step::Discovering);
        QVERIFY(flow->myApp() && flow->myApp()->id);
        QCOMPARE(flow->myApp()->appStoreID, kOwnID);
        auto* discovering = qobject_cast<DiscoveringStep*>(flow->stepView());
        QVERIFY(discovering);
        QTRY_VERIFY_WITH_TIMEOUT(child<ProminentButton>(discovering, "continue")->isVisible(), 10000);
        QVERIFY(!discovering->found().empty());
        // Return triggers Continue once discovery has ended.
        QTest::keyClick(keys, Qt::Key_Return);

        QTRY_COMPARE(flow->step(), OnboardingFlow::Step::Connect);
        const std::optional<std::int64_t> appID = flow->myApp()->id;
        // Return on the connect page enters the app rather than opening Connections, which is why
        // the settings window must be absent or hidden.
        QTest::keyClick(keys, Qt::Key_Return);
        QVERIFY(program.preferences->boolValue(preference_key::onboardingComplete, false));
        QVERIFY(!window->isOnboardingCoverShown());
        QVERIFY(!shell->settingsWindow() || !shell->settingsWindow()->isVisible());
        // After entering, the window keeps the newly added app selected and shows its keyword
        // screen.
        QCOMPARE(window->selectedAppID(), appID);
        auto* screen = window->findChild<KeywordScreen*>();
        QVERIFY(screen && screen->isVisible());
        shell.reset();
    }
};

// The program on a desktop-sized screen, so the window is placed as on a real desktop.
int main(int argc, char* argv[])
{
    // Runs the test class on a desktop-sized screen, so windows are placed as they would be on a
    // real desktop.
    return ostrel::app::test::runOnDesktopScreen<FirstRunTest>(argc, argv);
}
#include "FirstRunTest.moc"
