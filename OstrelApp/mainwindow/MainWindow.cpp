/*
 * Builds the window's widgets: the sidebar, a hairline, and a content column made of hideable
 * places over a stack that switches between the selected-app page and the welcome place. It wires
 * the sidebar, the engine and the preferences to them. A show that is not spontaneous starts the
 * engine and the icon backfill, and starts the AppList observation once; that observation's values
 * drive the sidebar, the default selection and the onboarding check. The onboarding cover sits on
 * the central widget outside its layout, so the event filter keeps its geometry and the window's
 * least size in step by hand.
 */
#include "OstrelApp/mainwindow/MainWindow.h"

#include "OstrelApp/design/AmbientBackground.h"
#include "OstrelApp/design/Command.h"
#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/LayoutMarks.h"
#include "OstrelApp/design/Motion.h"
#include "OstrelApp/mainwindow/AddAppSheet.h"
#include "OstrelApp/mainwindow/IconBackfill.h"
#include "OstrelApp/mainwindow/Sidebar.h"
#include "OstrelApp/mainwindow/WindowPlacement.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelApp/shell/Engine.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/engine/Preferences.h"
#include "OstrelKit/store/Query.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <tuple>

namespace ostrel::app {

namespace {

// Preference keys are compared with the QString that the changed signal carries. The view's bytes
// are read as Latin-1 with an explicit length, because a string_view need not end in a null.
QString keyText(std::string_view key)
{
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

// An empty place in the content column: it holds one view, or nothing and takes no room.
QWidget* makePlace(const QString& name, QWidget* parent)
{
    auto* place = new QWidget(parent);
    place->setObjectName(name);
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Hidden from the start so that an empty place takes no room. fill() never shows a place; each
    // caller decides that.
    place->hide();
    return place;
}

} // namespace

// Uses one query for the apps and one GROUP BY for the counts. An app without keywords gets no
// entry in keywordCounts, so readers take a missing key as zero. Each count is read as 64-bit and
// narrowed to int.
AppList AppList::fetch(Database& db)
{
    AppList list;
    list.apps = Query<TrackedApp>().order("id").fetchAll(db);
    for (const auto& [appID, count] :
         db.fetchAll<std::tuple<std::int64_t, std::int64_t>>("SELECT appID, COUNT(*) AS c FROM keyword GROUP BY appID"))
        list.keywordCounts[appID] = int(count);
    return list;
}

MainWindow::MainWindow(const AppContext& context, QWidget* parent) : QMainWindow(parent), m_context(context)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Tessik"));
    setWindowIcon(brandIcon());
    resize(kDefaultWidth, kDefaultHeight);

    m_central = new AmbientBackground(this);
    // The filter passes this widget's resizes and layout requests to eventFilter, which keeps the
    // cover and the least size up to date.
    m_central->installEventFilter(this);
    auto* row = new QHBoxLayout(m_central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new Sidebar(m_context, m_central);
    row->addWidget(m_sidebar);
    row->addWidget(new Hairline(Qt::Vertical, 0.06, m_central));

    auto* column = new QWidget(m_central);
    column->setObjectName(QStringLiteral("contentColumn"));
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    m_asaBannerPlace = makePlace(QStringLiteral("asaOrgPickBanner"), column);
    m_revenueCatBannerPlace = makePlace(QStringLiteral("revenueCatProjectPickBanner"), column);
    columnLayout->addWidget(m_asaBannerPlace);
    columnLayout->addWidget(m_revenueCatBannerPlace);
    m_content = new QStackedWidget(column);
    m_selectedPage = new QWidget(m_content);
    m_selectedPage->setObjectName(QStringLiteral("selectedApp"));
    auto* selectedLayout = new QVBoxLayout(m_selectedPage);
    selectedLayout->setContentsMargins(0, 0, 0, 0);
    selectedLayout->setSpacing(0);
    m_checklistPlace = makePlace(QStringLiteral("setupChecklist"), m_selectedPage);
    m_keywordPlace = makePlace(QStringLiteral("keywordScreen"), m_selectedPage);
    selectedLayout->addWidget(m_checklistPlace);
    selectedLayout->addWidget(m_keywordPlace, 1);
    // The keyword place takes the spare height. This zero-factor stretch keeps the checklist at
    // the top while the keyword place is hidden.
    selectedLayout->addStretch(0);
    m_welcomePlace = makePlace(QStringLiteral("welcomePane"), m_content);
    m_welcomePlace->show();
    m_content->addWidget(m_selectedPage);
    m_content->addWidget(m_welcomePlace);
    columnLayout->addWidget(m_content, 1);
    row->addWidget(column, 1);
    setCentralWidget(m_central);

    // One action per command for the sidebar's row, the shortcut and the menu item.
    m_moversAction = addCommand(this, QStringLiteral("Movement"), QStringLiteral("movementCommand"),
                                QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(m_moversAction, &QAction::triggered, this, &MainWindow::openMovers);
    m_settingsAction = addCommand(this, QStringLiteral("Settings\u2026"), QStringLiteral("settingsCommand"),
                                  QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(m_settingsAction, &QAction::triggered, this, &MainWindow::settingsRequested);

    connect(m_sidebar, &Sidebar::appClicked, this, [this](qint64 appID) { selectApp(appID); });
    connect(m_sidebar, &Sidebar::appRemoved, this, [this](qint64 appID) { appRemoved(appID); });
    // The sidebar's buttons trigger the actions, so a click, a shortcut and a menu item all take
    // one path.
    connect(m_sidebar, &Sidebar::moversRequested, m_moversAction, &QAction::trigger);
    connect(m_sidebar, &Sidebar::settingsRequested, m_settingsAction, &QAction::trigger);
    // The action's enabled state also enables or greys the sidebar's Movement row.
    connect(m_moversAction, &QAction::enabledChanged, m_sidebar, &Sidebar::setMovementEnabled);

    connect(m_context.engine, &Engine::stateChanged, this, &MainWindow::refreshBanners);
    // When onboarding completes the cover fades, except while applyAppList sets the key itself at
    // start-up (m_quietCoverChange).
    connect(m_context.preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == keyText(preference_key::onboardingComplete))
            refreshCover(!m_quietCoverChange);
        else if (key == keyText(preference_key::appearanceOverride))
            Theme::instance().reloadAppearance();
    });

    // Initial state: the welcome page shows because nothing is selected, the banners are hidden
    // until they are filled, and Movement is disabled until a factory is set.
    refreshContent();
    refreshBanners();
    refreshMoversGuard();
}

MainWindow::~MainWindow()
{
    // Stops a backfill still running on a worker. The worker holds its own copies of the database
    // handle and the client.
    m_backfillStop.request_stop();
    // The program ends with the window open.
    if (isVisible())
        savePlacement();
}

// Collects each screen's available geometry and hands them, with the stored rectangle (if it
// parses) and the window's least size, to openingGeometry, which picks the rectangle. An invalid
// result keeps the constructor's default size. savePlacement writes nothing until this has run, so
// a window that was never placed never overwrites the stored placement.
void MainWindow::restorePlacement()
{
    const Preferences& preferences = *m_context.preferences;
    std::optional<QRect> stored;
    if (const auto text = preferences.stringValue(preference_key::mainWindowGeometry))
        stored = geometryFromText(*text);
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    // With no primary screen an empty rectangle is passed.
    const QRect geometry = openingGeometry(stored, screens, primary ? primary->availableGeometry() : QRect(),
                                           minimumSize().expandedTo(minimumSizeHint()));
    if (geometry.isValid())
        setGeometry(geometry);
    // Maximised again where it was left, or on the screen it was moved onto.
    if (stored && preferences.boolValue(preference_key::mainWindowMaximized, false))
        setWindowState(windowState() | Qt::WindowMaximized);
    m_remembersPlacement = true;
}

void MainWindow::savePlacement()
{
    if (!m_remembersPlacement)
        return;
    // normalGeometry() is the un-maximised rectangle, so a maximised window stores the size it
    // goes back to.
    m_context.preferences->setString(preference_key::mainWindowGeometry, geometryText(normalGeometry()));
    m_context.preferences->setBool(preference_key::mainWindowMaximized, isMaximized());
}

std::vector<TrackedApp> MainWindow::myApps() const
{
    std::vector<TrackedApp> mine;
    std::copy_if(m_list.apps.begin(), m_list.apps.end(), std::back_inserter(mine),
                 [](const TrackedApp& app) { return app.isMine; });
    return mine;
}

std::vector<TrackedApp> MainWindow::competitors() const
{
    std::vector<TrackedApp> others;
    std::copy_if(m_list.apps.begin(), m_list.apps.end(), std::back_inserter(others),
                 [](const TrackedApp& app) { return !app.isMine; });
    return others;
}

// Each flag can only turn true, so an empty list leaves all three false. hasKeywords is set when
// any app's count is positive, whether it is an own app or a competitor.
MainWindow::SetupProgress MainWindow::setupProgress() const
{
    SetupProgress progress;
    for (const TrackedApp& app : m_list.apps)
        (app.isMine ? progress.hasMyApp : progress.hasCompetitor) = true;
    for (const auto& [appID, count] : m_list.keywordCounts)
        progress.hasKeywords = progress.hasKeywords || count > 0;
    return progress;
}

// Deletes the widget of every item already in the place before adding the new view. A place
// therefore holds at most one view, which the window owns, and a null view just empties it. A
// caller must not keep using a view it handed over earlier.
void MainWindow::fill(QWidget* place, QWidget* view)
{
    QLayout* layout = place->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (view)
        layout->addWidget(view);
}

void MainWindow::setKeywordScreen(QWidget* screen)
{
    fill(m_keywordPlace, screen);
    m_keywordPlace->setVisible(screen != nullptr);
}

void MainWindow::setSetupChecklist(QWidget* checklist)
{
    fill(m_checklistPlace, checklist);
    m_checklistPlace->setVisible(checklist != nullptr);
}

void MainWindow::setWelcomePane(QWidget* pane)
{
    // The welcome place is never hidden here; the stack's current page decides whether it shows.
    fill(m_welcomePlace, pane);
}

void MainWindow::setPickBanners(QWidget* asaOrgPick, QWidget* revenueCatProjectPick)
{
    fill(m_asaBannerPlace, asaOrgPick);
    fill(m_revenueCatBannerPlace, revenueCatProjectPick);
    // A banner shows only when it has been filled and the engine asks for that pick, so visibility
    // is recomputed after each fill.
    refreshBanners();
}

void MainWindow::setOnboardingCover(QWidget* cover)
{
    // m_cover is a QPointer: a cover already destroyed reads as null, and deleting null does
    // nothing.
    delete m_cover;
    m_cover = cover;
    if (cover) {
        cover->setParent(m_central);
        cover->setGeometry(m_central->rect());
        markOverlay(cover);
    }
    // Without a fade: a newly set cover just appears or stays hidden, depending on the preference.
    refreshCover();
    refreshLeastSize();
}

void MainWindow::setMoversSheetFactory(std::function<QDialog*(QWidget*)> factory)
{
    m_moversFactory = std::move(factory);
    refreshMoversGuard();
}

void MainWindow::refreshMoversGuard()
{
    // Enabled only while a factory exists and no sheet is open. The Sidebar mirrors this state
    // through enabledChanged.
    m_moversAction->setEnabled(m_moversFactory && !m_movers);
}

bool MainWindow::isOnboardingCoverShown() const
{
    return m_cover && !m_cover->isHidden();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The cover is in no layout, so it follows the central widget's size by hand.
    if (watched == m_central && event->type() == QEvent::Resize && m_cover)
        m_cover->setGeometry(m_central->rect());
    // Either the content's least or the cover's changed (a cover's new least reaches the content's
    // layout as a request).
    if (watched == m_central && event->type() == QEvent::LayoutRequest)
        refreshLeastSize();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::refreshLeastSize()
{
    // The cover lies over the content outside its layout, which cannot see what the cover needs.
    QSize least(0, 0);
    if (isOnboardingCoverShown())
        least = m_central->layout()->totalMinimumSize().expandedTo(m_cover->minimumSizeHint());
    // Compared first so that an unchanged value does not touch the widget on every layout request.
    if (m_central->minimumSize() != least)
        m_central->setMinimumSize(least);
}

void MainWindow::refreshContent()
{
    // Any selected id shows the app page; no selection shows the welcome place.
    m_content->setCurrentWidget(m_selectedAppID ? m_selectedPage : m_welcomePlace);
}

void MainWindow::refreshBanners()
{
    const EngineState& state = m_context.engine->state();
    // A place with no items has no banner, so it stays hidden even while the engine asks for that
    // pick.
    m_asaBannerPlace->setVisible(state.needsASAOrgPick && m_asaBannerPlace->layout()->count() > 0);
    m_revenueCatBannerPlace->setVisible(state.needsRevenueCatProjectPick
                                        && m_revenueCatBannerPlace->layout()->count() > 0);
}

void MainWindow::refreshCover(bool fade)
{
    if (!m_cover)
        return;
    // The cover shows while onboardingComplete is false or unset.
    const bool show = !m_context.preferences->boolValue(preference_key::onboardingComplete, false);
    const bool shown = !m_cover->isHidden();
    const MotionCurve curve = Motion::spring(0.4);
    // A fade runs only when the cover goes from shown to hidden and motion is asked for; otherwise
    // visibility just switches.
    if (fade && shown && !show)
        Motion::fadeOut(m_cover, curve);
    m_cover->setVisible(show);
    if (show) {
        // Raised each time it shows, so it stays above the content it covers.
        m_cover->raise();
        if (fade && !shown)
            Motion::fadeIn(m_cover, curve);
    }
    refreshLeastSize();
}

void MainWindow::selectApp(std::optional<std::int64_t> appID)
{
    // Selecting the current app again does nothing, so selectedAppChanged fires only on a real
    // change.
    if (appID == m_selectedAppID)
        return;
    m_selectedAppID = appID;
    m_sidebar->setSelectedAppID(appID);
    refreshContent();
    emit selectedAppChanged();
}

void MainWindow::openAddApp()
{
    openAddAppSheet(false);
}

void MainWindow::openAddCompetitor()
{
    openAddAppSheet(true);
}

void MainWindow::openAddAppSheet(bool asCompetitor)
{
    // One sheet at a time. m_addApp is a QPointer that turns null once deleteLater has run after
    // the sheet finishes.
    if (m_addApp)
        return;
    m_addApp = new AddAppSheet(m_context, asCompetitor, this);
    connect(m_addApp, &QDialog::finished, m_addApp, &QObject::deleteLater);
    m_addApp->open();
}

void MainWindow::openMovers()
{
    if (m_movers || !m_moversFactory)
        return;
    // The factory may return null; then nothing opens and the action keeps its state.
    m_movers = m_moversFactory(this);
    if (!m_movers)
        return;
    m_movers->setWindowModality(Qt::WindowModal);
    connect(m_movers, &QDialog::finished, m_movers, &QObject::deleteLater);
    // Queued: the sheet's own destructor is still running when it says it is destroyed.
    connect(m_movers, &QObject::destroyed, this, &MainWindow::refreshMoversGuard, Qt::QueuedConnection);
    // Disables Movement while the sheet is open. The queued destroyed connection enables it again
    // after the QPointer has cleared.
    refreshMoversGuard();
    m_movers->open();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window coming back from minimised is no new start.
    if (event->spontaneous())
        return;
    // Every show that is not spontaneous, including a reopen after a hide, starts the engine and
    // restarts the backfill. The observation starts only once.
    m_context.engine->start();
    startBackfill();
    if (!m_observationStarted)
        startObserving();
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous()) {
        // Stops the backfill when the window closes; the next show starts a fresh one.
        m_backfillStop.request_stop();
        // Closed (with a tray the program runs on): kept for the next start.
        savePlacement();
    }
}

void MainWindow::startBackfill()
{
    // Stops any earlier run and gives the new run its own stop source, so the old run's token
    // stays stopped.
    m_backfillStop.request_stop();
    m_backfillStop = std::stop_source();
    if (!m_context.http)
        return;
    runInBackground(
        this,
        [db = m_context.db, client = ITunesClient(m_context.http(), m_context.endpoints.appStore),
         stop = m_backfillStop.get_token()] { backfillIcons(db, client, stop); },
        [] {});
}

void MainWindow::startObserving()
{
    m_observationStarted = true;
    // The first fetch runs inside start(): start it on a worker too, and keep the handle here.
    runInBackground(
        this,
        [db = m_context.db, scheduler = guiScheduler(this), self = QPointer<MainWindow>(this)]() {
            try {
                return ValueObservation<AppList>(&AppList::fetch)
                    .start(db, scheduler, [self](AppList list) {
                        // Deliveries run on the GUI thread, and only while the window lives.
                        self->applyAppList(std::move(list));
                    });
            } catch (const std::exception&) {
                // Nothing observed: the sidebar stays as it is.
                return ObservationHandle();
            }
        },
        [this](ObservationHandle handle) { m_observation = std::move(handle); });
}

void MainWindow::applyAppList(AppList list)
{
    // Replaces the snapshot and hands it to the sidebar. A default is picked only while nothing is
    // selected, so the user's choice survives each new value.
    m_list = std::move(list);
    m_sidebar->setApps(m_list.apps, m_list.keywordCounts);
    if (!m_selectedAppID)
        applyDefaultSelection();
    // A database that already holds an own app needs no first-run flow; only the first value
    // decides, so an app added later in this window does not end onboarding.
    if (!m_checkedExistingInstall) {
        m_checkedExistingInstall = true;
        const bool complete = m_context.preferences->boolValue(preference_key::onboardingComplete, false);
        if (!complete && !myApps().empty()) {
            // Found at start-up, not finished by the user: the cover goes without a fade.
            const QScopedValueRollback quiet(m_quietCoverChange, true);
            m_context.preferences->setBool(preference_key::onboardingComplete, true);
        }
    }
    emit appsChanged();
}

// Prefers the first own app in id order, then the first app of any kind, skipping apps without an
// id and the excluded id. Example: with apps [3 competitor, 5 mine, 7 mine] and 5 excluded it
// selects 7; with only 3 left it selects 3. An empty list selects nothing.
void MainWindow::applyDefaultSelection(std::optional<std::int64_t> excluding)
{
    const auto candidate = [&](bool mineOnly) -> std::optional<std::int64_t> {
        for (const TrackedApp& app : m_list.apps) {
            if (app.id && app.id != excluding && (!mineOnly || app.isMine))
                return app.id;
        }
        return std::nullopt;
    };
    if (auto first = candidate(true))
        selectApp(first);
    else if (auto any = candidate(false))
        selectApp(any);
}

void MainWindow::appRemoved(std::int64_t appID)
{
    // Removing an app that is not selected changes nothing here; its row goes when the next
    // observed list arrives.
    if (m_selectedAppID != appID)
        return;
    selectApp(std::nullopt);
    // Choose again now rather than when the next value arrives (which may already have come, and
    // would then leave nothing selected until some later change). The removed app may still be
    // in the list when the observation has not caught up yet, so it is passed over.
    applyDefaultSelection(appID);
}

} // namespace ostrel::app
