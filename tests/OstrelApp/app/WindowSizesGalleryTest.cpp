// Lays out the keyword screen, the main window and the settings window at the two window sizes
// people use most, 1280 × 800 and 1100 × 680, composed as the program composes them, and saves and
// checks each picture (gallery/sizes-*.png; see tests/OstrelApp/support/LayoutCheck.h); the
// keyword screen and every page of the first run also in small windows, and the tallest sheet on a
// short screen. The light scheme only: the schemes differ in colour, not in layout.
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/onboarding/AddAppStep.h"
#include "OstrelApp/onboarding/AppSearchPanel.h"
#include "OstrelApp/onboarding/DiscoveringStep.h"
#include "OstrelApp/onboarding/OnboardingFlow.h"
#include "OstrelApp/onboarding/OnboardingPlacement.h"
#include "OstrelApp/onboarding/SetupChecklist.h"
#include "OstrelApp/settings/OstrelSettingsView.h"
#include "OstrelApp/settings/PickBanner.h"
#include "OstrelApp/sheets/ProductPagesSheet.h"
#include "OstrelKit/engine/Preferences.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "tests/OstrelApp/keywords/KeywordScreenFixture.h"
#include "tests/OstrelApp/settings/SettingsFixture.h"
#include "tests/OstrelApp/support/Gallery.h"
#include "tests/support/JWTTestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

namespace {

const QSize kSizes[] = {{1280, 800}, {1100, 680}};
// Beside the desktop's screen, the room a 1024 × 600 screen leaves below a window's title bar.
constexpr QSize kShortScreen(1024, 600 - 40);
const QString kScheme = QStringLiteral("light");

QString sizeName(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The program's window with the set-up strip and both pick banners, showing the own app with every
// verdict after a rank run with failures and a failed Apple Ads pass.
struct KeywordWindow {
    TestAppContext app;
    FinanceApp f = seedFinanceApp(app);
    MainWindow window{app.context()};
    KeywordScreen* screen = nullptr;

    bool open(QSize size)
    {
        app.preferences.setBool(preference_key::onboardingComplete, true);
        window.setPickBanners(new ASAOrgPickBanner(app.context()), new RevenueCatProjectPickBanner(app.context()));
        screen = KeywordScreen::install(window);
        placeOnboarding(window, app.context(), [] {});
        QSignalSpy observed(&window, &MainWindow::appsChanged);
        window.resize(size);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window) || window.size() != size
            || !QTest::qWaitFor([&] { return observed.size() > 0; }))
            return false;
        EngineState failures;
        failures.lastRankSummary = CollectionSummary{17, 3};
        failures.lastASAError = "Apple Ads rejected the token.";
        app.engine.setState(failures);
        window.selectApp(f.app.id);
        // The set-up strip shows once the keyring has said what is connected.
        const auto* checklist = window.findChild<SetupChecklist*>();
        return waitForLoad(screen->controller(), f.app)
            && QTest::qWaitFor([&] { return checklist->areConnectionsKnown(); });
    }
};

// The program's window on a first start, the first run over it, on a store that lists the
// newcomer's app among six matches. The engine is a fake: a test sets each page's discovery state
// and writes the keywords discovery would store.
struct FirstRunWindow {
    TestAppContext app;
    MainWindow window{app.context()};
    OnboardingFlow* flow = nullptr;

    static SearchResult match(std::int64_t id, const char* name)
    {
        SearchResult r;
        r.trackId = id;
        r.trackName = name;
        r.artworkUrl512 = "https://example.com/" + std::to_string(id) + ".png";
        return r;
    }

    bool open(QSize size)
    {
        app.http->setHandler([](const ostrel::test::FakeHttpClient::Request&) {
            return httpReply(appStoreReply(
                {match(2001, "Sleepy Time: Bedtime Stories"), match(2002, "White Noise Deep Sleep"),
                 match(1002, "Sleep Sounds: Rain & Ocean"), match(2003, "Rain Rain Sleep Sounds"),
                 match(2004, "Sleep Cycle Tracker"), match(2005, "Ocean Sleep Machine"), match(2006, "Nap Timer")}));
        });
        window.setPickBanners(new ASAOrgPickBanner(app.context()), new RevenueCatProjectPickBanner(app.context()));
        KeywordScreen::install(window);
        placeOnboarding(window, app.context(), [] {});
        flow = window.findChild<OnboardingFlow*>();
        QSignalSpy observed(&window, &MainWindow::appsChanged);
        window.resize(size);
        window.show();
        return flow && QTest::qWaitForWindowExposed(&window) && QTest::qWaitFor([&] { return observed.size() > 0; });
    }

    // The keywords of `appID` with the rank of their one check, as discovery stores them.
    void discovered(std::int64_t appID, const std::vector<std::pair<const char*, int>>& ranks)
    {
        app.db.write([&](Database& d) {
            for (const auto& [text, rank] : ranks) {
                Keyword keyword;
                keyword.appID = appID;
                keyword.text = text;
                keyword.storefront = "us";
                insert(d, keyword);
                RankSnapshot snapshot{std::nullopt, *keyword.id, appID, rank, TimePoint{std::chrono::hours(1)}};
                insert(d, snapshot);
            }
        });
    }
};

} // namespace

class WindowSizesGalleryTest : public QObject {
    Q_OBJECT
public:
    QDir out = galleryDirectory();

private slots:
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    void initTestCase()
    {
        QVERIFY(out.mkpath(QStringLiteral(".")));
        Theme::instance().setAppearanceSource([] { return kScheme; });
    }

    void cleanupTestCase() { Theme::instance().setAppearanceSource({}); }

    void keywordScreenAndMainWindow()
    {
        for (const QSize size : kSizes) {
            KeywordWindow w;
            QVERIFY(w.open(size));
            saveGalleryPicture(&w.window, out, QStringLiteral("sizes-keywords-") + sizeName(size), kScheme);
            // The content fits: the window keeps the size it was given.
            QCOMPARE(w.window.size(), size);

            // The window around it: both picks asked for, and nothing selected.
            EngineState asking;
            asking.needsASAOrgPick = true;
            asking.needsRevenueCatProjectPick = true;
            w.app.engine.setState(asking);
            w.window.selectApp(std::nullopt);
            saveGalleryPicture(&w.window, out, QStringLiteral("sizes-mainwindow-") + sizeName(size), kScheme);
            QCOMPARE(w.window.size(), size);
        }
    }

    // The window a 1100 × 680 screen opens (90 % of it), then the least the window can be: the
    // chart gives way to the rows.
    void keywordScreenInShortWindows()
    {
        KeywordWindow w;
        QVERIFY(w.open({990, 612}));
        saveGalleryPicture(&w.window, out, QStringLiteral("sizes-keywords-990x612"), kScheme);
        const QSize least = w.window.minimumSize();
        w.window.resize(least);
        saveGalleryPicture(&w.window, out, QStringLiteral("sizes-keywords-minimum"), kScheme);
        QCOMPARE(w.window.size(), least);
    }

    // Every page of the first run in the window a 1024 × 600 screen opens (90 % of it), then in the
    // least the window can be while the page shows: nothing cut, nothing over anything else, and the
    // found keywords scroll whole when the window is too short for them.
    void firstRunInSmallWindows()
    {
        FirstRunWindow w;
        QVERIFY(w.open({921, 518}));
        const auto inSmallWindows = [&](const QString& page) {
            w.window.resize(921, 518);
            saveGalleryPicture(&w.window, out, QStringLiteral("sizes-onboarding-%1-921x518").arg(page), kScheme);
            QCOMPARE(w.window.size(), QSize(921, 518));
            const QSize least = w.window.minimumSize();
            w.window.resize(least);
            saveGalleryPicture(&w.window, out, QStringLiteral("sizes-onboarding-%1-minimum").arg(page), kScheme);
            QCOMPARE(w.window.size(), least);
        };
        inSmallWindows(QStringLiteral("welcome"));
        if (QTest::currentTestFailed())
            return;

        w.flow->findChild<QPushButton*>(QStringLiteral("getStarted"))->click();
        auto* add = qobject_cast<AddAppStep*>(w.flow->stepView());
        QVERIFY(add);
        add->findChild<QTimer*>(QStringLiteral("searchDebounce"))->setInterval(0);
        QTest::keyClicks(add->search()->field(), QStringLiteral("sleep sounds"));
        QTRY_COMPARE(add->findChildren<QAbstractButton*>(QStringLiteral("result")).size(), 6);
        inSmallWindows(QStringLiteral("addapp-results"));
        if (QTest::currentTestFailed())
            return;

        // Discovery: the listing read, then keywords checked while more are found, then the end.
        for (QAbstractButton* row : add->findChildren<QAbstractButton*>(QStringLiteral("result"))) {
            if (row->property("trackId").toLongLong() == 1002)
                row->click();
        }
        QTRY_COMPARE(w.flow->step(), OnboardingFlow::Step::Discovering);
        const std::int64_t appID = *w.flow->myApp()->id;
        EngineState reading;
        reading.discovery[appID] = DiscoveryProgress{0, 0};
        w.app.engine.setState(reading);
        inSmallWindows(QStringLiteral("discovering-reading"));
        if (QTest::currentTestFailed())
            return;

        auto* discovering = qobject_cast<DiscoveringStep*>(w.flow->stepView());
        QVERIFY(discovering);
        w.discovered(appID, {{"sleep sounds", 1}, {"rain sounds", 2}, {"sleep", 4}, {"deep sleep", 6}});
        EngineState checking;
        checking.discovery[appID] = DiscoveryProgress{4, 13};
        w.app.engine.setState(checking);
        QTRY_COMPARE(discovering->found().size(), std::size_t(4));
        inSmallWindows(QStringLiteral("discovering-checking"));
        if (QTest::currentTestFailed())
            return;

        w.discovered(appID,
                     {{"white noise", 9},
                      {"rain", 12},
                      {"ocean waves", 18},
                      {"noise", 22},
                      {"sounds", 31},
                      {"ocean", 47},
                      {"white", 88}});
        w.app.engine.setState({});
        QTRY_COMPARE(discovering->found().size(), std::size_t(11));
        inSmallWindows(QStringLiteral("discovering-found"));
        if (QTest::currentTestFailed())
            return;

        w.flow->findChild<QPushButton*>(QStringLiteral("continue"))->click();
        QTRY_COMPARE(w.flow->step(), OnboardingFlow::Step::Connect);
        inSmallWindows(QStringLiteral("connect"));
    }

    // The tallest sheet (product pages, 560 × 600) over the window on a 1024 × 600 screen opens as
    // high as the screen leaves it: its lists give way, its header and footer stay whole. With the
    // connect prompt, with its sections, and with a refused sync's message in the footer.
    void tallestSheetOnAShortScreen()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        AppContext context = app.context();
        QScreen* shortScreen = QGuiApplication::screens().at(1);
        QMainWindow window;
        window.setGeometry(QRect(shortScreen->availableGeometry().topLeft() + QPoint(50, 40), QSize(921, 480)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.screen(), shortScreen);
        const auto shoot = [&](ProductPagesSheet& sheet, const QString& state) {
            sheet.open();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            QTRY_VERIFY(sheet.isLoaded());
            QVERIFY(sheet.height() < ProductPagesSheet::kHeight);
            saveGalleryPicture(&sheet, out, QStringLiteral("sizes-productpages-%1-1024x600").arg(state), kScheme);
        };
        {
            ProductPagesSheet sheet(context, f.app, &window);
            shoot(sheet, QStringLiteral("connect"));
        }
        if (QTest::currentTestFailed())
            return;
        context.secrets->saveASCCredentials(
            {"issuer", "KEYID", ostrel::test::readTestData("searchads/test-p256-private.pem")});
        ProductPagesSheet sheet(context, f.app, &window);
        shoot(sheet, QStringLiteral("sections"));
        if (QTest::currentTestFailed())
            return;
        app.http->enqueue(httpReply("{}", 401));
        sheet.sync();
        QTRY_VERIFY(!sheet.isSyncing());
        saveGalleryPicture(&sheet, out, QStringLiteral("sizes-productpages-error-1024x600"), kScheme);
    }

    // The settings window keeps one size on every screen: it has to fit the smaller one with a
    // title bar above it, and each tab is checked once.
    void settingsWindow()
    {
        for (const char* tab : {"appleAds", "revenueCat", "appStoreConnect", "community"}) {
            SettingsFixture fx;
            OstrelSettingsView view(fx.context);
            view.open(QLatin1String(tab));
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QVERIFY(settle(view));
            QApplication::processEvents();
            constexpr int kTitleBar = 40;
            for (const QSize size : kSizes) {
                QVERIFY2(view.width() <= size.width() && view.height() + kTitleBar <= size.height(),
                         qPrintable(sizeName(view.size()) + QStringLiteral(" on ") + sizeName(size)));
            }
            saveGalleryPicture(&view, out, QStringLiteral("sizes-settings-") + QLatin1String(tab), kScheme);
        }
    }
};

int main(int argc, char* argv[])
{
    return runGallery<WindowSizesGalleryTest>(argc, argv, {}, {kDesktopScreen, kShortScreen});
}

#include "WindowSizesGalleryTest.moc"
