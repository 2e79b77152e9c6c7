/*
 * Turns daily spend and revenue totals, app releases and push dates into chart data and then into
 * a pixel layout. chartPoints() converts the series, chartRuleWindow() bounds which releases and
 * pushes chartVersions() and chartPushes() keep, and chartSectionMode() decides whether a chart
 * appears at all. chartGeometry() then uses niceValueAxis(), catmullRomPath(), placeRuleLabels()
 * and dayAxisTicks() to place the plot rectangle, lines, rule labels and both axes' ticks. Text
 * measuring and formatting come in as functions, so the layout never touches fonts or locale
 * itself.
 */
#include "OstrelApp/keywords/ChartGeometry.h"

#include "OstrelKit/base/Decimal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

namespace ostrel::app {

namespace {

using namespace std::chrono;

constexpr auto kDay = hours(24);
// Tolerance for floating error: it keeps a bound that sits on a step from spilling into an extra
// interval, and treats near-zero chord lengths as zero.
constexpr double kEpsilon = 1e-9;

// Gaps around the plot: the first and last dots must not be cut, the value labels sit right of the
// plot, the date labels below it, and rule labels 2 above its top.
constexpr double kPlotInset = 3;
constexpr double kValueLabelGap = 6;
constexpr double kDayLabelGap = 4;
constexpr double kRuleLabelGap = 2;

double toDouble(const Decimal& amount)
{
    // The storage text is plain digits with "." whatever the locale, which from_chars reads as is.
    const std::string text = amount.toString();
    // Text that from_chars cannot read leaves the value at 0.
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool readNumber(std::string_view text, int& out)
{
    // Only plain digits are accepted, which rejects the sign that from_chars would take; overflow
    // still fails through the error code.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc{};
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

QString chartKindName(ChartKind kind)
{
    return kind == ChartKind::spend ? QStringLiteral("Spend") : QStringLiteral("Revenue");
}

std::optional<TimePoint> parseChartDay(std::string_view day)
{
    // Checks the layout first: exactly ten characters with dashes at indexes 4 and 7.
    if (day.size() != 10 || day[4] != '-' || day[7] != '-')
        return std::nullopt;
    int y = 0, m = 0, d = 0;
    if (!readNumber(day.substr(0, 4), y) || !readNumber(day.substr(5, 2), m) || !readNumber(day.substr(8, 2), d))
        return std::nullopt;
    // Month 13 or a day past the month's end fails ok() and gives nullopt.
    const year_month_day ymd{year{y}, month{unsigned(m)}, std::chrono::day{unsigned(d)}};
    if (!ymd.ok())
        return std::nullopt;
    // sys_days marks the start of the day in UTC.
    return TimePoint(sys_days(ymd));
}

std::vector<ChartPoint> chartPoints(const std::vector<DayPoint>& series, bool rcConnected)
{
    std::vector<ChartPoint> points;
    // Twice the series size when every spend point is followed by a revenue point.
    points.reserve(series.size() * (rcConnected ? 2 : 1));
    for (const DayPoint& day : series) {
        const std::optional<TimePoint> date = parseChartDay(day.day);
        // An unreadable day is dropped entirely, giving neither a spend nor a revenue point.
        if (!date)
            continue;
        points.push_back({"s-" + day.day, *date, ChartKind::spend, toDouble(day.spend)});
        if (rcConnected)
            points.push_back({"r-" + day.day, *date, ChartKind::revenue, toDouble(day.revenue)});
    }
    return points;
}

std::optional<ChartRuleWindow> chartRuleWindow(const std::vector<ChartPoint>& points)
{
    if (points.empty())
        return std::nullopt;
    // Points need not be sorted. The upper bound is the last day's start plus 24 h, so a rule
    // later that day is kept; both bounds are inclusive in the filters below.
    const auto [first, last] = std::minmax_element(
        points.begin(), points.end(), [](const ChartPoint& a, const ChartPoint& b) { return a.date < b.date; });
    return ChartRuleWindow{first->date, last->date + kDay};
}

std::vector<AppVersion> chartVersions(const std::vector<AppVersion>& versions, const std::vector<ChartPoint>& points)
{
    std::vector<AppVersion> kept;
    // Without points there is no window and nothing is kept.
    if (const auto window = chartRuleWindow(points)) {
        for (const AppVersion& version : versions)
            if (window->lower <= version.releaseDate && version.releaseDate <= window->upper)
                kept.push_back(version);
    }
    return kept;
}

std::vector<TimePoint> chartPushes(const std::vector<TimePoint>& pushDates, const std::vector<ChartPoint>& points)
{
    std::vector<TimePoint> kept;
    if (const auto window = chartRuleWindow(points)) {
        for (const TimePoint date : pushDates)
            if (window->lower <= date && date <= window->upper)
                kept.push_back(date);
    }
    return kept;
}

bool hasSomethingToPlot(const std::vector<DayPoint>& series, bool rcConnected)
{
    const Decimal zero;
    // Only a strictly positive amount counts, so a series of zero or negative days has nothing to
    // plot.
    return std::any_of(series.begin(), series.end(),
                       [&](const DayPoint& day) { return day.spend > zero || (rcConnected && day.revenue > zero); });
}

ChartSectionMode chartSectionMode(const ChartSectionInput& input)
{
    if (hasSomethingToPlot(input.series, input.rcConnected))
        return ChartSectionMode::chart;
    // For an own app with nothing to plot, the cards appear when an ASA connection exists, revenue
    // is not connected, or either side reported an error; everything else shows nothing.
    if (input.isMineApp && (input.asaConnected || !input.rcConnected || input.hasASAError || input.hasRevenueError))
        return ChartSectionMode::statusCards;
    return ChartSectionMode::nothing;
}

ValueAxis niceValueAxis(double minValue, double maxValue)
{
    // Non-finite inputs are treated as 0.
    if (!std::isfinite(minValue))
        minValue = 0;
    if (!std::isfinite(maxValue))
        maxValue = 0;
    // The range is widened to include zero, so zero is always on the axis.
    double lo = std::min(0.0, std::min(minValue, maxValue));
    double hi = std::max(0.0, std::max(minValue, maxValue));
    // An all-zero range becomes 0 to 1 so there is a positive range to divide.
    if (hi - lo <= 0)
        hi = lo + 1;
    const double range = hi - lo;

    // Steps 1, 2, 5 × 10ⁿ from well below the range upwards; the first that needs at most four
    // intervals wins, which also leaves at least two.
    ValueAxis axis;
    // Starts one decade below the range's magnitude. For 0 to 730, log10 is about 2.86, so the
    // decade is 10. The steps tried are 10, 20, 50, 100, then 200, which spans 0 to 800 in 4
    // intervals and wins.
    double decade = std::pow(10.0, std::floor(std::log10(range)) - 1);
    for (int i = 0;; ++i) {
        const double step = decade * (i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 5);
        if (i % 3 == 2)
            decade *= 10;
        // The epsilon nudges floor and ceil inward, so a hi of exactly 800 with step 200 gives 4
        // rather than 5 under rounding error.
        const double first = std::floor(lo / step + kEpsilon);
        const double last = std::ceil(hi / step - kEpsilon);
        if (last - first > 4)
            continue;
        axis.step = step;
        axis.lo = first * step;
        axis.hi = last * step;
        for (double k = first; k <= last; ++k)
            axis.ticks.push_back(k == 0 ? 0.0 : k * step);
        return axis;
    }
}

std::vector<TimePoint> dayAxisTicks(TimePoint first, TimePoint last)
{
    std::vector<TimePoint> ticks;
    // Inclusive of `last`; a `last` before `first` gives no ticks.
    for (TimePoint t = first; t <= last; t += 7 * kDay)
        ticks.push_back(t);
    return ticks;
}

std::vector<CubicSegment> catmullRomSegments(const std::vector<QPointF>& points)
{
    std::vector<CubicSegment> segments;
    if (points.size() < 2)
        return segments;
    segments.reserve(points.size() - 1);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // At either end the end point itself stands in for the missing neighbour.
        const QPointF p0 = i > 0 ? points[i - 1] : points[i];
        const QPointF p1 = points[i];
        const QPointF p2 = points[i + 1];
        const QPointF p3 = i + 2 < points.size() ? points[i + 2] : points[i + 1];
        // Centripetal: each knot interval is the square root of the chord length.
        const double d1 = std::sqrt(distance(p0, p1));
        const double d2 = std::sqrt(distance(p1, p2));
        const double d3 = std::sqrt(distance(p2, p3));
        QPointF c1 = p1;
        QPointF c2 = p2;
        // When p1 and p2 coincide, both handles stay on the points and the segment is straight.
        // When an outer neighbour coincides, that side's handle stays on its point.
        if (d2 > kEpsilon) {
            if (d1 > kEpsilon)
                c1 = (d1 * d1 * p2 - d2 * d2 * p0 + (2 * d1 * d1 + 3 * d1 * d2 + d2 * d2) * p1) / (3 * d1 * (d1 + d2));
            if (d3 > kEpsilon)
                c2 = (d3 * d3 * p1 - d2 * d2 * p3 + (2 * d3 * d3 + 3 * d3 * d2 + d2 * d2) * p2) / (3 * d3 * (d3 + d2));
        }
        // Each segment starts where the previous one ended, so only its end point is stored.
        segments.push_back({c1, c2, p2});
    }
    return segments;
}

QPainterPath catmullRomPath(const std::vector<QPointF>& points, std::optional<std::pair<double, double>> yBounds)
{
    QPainterPath path;
    if (points.empty())
        return path;
    const auto bounded = [&](QPointF p) {
        // Only y is clamped; handle x positions are untouched.
        if (yBounds)
            p.setY(std::clamp(p.y(), yBounds->first, yBounds->second));
        return p;
    };
    // A single point yields a path holding only this move.
    path.moveTo(points.front());
    // A cubic stays inside the hull of its four points, so bounded handles bound the curve.
    for (const CubicSegment& s : catmullRomSegments(points))
        path.cubicTo(bounded(s.c1), bounded(s.c2), s.end);
    return path;
}

std::vector<QRectF> placeRuleLabels(const std::vector<RuleLabel>& labels, double top, double height, double rowGap,
                                    double minX, double maxX)
{
    std::vector<QRectF> placed;
    std::vector<std::vector<QRectF>> rows;
    placed.reserve(labels.size());
    for (const RuleLabel& label : labels) {
        double left = label.trailing ? label.x - label.width : label.x;
        // Clamped into [minX, maxX]; a label wider than that range is pinned at minX because max
        // is applied last.
        left = std::max(minX, std::min(left, maxX - label.width));
        const double right = left + label.width;
        std::size_t row = 0;
        for (; row < rows.size(); ++row) {
            const bool clash = std::any_of(rows[row].begin(), rows[row].end(), [&](const QRectF& other) {
                // Two labels clash when their horizontal spans come within rowGap of each other.
                return left < other.right() + rowGap && other.left() < right + rowGap;
            });
            if (!clash)
                break;
        }
        // A new row opens only when the label clashes in every existing row.
        if (row == rows.size())
            rows.emplace_back();
        // Row n sits n × (height + rowGap) below `top`, so rows stack downward.
        const QRectF rect(left, top + double(row) * (height + rowGap), label.width, height);
        rows[row].push_back(rect);
        placed.push_back(rect);
    }
    return placed;
}

ChartGeometry chartGeometry(const ChartData& data, QSizeF size, const ChartTextMetrics& metrics,
                            const std::function<QString(TimePoint)>& dayLabel,
                            const std::function<QString(double value, double step)>& valueLabel)
{
    ChartGeometry g;
    if (data.points.empty()) {
        // With no points the plot fills the whole size and there are no lines, rules or ticks.
        g.plot = QRectF(QPointF(0, 0), size);
        return g;
    }

    // The date range covers every point and every rule.
    TimePoint firstDay = data.points.front().date;
    TimePoint lastDay = firstDay;
    double minValue = std::numeric_limits<double>::infinity();
    double maxValue = -std::numeric_limits<double>::infinity();
    for (const ChartPoint& p : data.points) {
        firstDay = std::min(firstDay, p.date);
        lastDay = std::max(lastDay, p.date);
        minValue = std::min(minValue, p.value);
        maxValue = std::max(maxValue, p.value);
    }
    TimePoint xlo = firstDay;
    TimePoint xhi = lastDay;
    for (const AppVersion& v : data.versions) {
        xlo = std::min(xlo, v.releaseDate);
        xhi = std::max(xhi, v.releaseDate);
    }
    for (const TimePoint t : data.pushes) {
        xlo = std::min(xlo, t);
        xhi = std::max(xhi, t);
    }
    // A single day with no other rule gets a one-day span, so xOf never divides by zero.
    if (xhi <= xlo)
        xhi = xlo + kDay;

    const ValueAxis axis = niceValueAxis(minValue, maxValue);
    std::vector<QString> valueLabels;
    double valueLabelWidth = 0;
    for (const double tick : axis.ticks) {
        valueLabels.push_back(valueLabel(tick, axis.step));
        valueLabelWidth = std::max(valueLabelWidth, metrics.axisWidth(valueLabels.back()));
    }

    const bool hasRules = !data.versions.empty() || !data.pushes.empty();
    // With rules, the top margin holds one row of rule labels. Without them it is half an axis
    // line, because the top value label is centred on the plot's top edge.
    const double top = hasRules ? metrics.labelHeight + kRuleLabelGap : metrics.axisHeight / 2;
    const double right = size.width() - valueLabelWidth - kValueLabelGap;
    const double bottom = size.height() - metrics.axisHeight - kDayLabelGap;
    // The max calls keep the plot at least 1 px wide and tall when the size is too small.
    g.plot = QRectF(QPointF(kPlotInset, top), QPointF(std::max(kPlotInset + 1, right), std::max(top + 1, bottom)));

    // The span is measured in seconds.
    const double span = duration<double>(xhi - xlo).count();
    const auto xOf
        = [&](TimePoint t) { return g.plot.left() + duration<double>(t - xlo).count() / span * g.plot.width(); };
    // axis.lo maps to the plot's bottom and axis.hi to its top, since y grows downward.
    const auto yOf = [&](double v) { return g.plot.bottom() - (v - axis.lo) / (axis.hi - axis.lo) * g.plot.height(); };

    for (const ChartKind kind : {ChartKind::spend, ChartKind::revenue}) {
        std::vector<const ChartPoint*> ofKind;
        for (const ChartPoint& p : data.points)
            if (p.kind == kind)
                ofKind.push_back(&p);
        if (ofKind.empty())
            continue;
        // A stable sort keeps points that share a date in their input order.
        std::stable_sort(ofKind.begin(), ofKind.end(),
                         [](const ChartPoint* a, const ChartPoint* b) { return a->date < b->date; });
        ChartGeometry::Line line;
        line.kind = kind;
        // Starts at the opposite edges so the first point sets both. `highest` ends as the
        // smallest y, the top on screen.
        double highest = g.plot.bottom();
        double lowest = g.plot.top();
        for (const ChartPoint* p : ofKind) {
            line.points.emplace_back(xOf(p->date), yOf(p->value));
            highest = std::min(highest, line.points.back().y());
            lowest = std::max(lowest, line.points.back().y());
        }
        // Each line is clamped to the y band of its own points.
        line.path = catmullRomPath(line.points, std::pair(highest, lowest));
        g.lines.push_back(std::move(line));
    }

    // Rule labels: releases first, then pushes, as they are drawn.
    std::vector<RuleLabel> requests;
    for (const AppVersion& v : data.versions) {
        ChartGeometry::Rule rule{xOf(v.releaseDate), QStringLiteral("v") + QString::fromStdString(v.version), {}};
        requests.push_back({rule.x, metrics.labelWidth(rule.label), false});
        g.releases.push_back(rule);
    }
    for (const TimePoint t : data.pushes) {
        ChartGeometry::Rule rule{xOf(t), QStringLiteral("metadata"), {}};
        requests.push_back({rule.x, metrics.labelWidth(rule.label), true});
        g.pushes.push_back(rule);
    }
    // The first row of labels ends kRuleLabelGap above the plot, in the top margin; any further
    // rows step down over the plot. Labels are kept within the full chart width.
    const std::vector<QRectF> labelRects = placeRuleLabels(requests, g.plot.top() - kRuleLabelGap - metrics.labelHeight,
                                                           metrics.labelHeight, kRuleLabelGap, 0, size.width());
    for (std::size_t i = 0; i < g.releases.size(); ++i)
        g.releases[i].labelRect = labelRects[i];
    for (std::size_t i = 0; i < g.pushes.size(); ++i)
        g.pushes[i].labelRect = labelRects[g.releases.size() + i];

    // Date marks every 7 days from the first day; a label that would run into the one before it is
    // left out (its grid line stays), which only happens when the chart is very narrow.
    double lastLabelRight = -std::numeric_limits<double>::infinity();
    // Ticks run to xhi rather than the last data day, so rules after the data still get date
    // marks.
    for (const TimePoint t : dayAxisTicks(firstDay, xhi)) {
        ChartGeometry::Tick tick{xOf(t), dayLabel(t), {}};
        const double width = metrics.axisWidth(tick.label);
        // Centred under its tick, then held between the chart's left edge and the plot's right
        // edge.
        double left = std::max(0.0, std::min(tick.position - width / 2, g.plot.right() - width));
        if (left < lastLabelRight + kDayLabelGap) {
            // The label is cleared but the tick is kept, so its grid line is still drawn.
            tick.label.clear();
        } else {
            tick.labelRect = QRectF(left, g.plot.bottom() + kDayLabelGap, width, metrics.axisHeight);
            lastLabelRight = tick.labelRect.right();
        }
        g.xTicks.push_back(tick);
    }

    for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
        const double y = yOf(axis.ticks[i]);
        const double width = metrics.axisWidth(valueLabels[i]);
        // Each value label sits right of the plot, centred vertically on its tick.
        g.yTicks.push_back(
            {y, valueLabels[i],
             QRectF(g.plot.right() + kValueLabelGap, y - metrics.axisHeight / 2, width, metrics.axisHeight)});
    }
    return g;
}

} // namespace ostrel::app
