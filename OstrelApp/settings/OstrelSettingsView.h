#pragma once

#include "OstrelApp/shell/AppContext.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QKeyEvent;
class QStackedWidget;

namespace ostrel::app {

class ASAConnectForm;
class ASCConnectForm;
class CommunityForm;
class RevenueCatConnectForm;

// The settings window: one tab per connection (Apple Ads, RevenueCat, App Store Connect,
// Community), fixed at 500 × 560. The selected tab is the preference "tessikSettingsTab" both
// ways: choosing a tab stores its key at once, and a stored key (written here or by a banner)
// selects its tab, also while the window is open. A key that names no tab shows Apple Ads and is
// left as it is.
//
// One per process, made by the shell and kept for the life of the program: closing only hides it,
// so the forms keep what the user typed. Escape and Ctrl+W close it as its title bar's button does;
// Escape only when nothing inside takes it (an open picker's list closes first).
class OstrelSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 560;

    // The tab keys, in tab order.
    static QStringList tabKeys();

    explicit OstrelSettingsView(const AppContext& context, QWidget* parent = nullptr);

    // Opens the window: stores `tab` first when given, selects the stored tab, shows and raises.
    void open(const std::optional<QString>& tab = std::nullopt);

    // The key of the tab on screen.
    QString currentTab() const;

    ASAConnectForm* appleAdsForm() const { return m_asa; }
    RevenueCatConnectForm* revenueCatForm() const { return m_revenueCat; }
    ASCConnectForm* appStoreConnectForm() const { return m_asc; }
    CommunityForm* communityForm() const { return m_community; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void selectStoredTab();
    void choose(int index);

    AppContext m_context;
    QButtonGroup* m_tabs;
    QStackedWidget* m_pages;
    ASAConnectForm* m_asa;
    RevenueCatConnectForm* m_revenueCat;
    ASCConnectForm* m_asc;
    CommunityForm* m_community;
};

} // namespace ostrel::app
