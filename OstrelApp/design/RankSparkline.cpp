/*
 * Turns a rank history into frame-relative geometry and paints it as a small coloured line with
 * vertical date marks. sparklineGeometry is a pure function of the input and the frame size,
 * recomputed on every paint, so setInput only stores and repaints. Samples are spaced evenly by
 * index, while marks are placed by time between the first and last fetch.
 */
#include "OstrelApp/design/RankSparkline.h"

#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QPainter>

#include <algorithm>

namespace ostrel::app {

namespace {

constexpr qreal kLineWidth = 1.5;
constexpr qreal kMarkWidth = 1;
constexpr int kInset = 1;

} // namespace

std::vector<double> sparklineFractions(SparkTime first, SparkTime last, const std::vector<SparkTime>& dates)
{
    std::vector<double> fractions;
    // An empty or reversed span would divide by zero or flip every fraction, so no marks come
    // back.
    if (last <= first)
        return fractions;
    using Seconds = std::chrono::duration<double>;
    const double span = Seconds(last - first).count();
    for (const SparkTime d : dates) {
        // With first at 0 s and last at 100 s, a date at 25 s gives 0.25; one at 120 s gives 1.2
        // and is dropped.
        const double f = Seconds(d - first).count() / span;
        if (f >= 0 && f <= 1)
            fractions.push_back(f);
    }
    return fractions;
}

SparklineGeometry sparklineGeometry(const SparklineInput& input, QSizeF size)
{
    SparklineGeometry geometry;
    std::vector<double> values;
    values.reserve(input.ranks.size());
    for (const auto& rank : input.ranks)
        values.push_back(rank ? double(*rank) : kUnrankedValue);
    // With fewer than two samples, or all values equal, flat stays true and nothing else is filled
    // in.
    if (values.size() < 2)
        return geometry;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    if (*lo == *hi)
        return geometry;

    geometry.flat = false;
    const double low = *lo;
    const double divisor = std::max(*hi - low, 1.0);
    const double w = size.width();
    const double h = size.height();
    const auto n = values.size();
    for (std::size_t i = 0; i < n; ++i)
        geometry.line << QPointF(w * double(i) / double(n - 1), (values[i] - low) / divisor * h);
    // A lower number is a better rank; in that example 201 is not below 5, so the line takes the
    // loss colour.
    geometry.improved = values.back() < values.front();
    for (const double f : sparklineFractions(input.firstFetchedAt, input.lastFetchedAt, input.markerDates))
        geometry.markerXs.push_back(f * w);
    for (const double f : sparklineFractions(input.firstFetchedAt, input.lastFetchedAt, input.pushDates))
        geometry.pushXs.push_back(f * w);
    return geometry;
}

void paintSparkline(QPainter& painter, const QRectF& frame, const SparklineGeometry& geometry)
{
    const Theme& theme = Theme::instance();
    painter.save();
    if (geometry.flat) {
        painter.setFont(uiFont(11));
        painter.setPen(theme.color(Theme::Role::Quaternary));
        painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("—"));
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The geometry is relative to the frame's top left.
    painter.translate(frame.topLeft());
    const auto marks = [&](const std::vector<qreal>& xs, const QColor& color) {
        for (const qreal x : xs)
            painter.fillRect(QRectF(x, 0, kMarkWidth, frame.height()), color);
    };
    // Marks go down before the line so it stays on top, and push marks over release marks.
    marks(geometry.markerXs, Theme::withOpacity(theme.color(Theme::Role::Secondary), 0.3));
    marks(geometry.pushXs, Theme::withOpacity(theme.color(Theme::Role::Accent), 0.45));
    const QColor line = theme.color(geometry.improved ? Theme::Role::Win : Theme::Role::Loss);
    painter.setPen(QPen(line, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(geometry.line);
    painter.restore();
}

RankSparkline::RankSparkline(QWidget* parent) : QWidget(parent)
{
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void RankSparkline::setInput(SparklineInput input)
{
    m_input = std::move(input);
    update();
}

QSize RankSparkline::sizeHint() const
{
    // A 50 × 16 frame plus the inset on each side.
    return QSize(50 + 2 * kInset, 16 + 2 * kInset);
}

void RankSparkline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The frame stays clear of the widget's edges so round caps at the extremes are not cut.
    const QRectF frame = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    paintSparkline(p, frame, sparklineGeometry(m_input, frame.size()));
}

} // namespace ostrel::app
