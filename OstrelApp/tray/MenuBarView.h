#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/analysis/DailyTotals.h"
#include "OstrelKit/store/ValueObservation.h"

#include <QFrame>
#include <QString>

#include <cstdint>

class QLabel;
class QAbstractButton;

namespace ostrel::app {

// The tray panel: yesterday's Apple Ads spend and RevenueCat revenue, the engine's alerts (keywords
// that need action, failed rank checks, Search Ads and revenue errors, pending organisation and
// project choices) and three commands: Refresh Now, Open Tessik, Quit Tessik. 240 wide, as a popup.
//
// It stores nothing but the settings tab a choice row opens. While shown it observes yesterday's
// totals (yesterday as of the moment it was shown; hiding it ends the observation, and the
// figures keep their last values). Refresh Now does nothing while a refresh started here is still
// running; a rank run started elsewhere only changes the title.
class MenuBarView : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;

    // The context must carry the database, the engine, the preferences and the clock.
    explicit MenuBarView(const AppContext& context, QWidget* parent = nullptr);
    ~MenuBarView() override;

    // The figures shown.
    const DayTotals& totals() const { return m_totals; }
    // A refresh started here has not finished yet.
    bool isRefreshing() const { return m_refreshing; }
    // "Refreshing…" while a refresh started here or any rank run is running, else "Refresh Now".
    QString refreshTitle() const;

    // Shows the panel next to `anchor` (the tray icon, in global coordinates), inside its screen;
    // at the pointer when the anchor is empty.
    void popupNear(const QRect& anchor);

public slots:
    // Refresh Now: every source at once, through the engine.
    void refresh();
    void openMainWindow();
    void quit();

signals:
    void openMainWindowRequested();
    void quitRequested();
    // A choice row stored its tab under "tessikSettingsTab": show the settings window.
    void settingsRequested();
    // isRefreshing() or refreshTitle() may have changed.
    void refreshTitleChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class MiniStat;
    class AlertRow;
    class ChoiceRow;
    class MenuRow;

    void refreshRows();
    void applyTotals(DayTotals totals);
    void setRefreshing(bool refreshing);
    void chooseSettingsTab(const char* tab);
    void startObserving();
    void fitHeight();

    AppContext m_context;
    DayTotals m_totals;
    bool m_refreshing = false;
    // Bumped at every show and hide, so a late observation of an earlier showing is dropped.
    std::uint64_t m_showing = 0;
    ObservationHandle m_observation;

    MiniStat* m_spend;
    MiniStat* m_revenue;
    AlertRow* m_actionable;
    AlertRow* m_failedRanks;
    AlertRow* m_asaError;
    ChoiceRow* m_orgPick;
    AlertRow* m_revenueError;
    ChoiceRow* m_projectPick;
    MenuRow* m_refreshRow;
    MenuRow* m_openRow;
    MenuRow* m_quitRow;
};

} // namespace ostrel::app
