/*
 * Checks the chart geometry functions one by one: day-string parsing, turning day rows into spend
 * and revenue points, keeping only release and push rules that fall inside the charted days,
 * picking the section mode, rounded value axes, weekly date marks, Catmull-Rom smoothing,
 * rule-label stacking and the full layout. The helpers above the test class build day series from
 * one fixed start day and give fixed text metrics, so every rectangle and position the layout
 * returns can be compared exactly. Each slot is independent and shares only these helpers.
 */
#include "OstrelApp/keywords/ChartGeometry.h"
#include "OstrelKit/base/UtcDays.h"

#include <QTest>

#include <chrono>
#include <cmath>
#include <random>

using namespace ostrel;
using namespace ostrel::app;
using namespace std::chrono;

namespace {

// Day zero of every series; all expected instants in the tests are whole multiples of 24 hours
// from here.
const TimePoint march1 = makeUTC(2024, 3, 1);

Decimal dec(const char* text)
{
    // Dereferences the parse result unchecked, so only literals that parse may be passed in.
    return *Decimal::parse(text);
}

// `days` days from March 1st, with spend and revenue given per day (zeros past the lists).
std::vector<DayPoint> series(int days, std::vector<const char*> spend = {}, std::vector<const char*> revenue = {})
{
    std::vector<DayPoint> points;
    for (int i = 0; i < days; ++i) {
        DayPoint p;
        // Each entry is 24 hours after the previous one, so entry i carries the day string i days
        // after the start.
        p.day = utcDayString(march1 + hours(24 * i));
        // Entries past the end of a list fall back to a default Decimal, so series(3, {"1"}) gives
        // spend 1 on the first day only.
        p.spend = std::size_t(i) < spend.size() ? dec(spend[i]) : Decimal();
        p.revenue = std::size_t(i) < revenue.size() ? dec(revenue[i]) : Decimal();
        points.push_back(p);
    }
    return points;
}

AppVersion version(const char* name, TimePoint released)
{
    AppVersion v;
    // Every version gets id 1; tests with several versions tell them apart only by name and
    // release instant.
    v.id = 1;
    v.version = name;
    v.releaseDate = released;
    return v;
}

// Every character 6 wide; axis lines 12 high, rule labels 13.
ChartTextMetrics fixedMetrics()
{
    ChartTextMetrics m;
    // Axis text is 6 per character, so the value label "40" is 12 wide and a date string of ten
    // characters is 60.
    m.axisWidth = [](const QString& text) { return 6.0 * text.size(); };
    m.axisHeight = 12;
    // Rule labels add 6 to that: "v3.1" becomes 4·6+6 = 30 and "metadata" becomes 8·6+6 = 54, the
    // widths the layout test expects.
    m.labelWidth = [](const QString& text) { return 6.0 * text.size() + 6; };
    m.labelHeight = 13;
    return m;
}

QString isoDay(TimePoint t)
{
    return QString::fromStdString(utcDayString(t));
}

QString plainNumber(double value, double)
{
    // The second argument is ignored, so value labels are the bare number with no unit or
    // rounding.
    return QString::number(value);
}

bool near(double a, double b)
{
    // Absolute tolerance, meant for plot coordinates and axis values of modest size.
    return std::abs(a - b) < 1e-6;
}

bool near(QPointF a, QPointF b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y());
}

} // namespace

class ChartGeometryTest : public QObject {
    Q_OBJECT
private slots:
    void dayParserReadsOnlyRealUtcDays()
    {
        QCOMPARE(parseChartDay("2024-03-01"), std::optional<TimePoint>(march1));
        QCOMPARE(parseChartDay("2024-02-29"), std::optional<TimePoint>(makeUTC(2024, 2, 29)));
        // Rejects the empty string, an unpadded month, a day that does not exist, the 29th of
        // February in a non-leap year, month 13, a trailing time, a two-digit year, slashes, a
        // leading sign and a non-digit.
        for (const char* bad : {"", "2024-3-01", "2024-02-30", "2023-02-29", "2024-13-01", "2024-03-01T00", "24-03-01",
                                "2024/03/01", "+024-03-01", "2024-03-0x"})
            QVERIFY2(!parseChartDay(bad), bad);
    }

    void pointsAlternateSpendAndRevenueOnlyWithRevenueCat()
    {
        std::vector<DayPoint> days = series(2, {"12.5", "0"}, {"3", "40.25"});
        // An unparseable row with large amounts sits between the two real days; the expected list
        // has no point for it, so such rows are dropped without error.
        days.insert(days.begin() + 1, DayPoint{"not a day", dec("99"), dec("99"), 0});

        // With the flag set, each day yields a spend point then a revenue point, with ids prefixed
        // "s-" and "r-"; a zero amount still yields a point.
        const std::vector<ChartPoint> both = chartPoints(days, true);
        const std::vector<ChartPoint> expected = {
            {"s-2024-03-01", march1, ChartKind::spend, 12.5},
            {"r-2024-03-01", march1, ChartKind::revenue, 3},
            {"s-2024-03-02", march1 + hours(24), ChartKind::spend, 0},
            {"r-2024-03-02", march1 + hours(24), ChartKind::revenue, 40.25},
        };
        QVERIFY(both == expected);

        // Without the flag only the spend points remain, in day order.
        const std::vector<ChartPoint> spendOnly = chartPoints(days, false);
        QCOMPARE(spendOnly.size(), std::size_t(2));
        QVERIFY(spendOnly[0] == expected[0]);
        QVERIFY(spendOnly[1] == expected[2]);
    }

    void rulesCoverTheFirstDayToTheEndOfTheLastDay()
    {
        const std::vector<ChartPoint> points = chartPoints(series(30, {"1"}), false);
        const TimePoint lastDay = march1 + hours(24 * 29);
        // The kept range runs from the start of the first day through the end of the last,
        // inclusive at both ends; one second outside either end drops the rule.
        const struct {
            TimePoint at;
            bool kept;
        } cases[] = {
            {march1 - seconds(1), false},
            {march1, true},
            {march1 + hours(24 * 10) + minutes(7), true},
            {lastDay + hours(23) + minutes(59), true},
            {lastDay + hours(24), true},
            {lastDay + hours(24) + seconds(1), false},
        };
        for (const auto& c : cases) {
            // Versions and pushes are filtered by the same range, so each case expects the same
            // count from both.
            const auto versions = chartVersions({version("2.0", c.at)}, points);
            const auto pushes = chartPushes({c.at}, points);
            QCOMPARE(versions.size(), std::size_t(c.kept ? 1 : 0));
            QCOMPARE(pushes.size(), std::size_t(c.kept ? 1 : 0));
        }

        // Several on one day each keep their own rule, in their order; without points there are none.
        const TimePoint day5 = march1 + hours(24 * 5);
        // Two releases three hours apart on one day both survive and keep their input order.
        const auto sameDay = chartVersions({version("2.0", day5), version("2.0.1", day5 + hours(3))}, points);
        QCOMPARE(sameDay.size(), std::size_t(2));
        QCOMPARE(sameDay[1].version, std::string("2.0.1"));
        QCOMPARE(chartPushes({day5, day5}, points).size(), std::size_t(2));
        // With no points there is no range, so every rule is dropped.
        QVERIFY(chartVersions({version("2.0", day5)}, {}).empty());
        QVERIFY(chartPushes({day5}, {}).empty());
    }

    void sectionShowsChartStatusCardsOrNothing()
    {
        const auto noAmounts = series(30);
        const auto spend = series(30, {"0", "4"});
        const auto revenueOnly = series(30, {}, {"0", "9"});
        const struct {
            const char* name;
            std::vector<DayPoint> series;
            bool mine, asa, rc, asaError, revenueError;
            ChartSectionMode mode;
        } cases[] = {
            {"spend plots for a competitor too", spend, false, false, false, false, false, ChartSectionMode::chart},
            {"revenue plots with RevenueCat", revenueOnly, true, false, true, false, false, ChartSectionMode::chart},
            {"revenue without RevenueCat is nothing to plot", revenueOnly, false, true, false, false, false,
             ChartSectionMode::nothing},
            {"own app, Ads connected, no RevenueCat", noAmounts, true, true, false, false, false,
             ChartSectionMode::statusCards},
            {"own app with revenue but no RevenueCat", revenueOnly, true, false, false, false, false,
             ChartSectionMode::statusCards},
            // Apple Ads connected has something to say: no spend yet.
            {"own app, both connected, quiet", noAmounts, true, true, true, false, false,
             ChartSectionMode::statusCards},
            {"own app, only RevenueCat, quiet", noAmounts, true, false, true, false, false, ChartSectionMode::nothing},
            {"own app, Ads failing", noAmounts, true, false, true, true, false, ChartSectionMode::statusCards},
            {"own app, revenue failing", noAmounts, true, false, true, false, true, ChartSectionMode::statusCards},
            {"competitor never shows cards", noAmounts, false, true, false, true, true, ChartSectionMode::nothing},
            {"no series at all", {}, true, false, true, false, false, ChartSectionMode::nothing},
        };
        for (const auto& c : cases) {
            // Taken together, the cases show: any nonzero spend plots for any app; revenue plots
            // only when the rc flag is set; an app that is not the user's own never gets cards;
            // the user's own app gets cards when Ads are connected, revenue is not, or either
            // source reports an error; an empty series is always nothing.
            const ChartSectionMode mode = chartSectionMode({c.series, c.mine, c.asa, c.rc, c.asaError, c.revenueError});
            QVERIFY2(mode == c.mode, c.name);
        }
    }

    void valueAxisUsesOneTwoFiveSteps()
    {
        // Each row gives the data range and the expected lower bound, upper bound, step and tick
        // count; ticks run from lo to hi by step. For 0…123 the step is 50, hi rounds up to 150
        // and the ticks are 0, 50, 100, 150; for −12…30 the step is 20 and the ticks are −20, 0,
        // 20, 40.
        const struct {
            double min, max;
            double lo, hi, step;
            int ticks;
        } cases[] = {
            // clang-format off
            {0, 0, 0, 1, 0.5, 3},       // nothing but zeros still gets an axis
            {0, 37.5, 0, 40, 10, 5},
            {0, 40, 0, 40, 10, 5},      // a maximum on a tick keeps that tick
            {0, 100, 0, 100, 50, 3},
            {0, 123, 0, 150, 50, 4},
            {0, 4.2, 0, 6, 2, 4},
            {0, 0.03, 0, 0.03, 0.01, 4},
            {2, 9, 0, 10, 5, 3},        // zero is always on the axis
            {-12, 30, -20, 40, 20, 4},  // refunds below zero
            {0, 1234.5, 0, 1500, 500, 4},
            // clang-format on
        };
        for (const auto& c : cases) {
            const ValueAxis axis = niceValueAxis(c.min, c.max);
            const QString name = QStringLiteral("%1…%2").arg(c.min).arg(c.max);
            QVERIFY2(near(axis.lo, c.lo) && near(axis.hi, c.hi) && near(axis.step, c.step), qPrintable(name));
            QCOMPARE(int(axis.ticks.size()), c.ticks);
            // The first and last ticks are the axis ends themselves.
            QVERIFY(near(axis.ticks.front(), axis.lo) && near(axis.ticks.back(), axis.hi));
        }
    }

    void valueAxisAlwaysHasThreeToFiveTicksAroundTheData()
    {
        // Fixed seed, so the 2000 random ranges are the same on every run.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> exponent(-3, 7);
        for (int i = 0; i < 2000; ++i) {
            // Maxima span ten decades, from a thousandth to ten million.
            const double max = std::pow(10.0, exponent(random));
            // Every fourth case gets a negative minimum of up to six tenths of the maximum; when i
            // is also a multiple of 7 the minimum is zero.
            const double min = i % 4 == 0 ? -max * (i % 7) / 10 : 0;
            const ValueAxis axis = niceValueAxis(min, max);
            QVERIFY(axis.ticks.size() >= 3 && axis.ticks.size() <= 5);
            // The upper-bound slack scales with max so very large ranges do not fail on rounding
            // alone.
            QVERIFY(axis.lo <= min + 1e-12 && axis.hi >= max - 1e-12 * max);
            // The step is 1, 2 or 5 times a power of ten.
            const double mantissa = axis.step / std::pow(10.0, std::floor(std::log10(axis.step) + 1e-9));
            QVERIFY(near(mantissa, 1) || near(mantissa, 2) || near(mantissa, 5));
            // Compares against 0.0 exactly, so the zero tick must come out as a true zero, not a
            // rounding residue.
            QVERIFY(std::find(axis.ticks.begin(), axis.ticks.end(), 0.0) != axis.ticks.end());
        }
    }

    void dateMarksEverySevenDays()
    {
        const TimePoint lastDay = march1 + hours(24 * 30);
        // Thirty days past the start gives marks on days 0, 7, 14, 21 and 28.
        const std::vector<TimePoint> ticks = dayAxisTicks(march1, lastDay);
        QCOMPARE(ticks.size(), std::size_t(5));
        for (std::size_t i = 0; i < ticks.size(); ++i)
            QCOMPARE(isoDay(ticks[i]), isoDay(march1 + hours(24 * 7 * int(i))));
        QCOMPARE(dayAxisTicks(march1, march1).size(), std::size_t(1));
        // A span of exactly seven days gets a mark at its end too, so the end is inclusive.
        QCOMPARE(dayAxisTicks(march1, march1 + hours(24 * 7)).size(), std::size_t(2));
    }

    void catmullRomPassesThroughEveryPointWithoutOvershootOnStraightRuns()
    {
        // Fewer than two points give no segments at all.
        QVERIFY(catmullRomSegments({}).empty());
        QVERIFY(catmullRomSegments({{3, 4}}).empty());

        // Two points: a straight segment.
        const auto two = catmullRomSegments({{0, 0}, {10, 0}});
        QCOMPARE(two.size(), std::size_t(1));
        // With only two points both handles sit on the endpoints, which draws a straight line.
        QVERIFY(near(two[0].c1, {0, 0}) && near(two[0].c2, {10, 0}) && near(two[0].end, {10, 0}));

        // Evenly spaced points on a line: the middle segment's handles sit at its thirds.
        const auto line = catmullRomSegments({{0, 0}, {3, 3}, {6, 6}, {9, 9}});
        QCOMPARE(line.size(), std::size_t(3));
        // For the segment from 3 to 6 the handles are the endpoints plus and minus a sixth of the
        // neighbours' difference: 3 + (6−0)/6 = 4 and 6 − (9−3)/6 = 5.
        QVERIFY(near(line[1].c1, {4, 4}) && near(line[1].c2, {5, 5}) && near(line[1].end, {6, 6}));

        // A flat run stays flat: a day of zero spend between zeros never dips below the axis.
        const std::vector<QPointF> flat = {{0, 50}, {10, 50}, {20, 50}, {30, 10}};
        const auto flatSegments = catmullRomSegments(flat);
        // Both handles of the first segment stay at height 50, so a run of equal values is drawn
        // level.
        QVERIFY(near(flatSegments[0].c1.y(), 50) && near(flatSegments[0].c2.y(), 50));

        // Every segment ends on the next point, and repeated points give no NaN.
        const std::vector<QPointF> bumpy = {{0, 5}, {1, 5}, {1, 5}, {2, 40}, {3, 0}, {4, 7}};
        const auto bumpySegments = catmullRomSegments(bumpy);
        QCOMPARE(bumpySegments.size(), bumpy.size() - 1);
        for (std::size_t i = 0; i < bumpySegments.size(); ++i) {
            QVERIFY(near(bumpySegments[i].end, bumpy[i + 1]));
            for (const QPointF c : {bumpySegments[i].c1, bumpySegments[i].c2})
                QVERIFY(std::isfinite(c.x()) && std::isfinite(c.y()));
        }
        const QPainterPath path = catmullRomPath(bumpy);
        // The whole path starts on the first point and ends on the last.
        QVERIFY(near(path.pointAtPercent(0), bumpy.front()) && near(path.pointAtPercent(1), bumpy.back()));

        // A jump after a flat run overshoots below the run; bounded, the curve keeps to the points' band.
        const std::vector<QPointF> jump = {{0, 100}, {10, 100}, {20, 100}, {30, 10}, {40, 12}};
        const auto overshoots = [](const QPainterPath& p) {
            // Samples 401 evenly spaced positions along the path and flags any outside 10…100.
            for (int i = 0; i <= 400; ++i) {
                const QPointF at = p.pointAtPercent(i / 400.0);
                if (at.y() > 100 + 1e-9 || at.y() < 10 - 1e-9)
                    return true;
            }
            return false;
        };
        QVERIFY(overshoots(catmullRomPath(jump)));
        // Passing the band as bounds keeps every sampled position within it.
        QVERIFY(!overshoots(catmullRomPath(jump, std::pair(10.0, 100.0))));
    }

    void ruleLabelsHangBesideTheirRuleAndStackWhenTheyMeet()
    {
        const struct {
            const char* name;
            std::vector<RuleLabel> labels;
            std::vector<QRectF> rects;
        } cases[] = {
            {"release starts at its rule, push ends at its rule",
             {{100, 30, false}, {300, 40, true}},
             {QRectF(100, 0, 30, 13), QRectF(260, 0, 40, 13)}},
            {"a release and a push on one day take two rows",
             {{200, 30, false}, {200, 40, true}},
             {QRectF(200, 0, 30, 13), QRectF(160, 15, 40, 13)}},
            {"three releases on one day stack",
             {{50, 30, false}, {51, 30, false}, {52, 30, false}},
             {QRectF(50, 0, 30, 13), QRectF(51, 15, 30, 13), QRectF(52, 30, 30, 13)}},
            {"a label that would stick out is pulled back inside",
             {{590, 30, false}, {10, 40, true}},
             {QRectF(570, 0, 30, 13), QRectF(0, 0, 40, 13)}},
            {"apart, both stay in the first row",
             {{100, 30, false}, {140, 30, false}},
             {QRectF(100, 0, 30, 13), QRectF(140, 0, 30, 13)}},
        };
        for (const auto& c : cases) {
            // With the 13 and 2 passed here, stacked rows are 15 apart. A release rectangle starts
            // at its x and a push rectangle ends at its x; a rectangle that overlaps one already
            // placed moves down a row, and one past 0 or 600 is shifted back inside, as 590+30
            // becoming 570 and 10−40 becoming 0.
            const std::vector<QRectF> rects = placeRuleLabels(c.labels, 0, 13, 2, 0, 600);
            QVERIFY2(rects == c.rects, c.name);
        }
    }

    void chartLaysOutLinesAxesAndRules()
    {
        ChartData data;
        // Spend 10, 20, 5 then zeros; revenue 0 then 35; the largest value, 35, sets the value
        // axis.
        data.points = chartPoints(series(30, {"10", "20", "5"}, {"0", "35"}), true);
        const TimePoint release = march1 + hours(24 * 14);
        data.versions = {version("3.1", release)};
        // Exactly 30 days after the start is the end of the last day, so this push lands on the
        // plot's right edge.
        data.pushes = {march1 + hours(24 * 30)}; // the very end of the last day
        const ChartGeometry g = chartGeometry(data, QSizeF(600, 150), fixedMetrics(), isoDay, plainNumber);

        // Values 0 … 35 → axis 0 … 40 by 10; labels up to "40" (12 wide) right of the plot.
        QCOMPARE(g.yTicks.size(), std::size_t(5));
        QCOMPARE(g.yTicks.front().label, QStringLiteral("0"));
        QCOMPARE(g.yTicks.back().label, QStringLiteral("40"));
        // Rule labels take the band above the plot; date labels the band below it.
        QCOMPARE(g.plot, QRectF(QPointF(3, 15), QPointF(600 - 12 - 6, 150 - 12 - 4)));
        QVERIFY(near(g.yTicks.front().position, g.plot.bottom()) && near(g.yTicks.back().position, g.plot.top()));

        // Spend first, then revenue; the dates run from the first day to the push at the end.
        QCOMPARE(g.lines.size(), std::size_t(2));
        QVERIFY(g.lines[0].kind == ChartKind::spend && g.lines[1].kind == ChartKind::revenue);
        // The date range covers 30 whole days, so one day is a thirtieth of the plot width.
        const double dayWidth = g.plot.width() / 30;
        const ChartGeometry::Line& spend = g.lines[0];
        QCOMPARE(spend.points.size(), std::size_t(30));
        // Spend 10 on an axis to 40 sits a quarter of the way up, and 20 halfway.
        QVERIFY(near(spend.points[0], {g.plot.left(), g.plot.bottom() - g.plot.height() / 4}));
        QVERIFY(near(spend.points[1], {g.plot.left() + dayWidth, g.plot.bottom() - g.plot.height() / 2}));
        QVERIFY(near(spend.points[29].x(), g.plot.left() + 29 * dayWidth));
        QVERIFY(near(g.lines[1].points[1].y(), g.plot.bottom() - g.plot.height() * 35 / 40));
        // No line runs below zero or above its highest day between the points.
        for (const ChartGeometry::Line& line : g.lines)
            for (int i = 0; i < line.path.elementCount(); ++i)
                QVERIFY(line.path.elementAt(i).y <= g.plot.bottom() + 1e-9);

        // Rules at their instants; the release label starts at its rule, the push label ends at its
        // rule (here the plot's right edge), both 2 above the plot.
        QCOMPARE(g.releases.size(), std::size_t(1));
        QVERIFY(near(g.releases[0].x, g.plot.left() + 14 * dayWidth));
        QCOMPARE(g.releases[0].label, QStringLiteral("v3.1"));
        // "v3.1" is 30 wide, and the rectangle starts at the rule in the top row.
        QCOMPARE(g.releases[0].labelRect, QRectF(g.releases[0].x, 0, 30, 13));
        QVERIFY(near(g.pushes[0].x, g.plot.right()));
        QCOMPARE(g.pushes[0].label, QStringLiteral("metadata"));
        // "metadata" is 54 wide and ends on the rule at the right edge.
        QCOMPARE(g.pushes[0].labelRect, QRectF(g.plot.right() - 54, 0, 54, 13));

        // Date marks on days 0, 7, 14, 21 and 28, labelled below the plot.
        QCOMPARE(g.xTicks.size(), std::size_t(5));
        for (std::size_t i = 0; i < g.xTicks.size(); ++i) {
            QVERIFY(near(g.xTicks[i].position, g.plot.left() + 7 * double(i) * dayWidth));
            QCOMPARE(g.xTicks[i].label, isoDay(march1 + hours(24 * 7 * int(i))));
            QCOMPARE(g.xTicks[i].labelRect.top(), g.plot.bottom() + 4);
        }
        // A 60-wide date label centred or hung on the left edge would run past 0, so it is moved
        // to start at 0.
        QCOMPARE(g.xTicks[0].labelRect.left(), 0.0); // pulled inside at the left edge
    }

    void chartWithoutRulesOrRoomKeepsLabelsApart()
    {
        ChartData data;
        data.points = chartPoints(series(30, {"1", "2"}), false);
        const ChartGeometry wide = chartGeometry(data, QSizeF(600, 150), fixedMetrics(), isoDay, plainNumber);
        // With no rules there is no label band; the top keeps only half of the 12-high value
        // label.
        QCOMPARE(wide.plot.top(), 6.0); // half a value label above the top grid line
        QCOMPARE(wide.lines.size(), std::size_t(1));

        // Too narrow for every date: those that would collide lose their label, not their mark.
        const ChartGeometry narrow = chartGeometry(data, QSizeF(160, 150), fixedMetrics(), isoDay, plainNumber);
        QCOMPARE(narrow.xTicks.size(), std::size_t(5));
        double lastRight = -1;
        int labelled = 0;
        for (const auto& tick : narrow.xTicks) {
            if (tick.label.isEmpty())
                continue;
            ++labelled;
            // Labels that remain keep left-to-right order and never overlap the previous one.
            QVERIFY(tick.labelRect.left() >= lastRight);
            lastRight = tick.labelRect.right();
        }
        QVERIFY(labelled >= 1 && labelled < 5);

        // Empty chart data gives no lines.
        QVERIFY(chartGeometry({}, QSizeF(600, 150), fixedMetrics(), isoDay, plainNumber).lines.empty());
    }
};

// Runs every private slot in order under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(ChartGeometryTest)
#include "ChartGeometryTest.moc"
