#pragma once

#include "OstrelApp/keywords/ChartGeometry.h"

#include <QWidget>

#include <optional>

namespace ostrel::app {

// The 30-day spend and revenue plot: dashed release and push rules with their labels, one smooth
// line with dots per kind, a date mark every 7 days and 3 to 5 value marks, each with a faint
// dashed grid line. It paints what chartGeometry() lays out and takes no pointer input.
class SpendRevenueChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 150;
    // The least a short window gets (see setPlotHeight).
    static constexpr int kMinimumHeight = 84;

    explicit SpendRevenueChart(QWidget* parent = nullptr);

    void setData(ChartData data);
    const ChartData& data() const { return m_data; }
    // The layout at the widget's current size.
    const ChartGeometry& geometry() const;
    // kHeight, or less (never below kMinimumHeight) where the window is short.
    void setPlotHeight(int height);

    // The metrics and labels the widget lays out with.
    static ChartTextMetrics textMetrics();
    static QString dayLabel(TimePoint day);
    static QString valueLabel(double value, double step);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ChartData m_data;
    mutable std::optional<ChartGeometry> m_geometry;
};

} // namespace ostrel::app
