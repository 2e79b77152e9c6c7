// Renders the keyword gap, movers and metadata experiments sheets on seeded databases (with data,
// empty, after a failed read) in the light and the dark scheme into the build folder's gallery/
// for people to look at. Nothing here compares pixels.
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/sheets/ExperimentsSheet.h"
#include "OstrelApp/sheets/GapList.h"
#include "OstrelApp/sheets/GapSheet.h"
#include "OstrelApp/sheets/MoversSheet.h"
#include "tests/OstrelApp/sheets/SheetsFixture.h"
#include "tests/OstrelApp/support/Gallery.h"

#include <QApplication>
#include <QDir>
#include <QHoverEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;
using ostrel::test::FakeHttpClient;

namespace {

// A tracked-app database for the gallery. It always holds four apps; with seeded true it also
// holds keywords, ranks, search terms, a release, metadata pushes and ads days, all placed
// relative to now().
struct Gallery : SheetsFixture {
    TrackedApp mine = addApp("Sleep Sounds", true, 500);
    TrackedApp habit = addApp("Habit Loop", true, 501);
    TrackedApp calm = addApp("Calm Waves", false, 600);
    TrackedApp noise = addApp("Noise Machine: White Noise & Rain", false, 601);

    explicit Gallery(bool seeded)
    {
        // Unseeded means the apps alone, which every sheet draws as its empty state.
        if (!seeded)
            return;
        // Rank checks meant as current all share this instant, one hour ago.
        const TimePoint latest = now() - hours(1);
        keyword(*mine.id, "sleep");
        // Competitors' keywords with ranks, one unranked, one in another market.
        const auto theirs
            = [&](const TrackedApp& app, const char* text, std::optional<int> position, const char* storefront = "us") {
                  rank(keyword(*app.id, text, storefront), *app.id, position, latest);
              };
        theirs(calm, "meditation", 4);
        theirs(calm, "breathing exercises", 11);
        theirs(noise, "white noise for babies and toddlers who cannot fall asleep", 23);
        theirs(noise, "brown noise", 37);
        theirs(calm, "schlafgeräusche", std::nullopt, "de");
        theirs(noise, "sleep", 2); // tracked already: not a gap
        searchTerm(*mine.id, "rain sounds for sleep", 412, 57, "184.2");
        searchTerm(*mine.id, "thunderstorm", 96, 9, "31.05");
        searchTerm(*mine.id, "nap timer", 12, 1, "4.8", "gb");

        // Own apps' moves over the last week, with a release and a baseline before the window.
        const auto moved = [&](const TrackedApp& app, const char* text, const char* storefront, TimePoint since,
                               std::optional<int> before, std::optional<int> after) {
            const std::int64_t id = keyword(*app.id, text, storefront);
            rank(id, *app.id, before, since);
            rank(id, *app.id, after, latest);
        };
        moved(mine, "rain sounds", "us", now() - days(10), 18, 4);
        moved(mine, "ocean waves", "us", now() - days(5), 9, 31);
        moved(mine, "fan noise", "gb", now() - days(5), 44, std::nullopt);
        moved(mine, "white noise machine", "us", now() - days(5), std::nullopt, 120);
        moved(habit, "habit tracker", "us", now() - days(4), 27, 13);
        moved(habit, "daily routine planner for busy people and their families", "de", now() - days(4), 61, 48);
        moved(habit, "streaks", "us", now() - days(6), 6, 8);
        release(*mine.id, "3.2", now() - days(3));

        // Two pushes: a fresh one that changed everything, an older one with Apple Ads data.
        for (const char* field : {"title", "subtitle", "keywords"})
            pushed(*mine.id, "en-US", field, now() - hours(30));
        // One keyword of mine with an optional rank three days ago, before the pushes 30 hours
        // ago, and one two hours ago, after them. "insomnia" thus has only the later rank, and
        // "lullaby" doesn't move.
        const auto around = [&](const char* text, std::optional<int> before, std::optional<int> after) {
            const std::int64_t id = keyword(*mine.id, text);
            if (before)
                rank(id, *mine.id, *before, now() - days(3));
            rank(id, *mine.id, after, now() - hours(2));
        };
        around("sleep sounds", 14, 6);
        around("relaxing music", 31, 22);
        around("baby sleep", 9, 15);
        around("insomnia", std::nullopt, 48);
        around("lullaby", 20, 20);
        around("meditation timer", 70, 52);
        around("pink noise", 88, 84);
        around("sleep aid", 40, 33);
        // The older pair of pushes sits 25 days back, between the ads days 30 and 20 days ago, so
        // ads data exists on both sides of it.
        pushed(*mine.id, "en-US", "keywords", now() - days(25));
        pushed(*mine.id, "en-US", "subtitle", now() - days(25));
        adsDay(*mine.id, "sleep", now() - days(30), 212, 19);
        adsDay(*mine.id, "sleep", now() - days(20), 268, 31);
    }

    // Like context(), plus a community endpoint and an HTTP handler that answers every request
    // with the same three keywords, so the gap sheet gets community rows.
    AppContext galleryContext()
    {
        AppContext c = context();
        c.endpoints.community = Url("https://community.example");
        http->setHandler([](const FakeHttpClient::Request&) {
            return httpReply("{\"keywords\":[{\"keyword\":\"deep sleep\",\"rank\":14,\"lastSeen\":\"2024-12-15\"},"
                             "{\"keyword\":\"Sleep\",\"rank\":3,\"lastSeen\":\"2024-12-16\"},"
                             "{\"keyword\":\"noise app\",\"rank\":41,\"lastSeen\":\"2024-12-09\"}]}");
        });
        return c;
    }
};

class SheetsGalleryTest : public QObject {
    Q_OBJECT
public:
    // Pictures go under the directory the build defines as OSTREL_GALLERY_DIR.
    QDir out{QStringLiteral(OSTREL_GALLERY_DIR)};

    void save(QWidget* widget, const QString& name, const QString& scheme)
    {
        ostrel::app::test::saveGalleryPicture(widget, out, name, scheme);
    }

    // Shows the sheet and waits until it is exposed, then up to 5000 ms for ready() to hold, so
    // the picture shows loaded content rather than the loading state.
    template<class Sheet, class Ready>
    void render(Sheet& sheet, Ready ready, const QString& name, const QString& scheme)
    {
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTRY_VERIFY_WITH_TIMEOUT(ready(), 5000);
        save(&sheet, name, scheme);
    }

private slots:
    // Runs after each test function.
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    void initTestCase()
    {
        // Fixes locale and time zone first, so dates and numbers in the pictures don't depend on
        // the machine.
        useUSEnglishInUTC();
        QVERIFY(out.mkpath(QStringLiteral(".")));
    }

    void rendersTheInsightSheets()
    {
        // For each scheme, every sheet renders seeded and unseeded, then once more on a database
        // with broken tables.
        for (const QString& scheme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            for (const bool seeded : {true, false}) {
                Gallery app(seeded);
                // The scheme is stored as the appearance override preference, and Theme reads it
                // through this source, falling back to "system" when it is unset.
                app.preferences.setString(preference_key::appearanceOverride, scheme.toStdString());
                Theme::instance().setAppearanceSource([&app] {
                    return QString::fromStdString(
                        app.preferences.stringValue(preference_key::appearanceOverride, "system"));
                });
                const QString state = seeded ? QStringLiteral("data") : QStringLiteral("empty");

                // Empty: no community service either. The community's rows alone get their own picture.
                GapSheet gap(seeded ? app.galleryContext() : app.context(), *app.mine.id);
                render(
                    gap, [&] { return gap.isLoaded(); }, "sheets-gap-" + state, scheme);
                if (!seeded) {
                    // Only in the empty pass: a gap sheet with community rows and no local data.
                    GapSheet community(app.galleryContext(), *app.mine.id);
                    render(
                        community, [&] { return community.isLoaded(); }, "sheets-gap-community-only", scheme);
                }
                if (seeded) {
                    // The pointer over the second row lights it and its plus.
                    QWidget* viewport = gap.list()->viewport();
                    // The hover point is the center of the row at model index 2. The event goes
                    // straight to the viewport, with no previous position.
                    const QPoint at = gap.list()->visualRect(gap.list()->gapModel()->index(2)).center();
                    QHoverEvent hover(QEvent::HoverMove, at, viewport->mapToGlobal(at), QPointF(-1, -1));
                    QApplication::sendEvent(viewport, &hover);
                    save(&gap, "sheets-gap-hover", scheme);
                    // The same sheet, scrolled to its end, is then saved as a separate picture.
                    gap.list()->scrollToBottom();
                    save(&gap, "sheets-gap-scrolled", scheme);
                }

                MoversSheet movers(app.context());
                render(
                    movers, [&] { return movers.isLoaded(); }, "sheets-movers-" + state, scheme);
                if (seeded) {
                    auto* scroll = movers.findChild<QScrollArea*>(QStringLiteral("moves"));
                    // Scrolls the moves area to its maximum to show the bottom of the list.
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                    save(&movers, "sheets-movers-scrolled", scheme);
                }

                ExperimentsSheet experiments(app.context(), *app.mine.id);
                // The experiments sheet counts as ready once results() holds a value.
                render(
                    experiments, [&] { return experiments.results().has_value(); }, "sheets-experiments-" + state,
                    scheme);
            }

            // Failed reads.
            Gallery broken(true);
            broken.preferences.setString(preference_key::appearanceOverride, scheme.toStdString());
            // The dropped tables make the gap, movers and experiments reads fail. The error
            // pictures wait for isLoaded or, for experiments, for a load error.
            broken.breakTable("searchTermDay");
            broken.breakTable("rankSnapshot");
            broken.breakTable("metadataPushLog");
            GapSheet gap(broken.context(), *broken.mine.id);
            render(
                gap, [&] { return gap.isLoaded(); }, "sheets-gap-error", scheme);
            MoversSheet movers(broken.context());
            render(
                movers, [&] { return movers.isLoaded(); }, "sheets-movers-error", scheme);
            ExperimentsSheet experiments(broken.context(), *broken.mine.id);
            render(
                experiments, [&] { return experiments.loadError().has_value(); }, "sheets-experiments-error", scheme);
        }
        // Clears the appearance source after all passes, so Theme no longer reads a fixture's
        // preferences.
        Theme::instance().setAppearanceSource({});
    }
};

} // namespace

OSTREL_GALLERY_MAIN(SheetsGalleryTest)

#include "SheetsGalleryTest.moc"
