#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/analysis/KeywordMove.h"
#include "OstrelKit/store/AppVersion.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace ostrel::app {

class EmptyState;
class SegmentedPicker;

// "Movement": the biggest rank gains and losses of the own apps' keywords over 7, 14 or 30 days,
// across every app and market, each noted with a release inside its interval and with a baseline
// older than the window. It only reads; every period change reads again. A failed read shows the
// empty state with the reason under it.
class MoversSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 520;
    static constexpr std::size_t kLimit = 50;
    static constexpr int kPeriods[] = {7, 14, 30};

    explicit MoversSheet(const AppContext& context, QWidget* parent = nullptr);

    // What the main window's Movement row and Ctrl+M open.
    static std::function<QDialog*(QWidget*)> factory(const AppContext& context);

    int days() const { return m_days; }
    // Chooses the period (as the picker does) and reads again.
    void setDays(int days);

    bool isLoaded() const { return m_loaded; }
    const std::vector<KeywordMove>& moves() const { return m_moves; }
    std::vector<KeywordMove> gainers() const;
    std::vector<KeywordMove> losers() const;
    std::optional<QString> loadError() const { return m_error; }

    // The first release of the move's app after its baseline and no later than its newest check.
    std::optional<QString> version(const KeywordMove& move) const;
    // "since " and the baseline's day and month when the baseline is older than the window.
    std::optional<QString> staleBaseline(const KeywordMove& move) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Loaded;

    void load();
    void apply(Loaded loaded);
    void rebuild();
    QWidget* sectionHeader(const QString& title, std::size_t count, int extraTop);

    AppContext m_context;
    int m_days = 7;
    std::vector<KeywordMove> m_moves;
    std::map<std::int64_t, std::vector<AppVersion>> m_versionsByApp;
    bool m_loaded = false;
    bool m_started = false;
    std::optional<QString> m_error;
    // Only the answer to the latest read may change what is shown.
    std::uint64_t m_generation = 0;

    SegmentedPicker* m_picker;
    QStackedWidget* m_content;
    EmptyState* m_empty;
    QLabel* m_emptyTitle;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
};

} // namespace ostrel::app
