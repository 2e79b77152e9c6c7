// Lays out the keyword screen, the main window and the settings window at the two window sizes
// people use most, 1280 × 800 and 1100 × 680, composed as the program composes them, and saves and
// checks each picture (gallery/sizes-*.png; see tests/OstrelApp/support/LayoutCheck.h). The light
// scheme only: the schemes differ in colour, not in layout.
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/onboarding/OnboardingPlacement.h"
#include "OstrelApp/onboarding/SetupChecklist.h"
#include "OstrelApp/settings/OstrelSettingsView.h"
#include "OstrelApp/settings/PickBanner.h"
#include "OstrelKit/engine/Preferences.h"
#include "tests/OstrelApp/keywords/KeywordScreenFixture.h"
#include "tests/OstrelApp/settings/SettingsFixture.h"
#include "tests/OstrelApp/support/Gallery.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

namespace {

const QSize kSizes[] = {{1280, 800}, {1100, 680}};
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

OSTREL_GALLERY_MAIN(WindowSizesGalleryTest)

#include "WindowSizesGalleryTest.moc"
