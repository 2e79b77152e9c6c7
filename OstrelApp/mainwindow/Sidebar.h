#pragma once

#include "OstrelApp/design/Theme.h"
#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace ostrel::app {

class ImageLoader;
class SidebarAppRow;
class SymbolLabel;
class ToggleSwitch;

// The main window's left column: the brand, the own apps and the competitors with their status,
// and the utility rows Movement, Dark Mode and Connections. It shows the apps and the selection it
// is given; clicks and menu choices come back as signals, and the row menu's writes go to the
// database (their results show through the window's observation).
//
// From the keyboard the apps are one stop in the tab order (the selected app's row); Up, Down,
// Home and End walk the apps of both sections and select the one they reach.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 232;

    enum class Section { MyApps, Competitors };

    explicit Sidebar(const AppContext& context, QWidget* parent = nullptr);
    ~Sidebar() override;

    // Every tracked app in id order, and the keyword count of each app that has keywords.
    void setApps(const std::vector<TrackedApp>& apps, const std::map<std::int64_t, int>& keywordCounts);
    void setSelectedAppID(std::optional<std::int64_t> appID);

    // The rows of a section, top to bottom; none when the section is not shown.
    QList<SidebarAppRow*> rows(Section section) const;
    SidebarAppRow* row(std::int64_t appID) const;
    bool isSectionShown(Section section) const;

    // The row menu of an app, as a right click shows it; the caller owns it.
    QMenu* makeContextMenu(const TrackedApp& app, QWidget* parent = nullptr);

    // The Dark Mode switch: on for a stored "dark", and for "system" (also when nothing is stored)
    // while the system is dark; any other value, whatever its letter case, is off.
    static bool darkModeOn(const std::optional<std::string>& stored, Theme::Scheme system);
    ToggleSwitch* darkModeSwitch() const { return m_darkSwitch; }

    // The Movement row follows its command's guard (the window's Movement action).
    void setMovementEnabled(bool enabled);

    // Row menu actions. None waits: the writes run off the GUI thread and finish even when the
    // sidebar goes, and their failures are dropped.
    void discoverKeywords(const TrackedApp& app);
    void copyKeywords(const TrackedApp& from, const TrackedApp& to);
    void removeApp(const TrackedApp& app);

signals:
    void appClicked(qint64 appID);
    // The delete of the app ran (whether or not it went through).
    void appRemoved(qint64 appID);
    void moversRequested();
    void settingsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SectionView {
        QWidget* widget = nullptr;
        QVBoxLayout* layout = nullptr;
        QLabel* header = nullptr;
        QList<SidebarAppRow*> rows;
    };

    QWidget* buildBrandHeader();
    QWidget* buildUtilities();
    SectionView buildSection(const QString& title, QWidget* parent);
    void placeRows(SectionView& section, const std::vector<const TrackedApp*>& apps,
                   std::map<std::int64_t, SidebarAppRow*>& unused);
    void refreshRows();
    void refreshTabStop();
    void refreshDarkMode();
    void applyColors();
    void showContextMenu(SidebarAppRow* row, const QPoint& position);

    AppContext m_context;
    std::shared_ptr<ImageLoader> m_images;
    std::vector<TrackedApp> m_apps;
    std::map<std::int64_t, int> m_counts;
    std::optional<std::int64_t> m_selected;
    std::map<std::int64_t, SidebarAppRow*> m_rows;
    QScrollArea* m_appList = nullptr;
    SectionView m_mine;
    SectionView m_competitors;
    QWidget* m_hairline = nullptr;
    QList<QLabel*> m_utilityTitles;
    QAbstractButton* m_movement = nullptr;
    SymbolLabel* m_darkSymbol = nullptr;
    ToggleSwitch* m_darkSwitch = nullptr;
};

} // namespace ostrel::app
