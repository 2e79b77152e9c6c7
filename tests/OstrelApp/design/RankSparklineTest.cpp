#include "OstrelApp/design/RankSparkline.h"

#include <QTest>

#include <chrono>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using ostrel::app::SparklineInput;
using ostrel::app::SparkTime;
using ostrel::app::sparklineGeometry;

namespace {

const SparkTime t0 = SparkTime(std::chrono::sys_days(std::chrono::year{2024} / 3 / 1));

// The shape the keyword table hands over: a time and an optional rank per sample.
struct Point {
    SparkTime fetchedAt;
    std::optional<int> rank;
};

// One sample an hour from t0.
SparklineInput hourly(std::vector<std::optional<int>> ranks, std::vector<SparkTime> markers = {},
                      std::vector<SparkTime> pushes = {})
{
    std::vector<Point> series;
    for (std::size_t i = 0; i < ranks.size(); ++i)
        series.push_back({t0 + std::chrono::hours(i), ranks[i]});
    return SparklineInput::fromSeries(series, std::move(markers), std::move(pushes));
}

} // namespace

class RankSparklineTest : public QObject {
    Q_OBJECT
private slots:
    void flatOrShortSeriesShowADash()
    {
        const std::vector<std::vector<std::optional<int>>> cases = {
            {}, {7}, {12, 12, 12}, {std::nullopt, std::nullopt}, {std::nullopt, 201},
        };
        for (const auto& ranks : cases) {
            const auto g = sparklineGeometry(hourly(ranks, {t0}, {t0}), QSizeF(50, 16));
            QVERIFY(g.flat);
            QVERIFY(g.line.isEmpty());
            QVERIFY(g.markerXs.empty() && g.pushXs.empty()); // no marks without a line
        }
    }

    void lineSpansTheFrameBestOnTop()
    {
        const struct {
            std::vector<std::optional<int>> ranks;
            QPolygonF line;
            bool improved;
        } cases[] = {
            // Two neighbouring ranks still use the full height.
            {{7, 8}, QPolygonF{{0, 0}, {50, 16}}, false},
            {{8, 7}, QPolygonF{{0, 16}, {50, 0}}, true},
            // Back where it started counts as worse.
            {{5, 10, 5}, QPolygonF{{0, 0}, {25, 16}, {50, 0}}, false},
            // Unranked plots at 201, the bottom edge.
            {{50, std::nullopt, 40}, QPolygonF{{0, 16 * 10.0 / 161}, {25, 16}, {50, 0}}, true},
            {{std::nullopt, 200}, QPolygonF{{0, 16}, {50, 0}}, true},
            // Points are spaced by sample, not by time.
            {{1, 2, 3, 4, 5}, QPolygonF{{0, 0}, {12.5, 4}, {25, 8}, {37.5, 12}, {50, 16}}, false},
        };
        for (const auto& c : cases) {
            const auto g = sparklineGeometry(hourly(c.ranks), QSizeF(50, 16));
            QVERIFY(!g.flat);
            QCOMPARE(g.line.size(), c.line.size());
            for (int i = 0; i < c.line.size(); ++i) {
                QCOMPARE(g.line[i].x(), c.line[i].x());
                QCOMPARE(g.line[i].y(), c.line[i].y());
            }
            QCOMPARE(g.improved, c.improved);
        }
    }

    void marksSitOnTheTimeAxis()
    {
        // Samples at t0, +1 h, +2 h: a span of two hours over 50 points.
        const std::vector<std::optional<int>> ranks = {3, 9, 4};
        const auto g = sparklineGeometry(hourly(ranks, {t0 + 30min, t0 - 1s, t0 + 2h + 1s, t0 + 1h},
                                                {t0, t0 + 2h, t0 + 2h + 1s}),
                                         QSizeF(50, 16));
        QCOMPARE(g.markerXs, (std::vector<qreal>{12.5, 25}));
        QCOMPARE(g.pushXs, (std::vector<qreal>{0, 50}));
    }

    void noMarksWithoutATimeSpan()
    {
        // Several samples with one timestamp: a line, but no marks.
        std::vector<Point> series = {{t0, 3}, {t0, 9}, {t0, 5}};
        const auto g = sparklineGeometry(SparklineInput::fromSeries(series, {t0}, {t0}), QSizeF(50, 16));
        QVERIFY(!g.flat);
        QVERIFY(g.markerXs.empty() && g.pushXs.empty());
        // Last before first likewise.
        QVERIFY(ostrel::app::sparklineFractions(t0 + 1h, t0, {t0 + 30min}).empty());
    }
};

QTEST_MAIN(RankSparklineTest)
#include "RankSparklineTest.moc"
