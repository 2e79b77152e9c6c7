// Renders the main window on a seeded database, its sidebar states, a row menu and the add-app
// sheet in the light and the dark scheme into the build folder's gallery/ for people to look at.
// Nothing here compares pixels.
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/mainwindow/AddAppSheet.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/mainwindow/Sidebar.h"
#include "OstrelApp/mainwindow/SidebarAppRow.h"
#include "OstrelKit/base/Error.h"
#include "tests/OstrelApp/support/Gallery.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::appStoreReply;
using ostrel::app::test::httpReply;
using ostrel::app::test::TestAppContext;
using ostrel::test::FakeHttpClient;

namespace {

struct Seeded {
    // The six seeded apps, kept so later steps can select, hover, menu or set engine state on a
    // particular row by id.
    TrackedApp sleep, habit, budget, calm, noise, focus;
};

Seeded seed(TestAppContext& app)
{
    Seeded s;
    s.calm = app.addApp("Calm Waves", false, 1001, "https://example.com/calm.png", "com.example.calm");
    s.sleep = app.addApp("Sleep Sounds", true, 1002, "https://example.com/sleep.png", "com.example.sleep");
    s.habit = app.addApp("Habit Loop", true, 1003, "https://example.com/habit.png", "com.example.habit");
    // Budget Buddy has no icon URL, so the sidebar shows its no-icon look.
    s.budget = app.addApp("Budget Buddy", true, 1004, std::nullopt, "com.example.budget");
    // The long name shows how a row handles text that does not fit.
    s.noise = app.addApp("Noise Machine: White Noise & Rain Sounds for Deep Sleep", false, 1005,
                         "https://example.com/noise.png", "com.example.noise");
    s.focus = app.addApp("Focus Timer", false, 1006, "https://example.com/focus.png", "com.example.focus");
    app.addKeywords(*s.sleep.id, {"sleep", "rain sounds", "white noise", "sleep aid", "ocean", "fan noise", "nap"});
    // Keywords in the "de" store, next to the default-store keywords added just above.
    app.addKeywords(*s.sleep.id, {"schlaf", "regen"}, "de");
    app.addKeywords(*s.habit.id, {"habit tracker", "routine"});
    app.addKeywords(*s.calm.id, {"sleep", "meditation", "calm", "relax"});
    app.addKeywords(*s.noise.id, {"white noise"});
    return s;
}

// Builds a search result for the add-app sheet; passing nullopt for art gives a result with no
// artwork.
SearchResult result(std::int64_t id, const char* name, std::optional<std::string> art)
{
    SearchResult r;
    r.trackId = id;
    r.trackName = name;
    r.artworkUrl512 = std::move(art);
    return r;
}

class MainWindowGalleryTest : public QObject {
    Q_OBJECT
public:
    // Every picture goes into this one directory, which initTestCase creates.
    QDir out = ostrel::app::test::galleryDirectory();

    void save(QWidget* widget, const QString& name, const QString& scheme)
    {
        ostrel::app::test::saveGalleryPicture(widget, out, name, scheme);
    }

    void hover(QWidget* widget)
    {
        // Sends an enter event at (5, 5), given in widget, window and global coordinates, so the
        // widget draws its hover state without a real pointer.
        QEnterEvent enter(QPointF(5, 5), widget->mapTo(widget->window(), QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &enter);
    }

private slots:
    // Runs after each test function.
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    // Creating "." creates the gallery directory itself; if that fails, nothing can be saved.
    void initTestCase() { QVERIFY(out.mkpath(QStringLiteral("."))); }

    void rendersTheMainWindowAndItsSheets()
    {
        for (const QString& scheme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // Each scheme gets a fresh context and window, so nothing from the light pass carries
            // into the dark one.
            TestAppContext app;
            // The theme reads the override the way the program does, from the preferences.
            app.preferences.setString(preference_key::appearanceOverride, scheme.toStdString());
            // The lambda captures app by reference, so it reads the preferences of the current
            // pass's context.
            Theme::instance().setAppearanceSource([&app] {
                return QString::fromStdString(app.preferences.stringValue(preference_key::appearanceOverride, "system"));
            });
            const Seeded s = seed(app);
            // Marked complete before the window is built.
            app.preferences.setBool(preference_key::onboardingComplete, true);

            MainWindow window(app.context());
            QSignalSpy observed(&window, &MainWindow::appsChanged);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Waits for the first app list to arrive, so the picture shows the seeded rows rather
            // than an empty sidebar.
            QTRY_VERIFY(observed.size() > 0);
            save(&window, QStringLiteral("mainwindow"), scheme);

            // Every status a row can show, a selected competitor and a hovered row.
            EngineState state;
            state.discovery[*s.habit.id] = DiscoveryProgress{0, 0};
            state.discovery[*s.budget.id] = DiscoveryProgress{14, 40};
            state.discoverySummary[*s.calm.id] = DiscoveryOutcome{12, 40};
            state.discoverySummary[*s.focus.id] = DiscoveryOutcome{0, 38};
            app.engine.setState(state);
            // Selects the competitor with the long name, so the selected look and truncation show
            // up on one row.
            window.selectApp(s.noise.id);
            hover(window.sidebar()->row(*s.sleep.id));
            save(window.sidebar(), QStringLiteral("mainwindow-sidebar-states"), scheme);

            // The unique_ptr owns the menu and deletes it at the end of the pass.
            std::unique_ptr<QMenu> menu(window.sidebar()->makeContextMenu(s.calm, &window));
            menu->popup(window.mapToGlobal(QPoint(120, 300)));
            QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
            save(menu.get(), QStringLiteral("mainwindow-row-menu"), scheme);
            // Hidden before the sheet opens, so the menu does not show up in the sheet's pictures.
            menu->hide();

            // The add-app sheet: empty, with results (one reached by the keyboard, one hovered), and
            // after a failed add.
            app.http->setHandler([](const FakeHttpClient::Request&) {
                // Id 1002 is Sleep Sounds, which is already tracked, so clicking that result below
                // gives the error picture. Id 2002 has no artwork.
                return httpReply(appStoreReply({result(1002, "Sleep Sounds", "https://example.com/sleep.png"),
                                        result(2001, "Sleepy Time: Bedtime Stories for Kids and Grown-ups",
                                               "https://example.com/sleepy.png"),
                                        result(2002, "Sleep Cycle Tracker", std::nullopt),
                                        result(2003, "Rain Sleep", "https://example.com/rain.png")}));
            });
            window.openAddApp();
            AddAppSheet* sheet = window.addAppSheet();
            QVERIFY(QTest::qWaitForWindowExposed(sheet));
            save(sheet, QStringLiteral("mainwindow-addapp-empty"), scheme);
            QTest::keyClicks(sheet->findChild<QLineEdit*>(QStringLiteral("search")), QStringLiteral("sleep"));
            // The interval is set to zero after typing, so the search runs without the usual
            // delay; the QTRY below waits for the four results.
            sheet->findChild<QTimer*>(QStringLiteral("searchDebounce"))->setInterval(0);
            QTRY_COMPARE(sheet->results().size(), std::size_t(4));
            const auto rows = sheet->findChildren<QAbstractButton*>(QStringLiteral("result"));
            // The keyboard on the second match (Down twice from the field), then back up.
            QVERIFY(QTest::qWaitForWindowActive(sheet));
            QTest::keyClick(sheet->windowHandle(), Qt::Key_Down);
            QTest::keyClick(sheet->windowHandle(), Qt::Key_Down);
            QCOMPARE(QApplication::focusWidget(), rows.at(1));
            save(sheet, QStringLiteral("mainwindow-addapp-keyboard"), scheme);
            // Up twice returns focus to the field, so the results picture shows only the hovered
            // row and not the keyboard focus.
            QTest::keyClick(sheet->windowHandle(), Qt::Key_Up);
            QTest::keyClick(sheet->windowHandle(), Qt::Key_Up);
            hover(rows.at(1));
            save(sheet, QStringLiteral("mainwindow-addapp-results"), scheme);
            QTest::mouseClick(rows.at(0), Qt::LeftButton); // already tracked
            QTRY_VERIFY(sheet->error().has_value());
            save(sheet, QStringLiteral("mainwindow-addapp-error"), scheme);
            // A search that fails: its reason in place of the matches.
            app.http->fail(std::make_exception_ptr(TransportError("The server could not be found.")));
            sheet->findChild<QLineEdit*>(QStringLiteral("search"))->setText(QStringLiteral("sleep sounds"));
            QTRY_VERIFY(sheet->searchError().has_value());
            save(sheet, QStringLiteral("mainwindow-addapp-search-error"), scheme);
            // Closes the sheet before the next window is shown.
            sheet->reject();

            // A first start: nothing tracked yet.
            TestAppContext empty;
            empty.preferences.setString(preference_key::appearanceOverride, scheme.toStdString());
            MainWindow fresh(empty.context());
            QSignalSpy freshObserved(&fresh, &MainWindow::appsChanged);
            fresh.show();
            QVERIFY(QTest::qWaitForWindowExposed(&fresh));
            QTRY_VERIFY(freshObserved.size() > 0);
            save(&fresh, QStringLiteral("mainwindow-empty"), scheme);
        }
        // Clears the appearance source, so the theme no longer calls a lambda bound to a loop
        // context that has been destroyed.
        Theme::instance().setAppearanceSource({});
    }
};

} // namespace

OSTREL_GALLERY_MAIN(MainWindowGalleryTest)

#include "MainWindowGalleryTest.moc"
