#pragma once

#include "OstrelApp/keywords/ChartGeometry.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace ostrel::app {

class SpendRevenueChart;
class StatusCards;

// What the chart's place on the keyword screen is drawn from.
struct SpendRevenueInput {
    std::vector<DayPoint> series; // the last 30 UTC days, oldest first
    std::vector<AppVersion> versions; // every recorded version of the app
    std::vector<TimePoint> pushDates; // the app's metadata pushes
    bool isMineApp = false;
    bool asaConnected = false;
    bool rcConnected = false;
    std::optional<std::string> lastASAError;
    std::optional<std::string> lastRevenueError;

    bool operator==(const SpendRevenueInput&) const = default;
};

// The chart card ("Last 30 days", the legend and the plot) when there is something to plot; the
// status cards for an own app when a source is connected without data, failing or missing; nothing
// otherwise, and then the section hides itself.
class ChartSection : public QWidget {
    Q_OBJECT
public:
    explicit ChartSection(QWidget* parent = nullptr);

    void setInput(SpendRevenueInput input);
    const SpendRevenueInput& input() const { return m_input; }
    ChartSectionMode mode() const { return m_mode; }

    QWidget* chartCard() const { return m_chartCard; }
    SpendRevenueChart* chart() const { return m_chart; }
    StatusCards* statusCards() const { return m_statusCards; }
    // The legend entries shown: "Spend", and "Revenue" with RevenueCat.
    QStringList legend() const;

    // Gives way to the keyword rows where the window is short. `roomAtBest` is the height the
    // section may take while the list keeps every row it would like, `roomAtLeast` the most it may
    // take at all; `width` is the section's. The chart lowers its plot for the rows (down to its
    // minimum) and hides where even that is too tall; status cards leave from the last. Until
    // called, and wherever the room is enough, everything shows at its full height.
    void fitInto(int roomAtBest, int roomAtLeast, int width);
    // The chart card's height around a plot of `plotHeight`.
    int chartCardHeight(int plotHeight) const;

    // No height at all: the section gives way whole (fitInto) rather than raise the window's
    // minimum height.
    QSize minimumSizeHint() const override;

signals:
    void connectRevenueRequested();

private:
    class LegendEntry;
    void applyVisibility();

    SpendRevenueInput m_input;
    ChartSectionMode m_mode = ChartSectionMode::nothing;
    bool m_chartFits = true;
    QWidget* m_chartCard;
    QWidget* m_frame;
    QHBoxLayout* m_header;
    QLabel* m_title;
    LegendEntry* m_spendLegend;
    LegendEntry* m_revenueLegend;
    SpendRevenueChart* m_chart;
    StatusCards* m_statusCards;
};

} // namespace ostrel::app
