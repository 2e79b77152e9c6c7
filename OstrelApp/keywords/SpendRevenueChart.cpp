/*
 * Paints the spend and revenue plot that chartGeometry() lays out. geometry() computes the layout
 * lazily from the data, the current size, the text metrics and the two label functions, then
 * caches it until setData or a resize drops it. paintEvent draws in layers from the bottom: dashed
 * grid, release rules, push rules, series lines with dots, rule-label capsules, then axis labels.
 * setPlotHeight moves the maximum height between kMinimumHeight and kHeight, and sizeHint follows
 * it. The widget ignores the mouse and repaints on scheme change.
 */
#include "OstrelApp/keywords/SpendRevenueChart.h"

#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ostrel::app {

namespace {

constexpr qreal kLineWidth = 2;
// Series line width and dot size in pixels, and the padding around rule labels, which textMetrics
// and the label capsules share.
constexpr qreal kDotDiameter = 4.8;
constexpr qreal kLabelPadH = 3;
constexpr qreal kLabelPadV = 1;

// Fonts are built once and shared by the metrics and the painting.
const QFont& axisFont()
{
    static const QFont font = uiFont(9.5);
    return font;
}

const QFont& ruleLabelFont()
{
    static const QFont font = uiFont(8.5, FontWeight::Medium, FontDesign::Monospaced);
    return font;
}

// A dashed pen whose dashes are given in points whatever its width (Qt counts them in widths).
QPen dashedPen(const QColor& color, qreal width, qreal on, qreal off)
{
    QPen pen(color, width);
    // Flat caps keep each dash at its set length instead of extending it by the pen width.
    pen.setCapStyle(Qt::FlatCap);
    // Qt multiplies dash lengths by the pen width, so they are divided first. For width 0.5 with 3
    // on and 3 off, the pattern is {6, 6} widths, which is 3 points each.
    pen.setDashPattern({on / width, off / width});
    return pen;
}

} // namespace

SpendRevenueChart::SpendRevenueChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("spendRevenueChart"));
    // kHeight unless the window is short (setPlotHeight); never below kMinimumHeight, which is all a
    // window at its smallest asks of it.
    setMinimumHeight(kMinimumHeight);
    setMaximumHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Takes no pointer input; mouse events go to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void SpendRevenueChart::setData(ChartData data)
{
    m_data = std::move(data);
    // Dropping the cache makes the next geometry() call, normally from the repaint, lay out the
    // new data.
    m_geometry.reset();
    update();
}

const ChartGeometry& SpendRevenueChart::geometry() const
{
    // The cache is mutable so the const accessor can fill it on first use.
    if (!m_geometry)
        m_geometry = chartGeometry(m_data, QSizeF(size()), textMetrics(), &SpendRevenueChart::dayLabel,
                                   &SpendRevenueChart::valueLabel);
    return *m_geometry;
}

ChartTextMetrics SpendRevenueChart::textMetrics()
{
    ChartTextMetrics metrics;
    // The measurers use the same fonts the painter uses, so the laid-out rects fit the drawn text.
    metrics.axisWidth = [](const QString& text) { return QFontMetricsF(axisFont()).horizontalAdvance(text); };
    metrics.axisHeight = QFontMetricsF(axisFont()).height();
    metrics.labelWidth
        = [](const QString& text) { return QFontMetricsF(ruleLabelFont()).horizontalAdvance(text) + 2 * kLabelPadH; };
    metrics.labelHeight = QFontMetricsF(ruleLabelFont()).height() + 2 * kLabelPadV;
    return metrics;
}

QString SpendRevenueChart::dayLabel(TimePoint day)
{
    // Floors the time point to whole days before splitting it into year, month and day.
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(day)};
    const QDate date(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())));
    // Formats with the default locale using the short month name and the day number.
    return QLocale().toString(date, QStringLiteral("MMM d"));
}

QString SpendRevenueChart::valueLabel(double value, double step)
{
    // A step of 1 or more gets no decimals; smaller steps get as many as the step needs. For
    // example, 0.1 gives 1 and 0.05 gives 2. The epsilon stops 0.1, whose log is not exactly −1,
    // from yielding 2.
    const int decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
    // Negative zero compares equal to 0 and is replaced, so the axis never prints "-0".
    return QLocale().toString(value == 0 ? 0.0 : value, 'f', decimals);
}

void SpendRevenueChart::setPlotHeight(int height)
{
    // For example, 60 becomes 84 and 200 becomes 150. An unchanged result returns early, with no
    // relayout.
    const int plot = std::clamp(height, kMinimumHeight, kHeight);
    if (plot == maximumHeight())
        return;
    setMaximumHeight(plot);
    // Tells the layout that the hint, which follows maximumHeight, has changed.
    updateGeometry();
}

QSize SpendRevenueChart::sizeHint() const
{
    // A nominal width of 400; the height is whatever setPlotHeight last allowed.
    return QSize(400, maximumHeight());
}

void SpendRevenueChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Any size change invalidates the cached layout.
    m_geometry.reset();
}

void SpendRevenueChart::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    const ChartGeometry& g = geometry();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Grid first, under everything.
    const QPen grid = dashedPen(theme.primaryFill(0.08), 0.5, 3, 3);
    p.setPen(grid);
    for (const ChartGeometry::Tick& tick : g.xTicks)
        p.drawLine(QPointF(tick.position, g.plot.top()), QPointF(tick.position, g.plot.bottom()));
    for (const ChartGeometry::Tick& tick : g.yTicks)
        p.drawLine(QPointF(g.plot.left(), tick.position), QPointF(g.plot.right(), tick.position));

    // Releases, then metadata pushes, then the series on top.
    p.setPen(dashedPen(Theme::withOpacity(theme.color(Theme::Role::Secondary), 0.35), 1, 4, 3));
    for (const ChartGeometry::Rule& rule : g.releases)
        p.drawLine(QPointF(rule.x, g.plot.top()), QPointF(rule.x, g.plot.bottom()));
    const QColor accent = theme.color(Theme::Role::Accent);
    p.setPen(dashedPen(Theme::withOpacity(accent, 0.45), 1, 2, 2));
    for (const ChartGeometry::Rule& rule : g.pushes)
        p.drawLine(QPointF(rule.x, g.plot.top()), QPointF(rule.x, g.plot.bottom()));

    for (const ChartGeometry::Line& line : g.lines) {
        // Spend lines take the Opportunity colour and every other kind takes Win.
        const QColor color = theme.color(line.kind == ChartKind::spend ? Theme::Role::Opportunity : Theme::Role::Win);
        QPen pen(color, kLineWidth);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(line.path);
        // Dots are filled with no outline, in the line's colour, over the line.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const QPointF& point : line.points)
            p.drawEllipse(point, kDotDiameter / 2, kDotDiameter / 2);
    }

    // Rule labels on capsules.
    p.setFont(ruleLabelFont());
    const auto drawLabel = [&](const ChartGeometry::Rule& rule, const QColor& fill, const QColor& ink) {
        const QRectF box = rule.labelRect;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, rule.label);
    };
    for (const ChartGeometry::Rule& rule : g.releases)
        drawLabel(rule, theme.primaryFill(0.06), theme.color(Theme::Role::Secondary));
    for (const ChartGeometry::Rule& rule : g.pushes)
        drawLabel(rule, Theme::withOpacity(accent, 0.1), Theme::withOpacity(accent, 0.8));

    // Axis labels.
    p.setFont(axisFont());
    p.setPen(theme.color(Theme::Role::Secondary));
    for (const ChartGeometry::Tick& tick : g.xTicks)
        if (!tick.label.isEmpty())
            p.drawText(tick.labelRect, Qt::AlignCenter | Qt::TextSingleLine, tick.label);
    for (const ChartGeometry::Tick& tick : g.yTicks)
        p.drawText(tick.labelRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tick.label);
}

} // namespace ostrel::app
