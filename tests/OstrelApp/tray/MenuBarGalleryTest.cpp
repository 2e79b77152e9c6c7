// Renders the tray panel in each state it can be in, on a seeded database, in the light and the
// dark scheme, into the build folder's gallery/ for people to look at. Nothing compares pixels.
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/tray/MenuBarView.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/RevenueDay.h"
#include "tests/OstrelApp/support/Gallery.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::TestAppContext;

namespace {

// Seeds one own app with revenue of 1284.37 and a campaign rollup spend row of 342.8 on `day`. The
// gallery waits for "$1,284.37" on the revenue label, so changing this amount means changing that
// comparison too.
void seedYesterday(TestAppContext& app, const std::string& day)
{
    const TrackedApp mine = app.addApp("Sleep Sounds", true, 1, "https://example.com/sleep.png", "com.example.sleep");
    app.db.write([&](Database& db) {
        RevenueDay revenue{std::nullopt, *mine.id, day, "1284.37", 61};
        insert(db, revenue);
        KeywordMetricDay spend;
        spend.appID = *mine.id;
        spend.campaignID = 7;
        spend.keywordText = std::string(KeywordMetricDay::campaignRollup);
        spend.storefront = "*";
        spend.day = day;
        spend.spend = "342.8";
        spend.orgID = 1;
        insert(db, spend);
    });
}

class MenuBarGalleryTest : public QObject {
    Q_OBJECT
public:
    // OSTREL_GALLERY_DIR comes from the build, and the pictures are written there.
    QDir out{QStringLiteral(OSTREL_GALLERY_DIR)};

private slots:
    // QtTest calls cleanup after each test function.
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    // mkpath(".") creates the gallery folder and any missing parents before the first test runs.
    void initTestCase() { QVERIFY(out.mkpath(QStringLiteral("."))); }

    void rendersThePanelInEachState()
    {
        // A shot pairs an engine state with whether the panel starts a refresh itself before it is
        // pictured.
        struct Shot {
            const char* name;
            EngineState state;
            bool refreshing = false;
        };
        std::vector<Shot> shots;
        shots.push_back({"no-alerts", {}});
        // One state object is reused across shots, so it is reset with `state = {}` between shots
        // to keep flags from carrying over. The two ranks-failed shots change only the summary.
        EngineState state;
        state.lastRankSummary = CollectionSummary{19, 1};
        shots.push_back({"ranks-failed-1", state});
        state.lastRankSummary = CollectionSummary{18, 2};
        shots.push_back({"ranks-failed-2", state});
        state = {};
        state.actionable = 7;
        shots.push_back({"keywords", state});
        state = {};
        state.needsASAOrgPick = true;
        shots.push_back({"org-pick", state});
        state = {};
        state.needsRevenueCatProjectPick = true;
        shots.push_back({"project-pick", state});
        shots.push_back({"refreshing", {}, true});
        state = {};
        state.actionable = 1;
        state.lastRankSummary = CollectionSummary{0, 3};
        state.lastASAError = "Apple Ads didn't answer in time (HTTP 504). Tessik will try again at the next refresh.";
        state.needsASAOrgPick = true;
        state.lastRevenueError = "RevenueCat rejected the API key.";
        state.needsRevenueCatProjectPick = true;
        state.isCollectingRanks = true;
        // "everything" sets every field at once, showing the panel at its fullest.
        shots.push_back({"everything", state});

        // Each scheme gets a fresh context. The theme reads the scheme through a lambda that
        // refers to `app`, and that source is cleared after the loop so no reference outlives the
        // test.
        for (const QString& scheme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            TestAppContext app;
            app.preferences.setString(preference_key::appearanceOverride, scheme.toStdString());
            Theme::instance().setAppearanceSource([&app] {
                return QString::fromStdString(
                    app.preferences.stringValue(preference_key::appearanceOverride, "system"));
            });
            const AppContext context = app.context();
            // Revenue goes on the day before the fake clock's now, because the panel shows
            // yesterday's figures.
            seedYesterday(app, utcDaysAgo(1, context.clock->now()));

            for (const Shot& shot : shots) {
                // A new panel for each shot keeps a refresh or rows from the last shot out of the
                // next picture.
                MenuBarView panel(context);
                app.engine.setState(shot.state);
                if (shot.refreshing)
                    panel.refresh();
                panel.show();
                // Waits until the seeded revenue has loaded, so the picture never shows the empty
                // "$0.00" state.
                QTRY_COMPARE(panel.findChild<QLabel*>(QStringLiteral("revenueValue"))->text(),
                             QStringLiteral("$1,284.37"));
                ostrel::app::test::saveGalleryPicture(&panel, out,
                                                      QStringLiteral("menubar-") + QLatin1String(shot.name), scheme);
            }
        }
        Theme::instance().setAppearanceSource({});
    }
};

} // namespace

OSTREL_GALLERY_MAIN(MenuBarGalleryTest)

#include "MenuBarGalleryTest.moc"
