#pragma once

#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

class QPainter;

namespace ostrel::app {

using SparkTime = std::chrono::system_clock::time_point;

// What a rank sparkline is drawn from: the rank of each sample, oldest first (absent = not among
// the first 200 results), the times of the first and last sample, and the dates to mark.
struct SparklineInput {
    std::vector<std::optional<int>> ranks;
    SparkTime firstFetchedAt{};
    SparkTime lastFetchedAt{};
    std::vector<SparkTime> markerDates; // releases: neutral lines
    std::vector<SparkTime> pushDates;   // metadata pushes: accent lines

    // From any series of points with `fetchedAt` and an optional `rank`.
    template<typename Series>
    static SparklineInput fromSeries(const Series& series, std::vector<SparkTime> markerDates,
                                     std::vector<SparkTime> pushDates)
    {
        SparklineInput input;
        for (const auto& point : series)
            input.ranks.push_back(point.rank);
        if (!input.ranks.empty()) {
            input.firstFetchedAt = std::begin(series)->fetchedAt;
            input.lastFetchedAt = std::prev(std::end(series))->fetchedAt;
        }
        input.markerDates = std::move(markerDates);
        input.pushDates = std::move(pushDates);
        return input;
    }
};

// Where everything of one sparkline goes in a w × h frame with its origin at the top left.
struct SparklineGeometry {
    bool flat = true;          // fewer than two samples or all equal: a dash instead of a line
    QPolygonF line;            // best rank at the top edge, worst at the bottom, evenly spaced
    bool improved = false;     // the last rank is better than the first (drawn in win, else loss)
    std::vector<qreal> markerXs; // left edges of the 1-wide lines, full height
    std::vector<qreal> pushXs;
};

// A sample without a rank counts as 201, just below the worst rank there is.
inline constexpr double kUnrankedValue = 201;

// The positions of `dates` as fractions of the time from `first` to `last`; dates outside are
// dropped, and there are none when the span is empty or backwards.
std::vector<double> sparklineFractions(SparkTime first, SparkTime last, const std::vector<SparkTime>& dates);

SparklineGeometry sparklineGeometry(const SparklineInput& input, QSizeF size);

// Draws the geometry in `frame` with the theme's colours; a flat one shows "—".
void paintSparkline(QPainter& painter, const QRectF& frame, const SparklineGeometry& geometry);

// A keyword's recent rank history as a small line with release and push marks.
class RankSparkline : public QWidget {
    Q_OBJECT
public:
    explicit RankSparkline(QWidget* parent = nullptr);

    void setInput(SparklineInput input);
    const SparklineInput& input() const { return m_input; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SparklineInput m_input;
};

} // namespace ostrel::app
