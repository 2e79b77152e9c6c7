#pragma once

#include "OstrelApp/mainwindow/AddAppSheet.h"
#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/store/TrackedApp.h"
#include "OstrelKit/store/ValueObservation.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <vector>

class QAction;
class QStackedWidget;
class QVBoxLayout;

namespace ostrel::app {

class Sidebar;

// Every tracked app in id order, with the number of keyword rows of each app that has any (all
// markets together). One read: the sidebar costs one fetch per commit however many apps there are.
struct AppList {
    std::vector<TrackedApp> apps;
    std::map<std::int64_t, int> keywordCounts;
    bool operator==(const AppList&) const = default;

    static AppList fetch(Database& db);
};

// The window a user lives in: the sidebar of apps beside a content column for the selected app.
// When first shown it starts the collection engine, completes missing icons and bundle ids from
// the App Store, and observes the tracked apps and their keyword counts for as long as it lives;
// the first value picks the default selection and marks onboarding done on an existing install.
//
// The content column has places that other views fill (the window takes ownership of each):
//   - the keyword screen, shown while an app is selected: it follows selectedAppChanged() and
//     selectedAppID(), and asks for the add-app sheet through openAddApp();
//   - the setup checklist above it: it reads setupProgress() on appsChanged() and calls
//     openAddCompetitor();
//   - the welcome pane, shown instead of both while nothing is selected;
//   - the two pick banners on top, each shown while the engine asks for that pick;
//   - the onboarding cover over the whole window while "onboardingComplete" is not true.
// Empty places show nothing.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1100;
    static constexpr int kDefaultHeight = 680;

    struct SetupProgress {
        bool hasMyApp = false;
        bool hasKeywords = false; // any app, own or competitor, has a keyword
        bool hasCompetitor = false;
        bool operator==(const SetupProgress&) const = default;
    };

    // The context must carry the database, the engine, the preferences and the image loader; the
    // transport factory may be empty (then nothing is looked up).
    explicit MainWindow(const AppContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    const AppContext& context() const { return m_context; }

    // What the window last observed.
    const std::vector<TrackedApp>& apps() const { return m_list.apps; }
    std::vector<TrackedApp> myApps() const;
    std::vector<TrackedApp> competitors() const;
    const std::map<std::int64_t, int>& keywordCounts() const { return m_list.keywordCounts; }
    SetupProgress setupProgress() const;

    std::optional<std::int64_t> selectedAppID() const { return m_selectedAppID; }

    void setKeywordScreen(QWidget* screen);
    void setSetupChecklist(QWidget* checklist);
    void setWelcomePane(QWidget* pane);
    void setPickBanners(QWidget* asaOrgPick, QWidget* revenueCatProjectPick);
    // The first run over the whole window. While it shows, the window is never smaller than the
    // cover's minimum size hint (nor than its own content asks).
    void setOnboardingCover(QWidget* cover);
    // Builds the movers sheet when the user asks for it (Movement, Ctrl+M); without one they do
    // nothing.
    void setMoversSheetFactory(std::function<QDialog*(QWidget* parent)> factory);

    // The window's own commands, which the sidebar's buttons, their shortcuts and the menus share:
    // Movement (Ctrl+M), enabled while the movers sheet can be built and none is open, and
    // Settings… (Ctrl+,), which asks for the settings window.
    QAction* moversAction() const { return m_moversAction; }
    QAction* settingsAction() const { return m_settingsAction; }
    // Opens where and as large as the user last left the window (maximised or not), or by the
    // first-start rule, whole on a screen's free area either way: moved and made smaller, down to
    // the window's least size, where it would not be (WindowPlacement.h); from then on the window
    // remembers its placement in the preferences whenever it is closed or the program ends. Call
    // before the first show.
    void restorePlacement();
    void savePlacement();

    Sidebar* sidebar() const { return m_sidebar; }
    // The open add-app sheet, if any.
    AddAppSheet* addAppSheet() const { return m_addApp; }
    QDialog* moversSheet() const { return m_movers; }
    bool isOnboardingCoverShown() const;

    void selectApp(std::optional<std::int64_t> appID);
    // The add-app sheet, starting as own app or as competitor; nothing while one is open.
    void openAddApp();
    void openAddCompetitor();
    void openMovers();

signals:
    void selectedAppChanged();
    // A new app list (or keyword counts) was observed.
    void appsChanged();
    // Connections or Ctrl+, : the shell shows the settings window.
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openAddAppSheet(bool asCompetitor);
    void startObserving();
    void startBackfill();
    void applyAppList(AppList list);
    void applyDefaultSelection(std::optional<std::int64_t> excluding = std::nullopt);
    void appRemoved(std::int64_t appID);
    void refreshContent();
    void refreshBanners();
    void refreshMoversGuard();
    // Shows the cover while onboarding is not complete; `fade`: as the user's own step, with motion.
    void refreshCover(bool fade = false);
    void refreshLeastSize();
    static void fill(QWidget* place, QWidget* view);

    AppContext m_context;
    AppList m_list;
    std::optional<std::int64_t> m_selectedAppID;
    bool m_checkedExistingInstall = false;
    bool m_observationStarted = false;
    ObservationHandle m_observation;
    std::stop_source m_backfillStop;

    Sidebar* m_sidebar;
    QWidget* m_central;
    QStackedWidget* m_content;
    QWidget* m_selectedPage;
    QWidget* m_welcomePlace;
    QWidget* m_checklistPlace;
    QWidget* m_keywordPlace;
    QWidget* m_asaBannerPlace;
    QWidget* m_revenueCatBannerPlace;
    QPointer<QWidget> m_cover;
    bool m_quietCoverChange = false;
    bool m_remembersPlacement = false;
    QPointer<AddAppSheet> m_addApp;
    QPointer<QDialog> m_movers;
    std::function<QDialog*(QWidget*)> m_moversFactory;
    QAction* m_moversAction;
    QAction* m_settingsAction;
};

} // namespace ostrel::app
