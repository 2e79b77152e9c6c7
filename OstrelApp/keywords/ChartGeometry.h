#pragma once

#include "OstrelKit/analysis/DailyTotals.h"
#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/AppVersion.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Everything the spend and revenue chart shows, worked out without painting: which points and
// rules there are, whether the chart shows at all, and where each mark goes in a given size. The
// widget only paints what these functions return.
namespace ostrel::app {

enum class ChartKind { spend, revenue };

// "Spend" or "Revenue".
QString chartKindName(ChartKind kind);

// One plotted value: a day's spend or revenue in dollars.
struct ChartPoint {
    std::string id; // "s-" or "r-" followed by the day string; unique within the chart
    TimePoint date; // 00:00 UTC of the day
    ChartKind kind = ChartKind::spend;
    double value = 0;

    bool operator==(const ChartPoint&) const = default;
};

// A UTC day "yyyy-MM-dd" as the instant it starts; nullopt for any other text or an impossible date.
std::optional<TimePoint> parseChartDay(std::string_view day);

// The series as chart points, in series order: each readable day gives its spend point and, when
// RevenueCat is connected, its revenue point right after.
std::vector<ChartPoint> chartPoints(const std::vector<DayPoint>& series, bool rcConnected);

// Rules are drawn for dates from the first chart day's start to the end of the last chart day.
struct ChartRuleWindow {
    TimePoint lower;
    TimePoint upper;
};
std::optional<ChartRuleWindow> chartRuleWindow(const std::vector<ChartPoint>& points);

// The versions and push dates inside the rule window, in their order; none without points.
std::vector<AppVersion> chartVersions(const std::vector<AppVersion>& versions, const std::vector<ChartPoint>& points);
std::vector<TimePoint> chartPushes(const std::vector<TimePoint>& pushDates, const std::vector<ChartPoint>& points);

// Some day has spend, or revenue while RevenueCat is connected.
bool hasSomethingToPlot(const std::vector<DayPoint>& series, bool rcConnected);

// What the chart's place on the keyword screen holds.
enum class ChartSectionMode { chart, statusCards, nothing };

struct ChartSectionInput {
    std::vector<DayPoint> series;
    bool isMineApp = false;
    bool asaConnected = false;
    bool rcConnected = false;
    bool hasASAError = false;
    bool hasRevenueError = false;
};

// The chart when there is something to plot; otherwise, for an own app, the status cards when one
// of them has something to say; otherwise nothing.
ChartSectionMode chartSectionMode(const ChartSectionInput& input);

// A value axis running from lo to hi with evenly spaced ticks at 1, 2 or 5 × 10ⁿ; lo and hi are
// themselves ticks, zero is always inside, and there are 3 to 5 ticks.
struct ValueAxis {
    double lo = 0;
    double hi = 1;
    double step = 1;
    std::vector<double> ticks;
};
ValueAxis niceValueAxis(double minValue, double maxValue);

// The date axis marks: the first day and every 7th day after it, up to `last`.
std::vector<TimePoint> dayAxisTicks(TimePoint first, TimePoint last);

// A smooth curve through every point: centripetal Catmull-Rom (alpha 0.5) as one cubic Bézier per
// pair of neighbours. The end points stand in for their missing outer neighbours.
struct CubicSegment {
    QPointF c1;
    QPointF c2;
    QPointF end;
};
std::vector<CubicSegment> catmullRomSegments(const std::vector<QPointF>& points);
// The curve as a path. With bounds, every handle is kept between them, so the curve stays inside
// the band the points span: a run of zero spend before a jump does not dip below zero.
QPainterPath catmullRomPath(const std::vector<QPointF>& points, std::optional<std::pair<double, double>> yBounds = {});

// Labels that hang from the top of a vertical rule: a release label starts at its rule and runs
// right, a push label ends at its rule. Labels are kept inside [minX, maxX]; one that would overlap
// a label already placed goes to the next row down, so several rules on one day stay readable.
struct RuleLabel {
    double x = 0;
    double width = 0;
    bool trailing = false; // push labels end at x; release labels start there
};
std::vector<QRectF> placeRuleLabels(const std::vector<RuleLabel>& labels, double top, double height, double rowGap,
                                    double minX, double maxX);

// How wide a text is and how tall a line is, for the two fonts of the chart.
struct ChartTextMetrics {
    std::function<double(const QString&)> axisWidth;
    double axisHeight = 12;
    std::function<double(const QString&)> labelWidth; // rule labels, padding included
    double labelHeight = 13; // padding included
};

// Where everything goes in a chart of `size`.
struct ChartGeometry {
    struct Line {
        ChartKind kind = ChartKind::spend;
        std::vector<QPointF> points;
        QPainterPath path;
    };
    struct Rule {
        double x = 0;
        QString label;
        QRectF labelRect;
    };
    struct Tick {
        double position = 0; // x for the date axis, y for the value axis
        QString label;
        QRectF labelRect;
    };

    QRectF plot;
    std::vector<Line> lines; // spend first, then revenue
    std::vector<Rule> releases;
    std::vector<Rule> pushes;
    std::vector<Tick> xTicks;
    std::vector<Tick> yTicks;
};

struct ChartData {
    std::vector<ChartPoint> points;
    std::vector<AppVersion> versions; // already limited to the rule window
    std::vector<TimePoint> pushes;
};

// Date labels ("Mar 4") come from `dayLabel`, value labels from `valueLabel`; both are injected so
// the layout stays independent of the locale.
ChartGeometry chartGeometry(const ChartData& data, QSizeF size, const ChartTextMetrics& metrics,
                            const std::function<QString(TimePoint)>& dayLabel,
                            const std::function<QString(double value, double step)>& valueLabel);

} // namespace ostrel::app
