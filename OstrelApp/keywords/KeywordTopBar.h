#pragma once

#include "OstrelApp/keywords/KeywordSheet.h"
#include "OstrelKit/collect/CollectionSummary.h"
#include "OstrelKit/engine/EngineState.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QLineEdit;

namespace ostrel::app {

class BarButton;
class ElidedLabel;
class FilledBox;
class Spinner;

// "1 keywords · United States": the selected market's keyword count and its English name (the
// upper-cased code for a market outside the storefront table). Always "keywords".
QString keywordCountLine(int count, const std::string& market);

// "3 failed" while the last rank run had failures; nothing without a run or without failures.
std::optional<QString> rankFailureBadge(const std::optional<CollectionSummary>& summary);
QString rankFailureTooltip(std::int64_t failed);

// A tooltip that shows `text` exactly as written, also when it looks like markup: an error message
// may carry a server's HTML.
QString plainTooltip(const std::string& text);

// The keyword screen's first row: the app's name and the selected market's keyword count; then the
// failure badges of the last collections, the keyword filter (Ctrl+F goes to it), refresh, the
// sheet buttons and Add App. It holds no state of the screen: the setters show values, the signals
// ask for changes.
class KeywordTopBar : public QWidget {
    Q_OBJECT
public:
    using Sheet = KeywordSheet;

    explicit KeywordTopBar(QWidget* parent = nullptr);

    // The app's name ("" until loaded shows "Keywords") and whether it is an own app: Gap,
    // Metadata and Pages are only for own apps. Until a name comes, the bar's least width has room
    // for them.
    void setApp(const QString& appName, bool isMineApp);
    // The selected market and how many of the app's keywords it holds.
    void setMarket(const std::string& selectedMarket, int keywordCount);
    // The filter text; the field follows without emitting searchChanged.
    void setSearch(const QString& search);
    // Spinner and refresh guard from isCollectingRanks; badges from the last rank summary and the
    // last Search Ads and revenue errors.
    void setEngineState(const EngineState& state);

    // Whether the bar stands for an app on screen; without one there is nothing to refresh. A bar
    // starts with its app shown.
    void setAppShown(bool shown);

    QString search() const;
    bool isCollecting() const { return m_collecting; }

    // The refresh and Add App commands, which their buttons, their shortcuts (Ctrl+R, Ctrl+N) and
    // the menus share: an action is enabled exactly while its command can run.
    QAction* refreshAction() const { return m_refreshAction; }
    QAction* addAppAction() const { return m_addAppAction; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void searchChanged(const QString& search);
    // The refresh action while an app is shown and no rank collection runs.
    void refreshRequested();
    void sheetRequested(ostrel::app::KeywordSheet sheet);
    // The Add App action.
    void addAppRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The row's width with the title block at `titleWidth`, the sheet buttons with or without
    // their titles; the failure badges count only when `withBadges`, and every sheet button, shown
    // or not, when `everySheet`.
    int widthNeeded(int titleWidth, bool compact, bool withBadges = true, bool everySheet = false) const;
    void updateCompact();
    void updateRefreshGuard();
    void refreshSheetButtons();
    void applyColors();

    // Whether the bar has its app's record (its name): until then its least counts an own app's
    // sheet buttons.
    bool m_appKnown = false;
    bool m_isMine = false;
    bool m_collecting = false;
    bool m_appShown = true;

    ElidedLabel* m_title;
    ElidedLabel* m_countLine;
    QLabel* m_rankBadge;
    QLabel* m_asaBadge;
    QLabel* m_revenueBadge;
    FilledBox* m_filterWell;
    QLineEdit* m_filter;
    BarButton* m_clear;
    BarButton* m_refresh;
    Spinner* m_spinner;
    std::map<Sheet, BarButton*> m_sheetButtons;
    BarButton* m_addApp;
    QAction* m_refreshAction;
    QAction* m_addAppAction;
};

} // namespace ostrel::app
