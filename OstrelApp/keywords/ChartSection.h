#pragma once

#include "OstrelApp/keywords/ChartGeometry.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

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

signals:
    void connectRevenueRequested();

private:
    class LegendEntry;

    SpendRevenueInput m_input;
    ChartSectionMode m_mode = ChartSectionMode::nothing;
    QWidget* m_chartCard;
    QLabel* m_title;
    LegendEntry* m_spendLegend;
    LegendEntry* m_revenueLegend;
    SpendRevenueChart* m_chart;
    StatusCards* m_statusCards;
};

} // namespace ostrel::app
